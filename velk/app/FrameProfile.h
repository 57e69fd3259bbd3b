// How long each processed frame takes. The loop restarts the frame stopwatch
// before every update and calls end_frame after the update and the draw. The
// last 300 frame times feed the frame-rate display's bars; while capture is
// on, the profiler reports of the 50 slowest frames are kept and can be
// written as "./frames_profile/profile.htm" with one text file per frame.
// Nothing here touches the game: with capture off it only keeps the times.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "t/Clock.h"

namespace Velk {

class FrameProfile {
public:
    static constexpr size_t kHistorySize = 300;
    static constexpr size_t kSlowestKept = 50;

    // Restarts the frame stopwatch; with capture on the profiler's collected
    // data are cleared, so a report holds one frame.
    void begin_frame();
    // Once per processed frame, after the update and the draw.
    void end_frame();
    // Writes the captured frames; nothing with capture off. A folder or file
    // that cannot be written gives one error line and nothing more.
    void write_report();
    // Forgets the captured frames (the history stays).
    void clear();

    void set_capture(bool on) { capture_ = on; }
    bool capture() const { return capture_; }
    const std::deque<uint32_t>& history() const { return history_; }
    // Frame time (ms) to (frame number, profiler report), fastest first.
    const std::multimap<uint64_t, std::pair<int, std::string>>& slowest() const { return slowest_; }
    int frame_number() const { return frame_number_; }

private:
    tavik::Stopwatch stopwatch_;
    std::deque<uint32_t> history_;
    int frame_number_ = 0;
    bool capture_ = false;
    std::multimap<uint64_t, std::pair<int, std::string>> slowest_;
};

// The process's frame profiler.
FrameProfile& TheFrameProfile();

} // namespace Velk
