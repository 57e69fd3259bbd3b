// Playing a 640 x 360 clip of 100 frames: the main thread's time inside
// set_frame_thread while the read-ahead thread decodes, against set_frame
// decoding every frame on the calling thread. The threaded side should cost
// at most half the reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "tools/ivfenc/IvfEncoder.h"
#include "velk/video/VP8VideoImage.h"

namespace {

using Clock = std::chrono::steady_clock;

// Encodes the clip on the first call and returns the same path afterwards, so both benchmarks
// decode the same file.
const std::string& clip_path() {
    static const std::string path = [] {
        std::vector<ivfenc::Picture> pictures;
        for (int i = 0; i < 100; ++i) {
            ivfenc::Picture p;
            p.width = 640;
            p.height = 360;
            p.argb.resize(size_t(640) * 360);
            // Red moves 3 columns a frame and green shifts by one level, so neighbouring frames
            // differ, while blue stays put. At x = 10, y = 20, i = 5: red 25, green 45, blue 30.
            for (int y = 0; y < 360; ++y)
                for (int x = 0; x < 640; ++x)
                    p.argb[size_t(y) * 640 + x] = 0xFF000000u | uint32_t((x + 3 * i) & 255) << 16 |
                                                  uint32_t((y * 2 + i) & 255) << 8 |
                                                  uint32_t((x ^ y) & 255);
            pictures.push_back(std::move(p));
        }
        ivfenc::Options o;
        o.fps = 25;
        o.maxQ = 20;
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("qv_video_step_" + std::to_string(::getpid()) + ".ivf"))
                                     .string();
        ivfenc::WriteFileAtomically(file, ivfenc::EncodeIvf(pictures, o, false));
        std::atexit([] { std::remove(clip_path().c_str()); });
        return file;
    }();
    return path;
}

void BM_SetFrameThread(benchmark::State& state) {
    Velk::VP8VideoImage::SetThreadedVideoDecoding(true);
    for (auto _ : state) {
        // A new image per iteration starts the clip over; opening it is not counted.
        Velk::VP8VideoImage img;
        img.Open(clip_path());
        Clock::duration inside{};
        for (int i = 1; i < 100; ++i) {
            // Asks for the same frame until it is the one shown. Calls that come back too early
            // still add their time; the sleep does not.
            for (;;) {
                const auto t0 = Clock::now();
                const int shown = img.set_frame_thread(i);
                inside += Clock::now() - t0;
                if (shown == i)
                    break;
                // A game polls once per update, not in a busy loop.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        // The benchmark reports this time instead of the loop's own, which would include the
        // waiting.
        state.SetIterationTime(std::chrono::duration<double>(inside).count());
    }
}
BENCHMARK(BM_SetFrameThread)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The reference: 99 calls, one per frame from 1 to 99. The threading switch belongs to the class,
// not to one image, so it is set before opening and turned on again at the end.
void BM_SetFrame(benchmark::State& state) {
    Velk::VP8VideoImage::SetThreadedVideoDecoding(false);
    for (auto _ : state) {
        Velk::VP8VideoImage img;
        img.Open(clip_path());
        const auto t0 = Clock::now();
        for (int i = 1; i < 100; ++i)
            img.set_frame(i);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    Velk::VP8VideoImage::SetThreadedVideoDecoding(true);
}
BENCHMARK(BM_SetFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
