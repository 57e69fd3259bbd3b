/*
 * Plays a video as an image, from a colour stream, an alpha stream or both, and decodes ahead on
 * at most one thread per image. Open loads the streams and shows frame 0; after that set_frame
 * waits for the wanted frame, while set_frame_thread shows what is ready and requests the rest.
 * The ready flag says who may touch the streams: the decode thread while it is false, the caller
 * while it is true. A request travels through requestedFrame under decodeMutex, and its result
 * comes back through decodedFrame and ready. shownFrame is the frame last copied into the image.
 */
#include "velk/video/VP8VideoImage.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "paklib/PakInterface.h"
#include "t/Exception.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "velk/crash/CrashHandler.h"

namespace Velk {

namespace {

std::atomic<bool> threadedVideoDecoding{true};
// Counts unfinished requests over all images, not threads: an idle decode thread adds nothing.
std::atomic<int> runningDecodeThreads{0};
std::atomic<int> startedDecodeThreads{0};

// The test gate of the decode threads.
std::mutex gateMutex;
std::condition_variable gateChanged;
bool gateHeld = false;

// While the gate is held a request stays unfinished, so WaitForDecode, JoinDecodeThread and
// switching the read-ahead off block if one is pending.
void pass_gate() {
    std::unique_lock<std::mutex> lock(gateMutex);
    gateChanged.wait(lock, [] { return !gateHeld; });
}

} // namespace

namespace video_testing {
void hold_decode_threads(bool hold) {
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        gateHeld = hold;
    }
    gateChanged.notify_all();
}
} // namespace video_testing

