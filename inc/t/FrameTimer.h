// Frame statistics of the application tick: the frame rate over half-second
// windows and the shortest and longest frame over two-second windows.
#pragma once
#include <cstdint>

#include "t/Clock.h"

namespace tavik {

class FrameTimer {
public:
    FrameTimer();
    // Once per tick, before restart_frame.
    void update();
    void restart_frame() { frame_.restart(0); }
    float fps() const { return fps_; }
    // The longest frame of the current window, in seconds.
    float longest_frame() const;

private:
    Stopwatch frame_;
    float fps_ = 0;
    uint64_t frame_count_ = 0;
    int64_t shortest_ = 10000000000000;
    int64_t longest_ = 0;
    int64_t half_second_;
    int64_t two_seconds_;
    Stopwatch rate_window_;
    Stopwatch extremes_window_;
};

} // namespace tavik
