// A video image over VP8 streams: a colour stream from the named IVF file
// and, when a companion whose file part starts with "_" exists beside it, an
// alpha stream (or, for an alpha-only image, the named file as its mask).
//
// Stepping with set_frame decodes on the calling thread. set_frame_thread
// decodes the next frame ahead on a background thread and only copies a
// finished frame on the caller's, so playback costs the main thread the pixel
// copy. At most one decode thread works on an image at a time; it touches the
// streams only, never the pixels, and hands its result over through `ready`.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "velk/VP8Stream.h"
#include "velk/VideoImage.h"

namespace Velk {

class VP8VideoImage : public VideoImage {
public:
    VP8VideoImage() = default;
    ~VP8VideoImage() override;

    float GetDuration() override { return duration; }
    float GetFrameDuration() override { return frameDuration; }
    int GetFrameCount() override;
    int set_frame(int n) override;
    int set_frame_thread(int n) override;
    void Open(const std::string& name) override;
    void Close() override;

    int GetShownFrame() const { return shownFrame; }
    VP8Stream* GetColorStream() const { return colorStream.get(); }
    VP8Stream* GetAlphaStream() const { return alphaStream.get(); }

    // Process-wide switch of the read-ahead threads (on at start). Turning it
    // off returns once no decode thread runs.
    static void SetThreadedVideoDecoding(bool on);
    static bool IsThreadedVideoDecoding();
    static int RunningDecodeThreads();

    // The alpha companion of a video file: "_" before its file part.
    static std::string AlphaCompanionName(const std::string& name);

private:
    void decode_to_frame(int n);
    void decode_thread(int n);
    void StartDecodeThread(int n);
    void JoinDecodeThread();
    void LogJump(int n);

    std::unique_ptr<VP8Stream> colorStream;
    std::unique_ptr<VP8Stream> alphaStream;
    std::thread decodeThread;
    std::atomic<bool> ready{true};
    std::atomic<int> decodedFrame{-1};
    int shownFrame = -1;
    float frameDuration = 0;
    float duration = 0;
};

namespace video_testing {
// While held, decode threads wait before they decode.
void hold_decode_threads(bool hold);
} // namespace video_testing

} // namespace Velk
