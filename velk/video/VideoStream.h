// A decoder of one video file, frame by frame, into 32-bit ARGB pixels.
//
// A stream that could not open its file, or that has been closed, is inert:
// decoding does nothing and the copies answer false until it is opened again.
#pragma once
#include <cstdint>
#include <string>

namespace Velk {

class MemoryImage;

class VideoStream {
public:
    virtual ~VideoStream() = default;

    virtual void open(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual float GetDuration() = 0;
    virtual float GetFrameDuration() = 0;
    virtual int GetFrameCount() = 0;
    // Leaves the decoder holding shown frame `frame`.
    virtual void DecodeToFrame(int frame) = 0;
    // Converts the decoder's frame into `width` x `height` pixels with the
    // given pitch in bytes; only the part the frame and the buffer share is
    // written. False when the stream is inert or the decoder has no frame.
    virtual bool CopyFrameToBuffer(uint32_t* pixels, int pitch, int width, int height) = 0;
    virtual bool CopyFrameToImage(MemoryImage* image) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
};

} // namespace Velk
