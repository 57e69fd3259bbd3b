/*
 * Builds a three-key curve and reads points from it. The setters change only the inputs, so
 * rebuild has to run after them before point_at follows the new path.
 */
#include "game/InterpolatorManager.h"

namespace tavik::quorvanel {

InterpolatorManager::InterpolatorManager() = default;

void InterpolatorManager::rebuild() {
    keys_[0] = {0.0f, start_};
    // With the defaults this key is at time 5, at (500, 400 - 30) = (500, 370).
    keys_[1] = {duration_ * 0.5f,
                {(start_.x + end_.x) * 0.5f, (start_.y + end_.y) * 0.5f - parameter_}};
    keys_[2] = {duration_, end_};
    built_ = true;
}

void InterpolatorManager::advance(float dt) {
    clock_ += dt;
    if (clock_ > duration_)
        clock_ = duration_;
}

InterpolatorManager::Point InterpolatorManager::point_at(float t) const {
    if (!built_)
        return start_;
    int next = 0;
    // A time equal to a key's belongs to the segment after it, so the time span divided by below
    // is above 0.
    while (next < 3 && !(keys_[next].time > t))
        ++next;
    if (next == 0)
        return keys_[0].point;
    if (next == 3)
        return keys_[2].point;
    const Key& a = keys_[next - 1];
    const Key& b = keys_[next];
    // The end keys' outer tangents are fixed at rest; the middle key's two
    // tangents are the mean of its neighbouring chords.
    const Point middle{(keys_[2].point.x - keys_[0].point.x) * 0.5f,
                       (keys_[2].point.y - keys_[0].point.y) * 0.5f};
    const Point out = next == 1 ? Point{} : middle;
    const Point in = next == 1 ? middle : Point{};
    // With the default curve at t 2.5, s is 0.5 and the weights are 0.5, 0.125, 0.5 and -0.125,
    // giving (312.5, 260).
    const float s = (t - a.time) / (b.time - a.time);
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = 3 * s2 - 2 * s3;
    const float h11 = s3 - s2;
    return {h00 * a.point.x + h10 * out.x + h01 * b.point.x + h11 * in.x,
            h00 * a.point.y + h10 * out.y + h01 * b.point.y + h11 * in.y};
}

} // namespace tavik::quorvanel
