// The flight curve of the field's timed effects: three keys over time (the
// start, the midpoint raised by the curve parameter, the end) joined by cubic
// Hermite segments that leave the start and reach the end at rest, with a
// clock of its own that stops at the duration. So far the middle key's bias,
// tension and continuity are 0 and the curve has no record; both come with
// the field's controllers.
#pragma once
#include "t/math/Vector2.h"

namespace tavik::quorvanel {

class InterpolatorManager {
public:
    using Point = math::Point2<float>;

    // Start (200, 200), end (800, 600), clock 0, duration 10, parameter 30;
    // no curve until rebuild.
    InterpolatorManager();

    void set_start(const Point& p) { start_ = p; }
    void set_end(const Point& p) { end_ = p; }
    void set_duration(float seconds) { duration_ = seconds; }
    void set_parameter(float height) { parameter_ = height; }
    const Point& start() const { return start_; }
    const Point& end() const { return end_; }
    float duration() const { return duration_; }
    float parameter() const { return parameter_; }

    // Keys at 0 (start), duration / 2 (the midpoint raised by the parameter,
    // screen y growing downwards) and duration (end). The clock is kept.
    void rebuild();
    // clock += dt, stopping at the duration.
    void advance(float dt);
    float clock() const { return clock_; }
    // The curve's point at a time: the start before the first key, the end
    // from the last key on; the start point before the first rebuild.
    Point point_at(float t) const;
    Point point() const { return point_at(clock_); }

private:
    struct Key {
        float time = 0;
        Point point;
    };

    Point start_{200.0f, 200.0f};
    Point end_{800.0f, 600.0f};
    float clock_ = 0;
    float duration_ = 10.0f;
    float parameter_ = 30.0f;
    bool built_ = false;
    Key keys_[3];
};

} // namespace tavik::quorvanel
