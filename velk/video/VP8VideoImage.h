// A video image over VP8 streams: a colour stream from the named IVF file
// and, when a companion whose file part starts with "_" exists beside it, an
// alpha stream (or, for an alpha-only image, the named file as its mask).
//
// Stepping with set_frame decodes on the calling thread. set_frame_thread
// decodes the next frame ahead on a background thread and only copies a
// finished frame on the caller's, so playback costs the main thread the pixel
// copy. An image has one decode thread, started by its first read-ahead and
// fed one frame at a time; it sleeps between frames and ends with Close or
// the image. It touches the streams only, never the pixels, and hands each
// result over through `ready`.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "velk/video/VideoImage.h"
#include "velk/video/VP8Stream.h"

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
    // Decode threads started in this process so far.
    static int StartedDecodeThreads();

    // The alpha companion of a video file: "_" before its file part.
    static std::string AlphaCompanionName(const std::string& name);

private:
    void decode_to_frame(int n);
    // The decode thread's body: waits for a frame to decode, decodes it,
    // and ends once it is asked to stop with nothing left to decode.
    void decode_loop();
    void decode_one(int n);
    // Hands frame n to the decode thread, starting the thread when the image
    // has none yet.
    void StartDecodeThread(int n);
    // Waits until the decode thread has handed its frame over.
    void WaitForDecode();
    // Waits for the frame in progress, then ends the thread.
    void JoinDecodeThread();
    void LogJump(int n);

    std::unique_ptr<VP8Stream> colorStream;
    std::unique_ptr<VP8Stream> alphaStream;
    std::thread decodeThread;
    std::mutex decodeMutex;
    std::condition_variable decodeWake;  // a frame is requested, or the stop
    std::condition_variable decodeDone;  // `ready` was set
    int requestedFrame = -1;             // decodeMutex; -1 when none waits
    bool stopDecoding = false;           // decodeMutex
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
