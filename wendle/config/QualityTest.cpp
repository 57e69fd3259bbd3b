/*
 * Times the decoding of a clip, three passes over its frames, and turns the result into a high or
 * low verdict that is logged, reported and returned. The clock starts before the clip is opened,
 * so opening counts towards the time.
 */
#include "wendle/config/QualityTest.h"

#include "t/Clock.h"
#include "t/Log.h"
#include "velk/video/VP8VideoImage.h"
#include "wendle/net/WebStatistics.h"

namespace tavik::wendle {
namespace {

Logger quality_log("WendleWrapper.App", kLogInfo, 0);

} // namespace

bool run_quality_test(const std::string& path, int64_t max_time_ms) {
    Stopwatch clock;
    Velk::VP8VideoImage video;
    video.Open(path);
    const int frames = video.GetFrameCount();
    const int64_t total = 3 * int64_t(frames);
    int64_t shown = 0;
    // A clip without frames makes the total 0, so the remainder by `frames` is never taken.
    for (int64_t i = 0; i < total; ++i) {
        // The cut-off is looser than the pass mark: with a limit of 2000 ms decoding may run past
        // 6000 ms before it stops, yet finishing in 2500 ms is already low.
        if (int64_t(clock.elapsed_ms()) > 3 * max_time_ms)
            break;
        video.set_frame(int(i % frames));
        ++shown;
    }
    const int64_t elapsed = int64_t(clock.elapsed_ms());
    const std::string parameters = "time=" + std::to_string(elapsed) + "&max_time=" +
                                   std::to_string(max_time_ms) + "&n_frames=" + std::to_string(shown);
    log_text_entry(quality_log, "Quality result: ") << parameters << std::endl;
    const bool high = shown == total && elapsed <= max_time_ms;
    WebStatistics::instance().add_event_once(std::string("#detect_quality&") +
                                             (high ? "high&" : "low&") + parameters);
    return high;
}

} // namespace tavik::wendle
