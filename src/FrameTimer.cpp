/*
 * Counts frames and turns the count into a rate about twice a second, and keeps the shortest and
 * longest frame over windows of about two seconds. update must be called once per frame.
 */
#include "t/FrameTimer.h"

#include <algorithm>

namespace tavik {

FrameTimer::FrameTimer()
    : half_second_(performance_frequency() / 2), two_seconds_(performance_frequency() * 2) {}

void FrameTimer::update() {
    int64_t frame = frame_.elapsed_ticks();
    if (extremes_window_.elapsed_ticks() <= two_seconds_) {
        shortest_ = std::min(shortest_, frame);
        longest_ = std::max(longest_, frame);
    } else {
        shortest_ = longest_ = frame;
        extremes_window_.restart(0);
    }
    ++frame_count_;
    if (rate_window_.elapsed_ticks() > half_second_) {
        uint64_t ms = rate_window_.elapsed_ms();
        // 30 frames in 510 ms give about 58.8; the test keeps zero milliseconds from being a
        // divisor.
        fps_ = ms ? float(double(frame_count_) * 1000.0 / double(ms)) : 0.0f;
        frame_count_ = 0;
        rate_window_.restart(0);
    }
}

float FrameTimer::longest_frame() const {
    return float(double(longest_) / double(performance_frequency()));
}

} // namespace tavik
