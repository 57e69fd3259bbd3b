// The flight curve of the field's timed effects and of gathered products:
// three keys over time (the start, the midpoint raised by the curve parameter,
// the end) on a cubic interpolator whose fixed zero end tangents make the
// curve leave the start and reach the end at rest; the middle key follows the
// interpolator's bias, tension and continuity. The clock stops at the
// duration; moving the ends and rebuilding keeps it.
#pragma once
#include <memory>

#include "g/animation/CubicInterpolator.h"
#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
}

namespace tavik::quorvanel {

class InterpolatorManager {
public:
    using Point = math::Point2<float>;
    using Interpolator = g::CubicInterpolator<math::Vector2<float>>;

    // Start (200, 200), end (800, 600), clock 0, duration 10, parameter 30;
    // no keys until rebuild.
    InterpolatorManager();

    void set_start(const Point& p) { start_ = p; }
    void set_end(const Point& p) { end_ = p; }
    void set_duration(float seconds) { duration_ = seconds; }
    void set_parameter(float height) { parameter_ = height; }
    const Point& start() const { return start_; }
    const Point& end() const { return end_; }
    float duration() const { return duration_; }
    float parameter() const { return parameter_; }
    // Bias, tension and continuity are set here.
    Interpolator& interpolator() { return *interpolator_; }
    const Interpolator& interpolator() const { return *interpolator_; }

    // Keys at 0 (start), duration / 2 (the midpoint raised by the parameter,
    // screen y growing downwards) and duration (end). The clock is kept.
    void rebuild();
    // clock += dt, stopping at the duration.
    void advance(float dt);
    float clock() const { return clock_; }
    bool at_end() const { return clock_ == duration_; }
    // clock / duration, or 1 with a zero duration.
    float progress() const;
    // The curve's point at a time: the start before the first key, the end
    // from the last key on; the start point before the first rebuild.
    Point point_at(float t) const;
    Point point() const { return point_at(clock_); }
    // White segments from the start through the points at 0, 0.01, 0.02 ...
    // below the duration, each end rounded half up.
    void draw_path(Velk::Graphics* graphics) const;

private:
    std::shared_ptr<Interpolator> interpolator_;
    Point start_{200.0f, 200.0f};
    Point end_{800.0f, 600.0f};
    float clock_ = 0;
    float duration_ = 10.0f;
    float parameter_ = 30.0f;
};

} // namespace tavik::quorvanel