void VP8VideoImage::SetThreadedVideoDecoding(bool on) {
    // Cleared before the wait; otherwise new requests could keep the count above 0.
    threadedVideoDecoding.store(on);
    if (!on) {
        while (runningDecodeThreads.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool VP8VideoImage::IsThreadedVideoDecoding() {
    return threadedVideoDecoding.load();
}

int VP8VideoImage::RunningDecodeThreads() {
    return runningDecodeThreads.load();
}

int VP8VideoImage::StartedDecodeThreads() {
    return startedDecodeThreads.load();
}

// Puts an underscore before the last path part, after either kind of slash: "movies/intro.ivf"
// becomes "movies/_intro.ivf", and "intro.ivf" becomes "_intro.ivf".
std::string VP8VideoImage::AlphaCompanionName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, cut) + "_" + name.substr(cut);
}

VP8VideoImage::~VP8VideoImage() {
    // The thread works on the streams and on this object, so it must end before either goes.
    JoinDecodeThread();
    if (colorStream)
        colorStream->Close();
    if (alphaStream)
        alphaStream->Close();
}

int VP8VideoImage::GetFrameCount() {
    if (colorStream)
        return colorStream->GetFrameCount();
    if (alphaStream)
        return alphaStream->GetFrameCount();
    return 0;
}

void VP8VideoImage::WaitForDecode() {
    std::unique_lock<std::mutex> lock(decodeMutex);
    decodeDone.wait(lock, [this] { return ready.load(std::memory_order_acquire); });
}

// A request still pending is decoded before the thread ends. stopDecoding is cleared afterwards so
// that StartDecodeThread can make a new thread.
void VP8VideoImage::JoinDecodeThread() {
    if (!decodeThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(decodeMutex);
        stopDecoding = true;
    }
    decodeWake.notify_one();
    decodeThread.join();
    stopDecoding = false;
}

// Both streams go to the same n, which keeps colour and alpha in step; a stream already there
// decodes nothing. decodedFrame is written last, so an exception leaves the old number.
void VP8VideoImage::decode_to_frame(int n) {
    tavik::ProfileScope scope("VP8VideoImage::decode_to_frame");
    if (colorStream)
        colorStream->DecodeToFrame(n);
    if (alphaStream)
        alphaStream->DecodeToFrame(n);
    decodedFrame.store(n, std::memory_order_relaxed);
}

void VP8VideoImage::decode_loop() {
    Velk::PrepareThreadForCrashes();
    for (;;) {
        int n = -1;
        {
            std::unique_lock<std::mutex> lock(decodeMutex);
            decodeWake.wait(lock, [this] { return stopDecoding || requestedFrame >= 0; });
            // Without a request the wait ends only for a stop. A request goes before a stop, so
            // that the count raised for it comes down again.
            if (requestedFrame < 0)
                return;
            n = requestedFrame;
            requestedFrame = -1;
        }
        decode_one(n);
    }
}

void VP8VideoImage::decode_one(int n) {
    tavik::ProfileScope scope("VP8VideoImage::decode_thread");
    pass_gate();
    // An exception leaving the thread's function would end the process. Caught here, it still lets
    // ready be set, so waiters go on.
    try {
        decode_to_frame(n);
    } catch (const std::exception& e) {
        tavik::log_text_entry(tavik::error_log, "VP8 decode thread: ") << e.what() << std::endl;
    } catch (...) {
        tavik::log_text_entry(tavik::error_log, "VP8 decode thread: unknown exception")
            << std::endl;
    }
    {
        // Set under the mutex, so that a waiter which has just tested ready cannot miss the
        // notification. The release order makes the streams' state and decodedFrame visible to a
        // thread that reads ready with acquire.
        std::lock_guard<std::mutex> lock(decodeMutex);
        ready.store(true, std::memory_order_release);
    }
    decodeDone.notify_all();
    runningDecodeThreads.fetch_sub(1);
}

// Call only while ready is true and with n of 0 or more: there is room for one request, and a
// negative number means none.
void VP8VideoImage::StartDecodeThread(int n) {
    ready.store(false, std::memory_order_relaxed);
    // Counted before the request is taken, so that switching the read-ahead
    // off also waits for a decode that has not started running yet.
    runningDecodeThreads.fetch_add(1);
    if (!decodeThread.joinable()) {
        startedDecodeThreads.fetch_add(1);
        decodeThread = std::thread([this] { decode_loop(); });
    }
    {
        std::lock_guard<std::mutex> lock(decodeMutex);
        requestedFrame = n;
    }
    decodeWake.notify_one();
}

void VP8VideoImage::LogJump(int n) {
    const int from = decodedFrame.load(std::memory_order_relaxed);
    // From frame 0 a jump to 21 is logged, one to 20 is not; a return to frame 0 is not logged
    // either.
    if (std::abs(from - n) > 20 && n > 0)
        tavik::log_text_entry(tavik::info_log, "VP8 Jumping from ")
            << from << " to " << n << ", " << name << std::endl;
}

void VP8VideoImage::Open(const std::string& fileName) {
    // A read-ahead of an earlier Open may still be decoding its streams; the
    // thread itself stays for the new ones.
    WaitForDecode();
    ready.store(true);
    name = fileName;
    if (!IsAlphaOnly()) {
        // Reset first, so that the old stream closes its file before the new one opens, and a
        // constructor that throws leaves a null pointer.
        colorStream.reset();
        colorStream = std::make_unique<VP8Stream>(fileName);
        const std::string companion = AlphaCompanionName(fileName);
        alphaStream.reset();
        if (paklib::pak_file_exists(companion.c_str()))
            alphaStream = std::make_unique<VP8Stream>(companion);
        duration = colorStream->GetDuration();
        frameDuration = colorStream->GetFrameDuration();
        Create(colorStream->GetWidth(), colorStream->GetHeight());
    } else {
        colorStream.reset();
        alphaStream.reset();
        alphaStream = std::make_unique<VP8Stream>(fileName);
        duration = alphaStream->GetDuration();
        frameDuration = alphaStream->GetFrameDuration();
        Create(alphaStream->GetWidth(), alphaStream->GetHeight());
    }
    if (alphaStream)
        alphaStream->isAlpha = true;
    // Without a colour stream no copy writes the colour bytes; the white they start with comes
    // from here.
    FillRect(Rect(0, 0, width, height), Color(255, 255, 255, 255), 0);
    // Frames are never scanned: the image has alpha exactly when a stream
    // gives it alpha.
    SetAlphaFlags(alphaStream != nullptr, alphaStream != nullptr);
    // With shownFrame at -1, set_frame(0) takes frame 0 as new and copies it. In a video without
    // frames n becomes -1, equal to shownFrame, and nothing is decoded.
    shownFrame = -1;
    decodedFrame.store(-1);
    set_frame(0);
}

void VP8VideoImage::Close() {
    JoinDecodeThread();
    ready.store(true);
    // Closed but not freed, so GetFrameCount still answers.
    if (colorStream)
        colorStream->Close();
    if (alphaStream)
        alphaStream->Close();
    decodedFrame.store(0);
    frameDuration = 0;
}

int VP8VideoImage::set_frame(int n) {
    tavik::ProfileScope scope("VP8VideoImage::set_frame");
    LogJump(n);
    const int count = GetFrameCount();
    if (n >= count)
        n = count - 1;
    if (n != shownFrame) {
        // The read-ahead must finish before this thread may move the streams. If it decoded just
        // n, decode_to_frame finds them there and only the copy is left.
        if (!ready.load(std::memory_order_acquire))
            WaitForDecode();
        decode_to_frame(n);
        if (decodedFrame.load(std::memory_order_relaxed) != shownFrame) {
            // Colour goes first: libyuv's conversion sets alpha to 255 and would wipe out a mask
            // copied before it.
            if (colorStream)
                colorStream->CopyFrameToImage(this);
            if (alphaStream)
                alphaStream->CopyFrameToImage(this);
            shownFrame = decodedFrame.load(std::memory_order_relaxed);
        }
    }
    // With 100 frames, showing 98 requests 99, and showing 99 requests nothing.
    if (IsThreadedVideoDecoding() && ready.load(std::memory_order_acquire) &&
        decodedFrame.load(std::memory_order_relaxed) < count - 1)
        StartDecodeThread(n + 1);
    return shownFrame;
}

// Does not wait for a decode while the read-ahead is on, so the frame returned may not be n. With
// 5 on show and 6 decoded, asking for 6 shows it and requests 7; asking for 9 shows 6 and requests
// 9.
int VP8VideoImage::set_frame_thread(int n) {
    if (!IsThreadedVideoDecoding())
        return set_frame(n);
    tavik::ProfileScope scope("VP8VideoImage::set_frame_thread");
    const int count = GetFrameCount();
    if (n >= count)
        n = count - 1;
    if (n == shownFrame)
        return shownFrame;
    LogJump(n);

    // ready is read before decodedFrame: when it is true, the acquire guarantees the number of the
    // finished decode. Read the other way round, an old number could be paired with true.
    const bool done = ready.load(std::memory_order_acquire);
    const int decoded = decodedFrame.load(std::memory_order_relaxed);
    if (decoded != shownFrame) {
        // The number is new but ready is not set yet, so the streams still belong to the decode
        // thread and the copy is left to a later call.
        if (!done)
            return shownFrame;
        {
            Lock lock(this, Rect(0, 0, width, height), LockDiscard);
            if (colorStream)
                colorStream->CopyFrameToBuffer(lock.pixels, lock.pitch, width, height);
            if (alphaStream)
                alphaStream->CopyFrameToBuffer(lock.pixels, lock.pitch, width, height);
        }
        shownFrame = decoded;
    }
    if (done) {
        // The wanted frame is on show, so the one after it is requested, unless it was the last.
        if (n == shownFrame) {
            if (n >= count - 1)
                return shownFrame;
            n = n + 1;
        }
        StartDecodeThread(n);
    }
    return shownFrame;
}

} // namespace Velk
