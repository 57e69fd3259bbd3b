// VP8 frames of an IVF file, read through the pak layer and decoded with
// libvpx.
//
// IVF (little-endian): a 32-byte header ("DKIF", version 0, header length,
// codec, width and height as 16-bit values, time-base rate and scale, frame
// count, reserved), then frames, each a 12-byte header (32-bit size, 64-bit
// timestamp) and the frame's bytes. Bit 0 of a frame's first byte clear marks
// a key frame, bit 4 set a shown frame.
//
// Opening scans the whole file once and indexes the key frames by the shown
// frame they start, so a seek decodes at most the frames since the preceding
// key frame. A damaged file never makes the stream read outside its buffer
// or allocate more than the file holds: a frame whose size is 0 or runs past
// the end ends the scan and the decoding there. Decoded frames convert to
// colour (I420 to ARGB; the alpha byte is left alone by the program's own
// converter and set to 255 by the library's) or, for an alpha stream, to the
// alpha byte only (the luma rescaled to 0..255).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velk/video/VideoStream.h"

namespace paklib {
struct PakFileHandle;
}

namespace Velk {

class VP8Stream : public VideoStream {
public:
    // Opens `name`; throws the program's exception "Failed to initialize
    // decoder" when libvpx refuses to start.
    explicit VP8Stream(const std::string& name);
    ~VP8Stream() override;
    VP8Stream(const VP8Stream&) = delete;
    VP8Stream& operator=(const VP8Stream&) = delete;

    void open(const std::string& name) override;
    void Close() override;
    float GetDuration() override { return duration; }
    float GetFrameDuration() override { return frameDuration; }
    int GetFrameCount() override { return frameCount; }
    void DecodeToFrame(int frame) override;
    bool CopyFrameToBuffer(uint32_t* pixels, int pitch, int width, int height) override;
    bool CopyFrameToImage(MemoryImage* image) override;
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }

    // Empty while the stream is usable.
    const std::string& GetError() const { return error; }
    int GetCurrentFrame() const { return currentFrame; }
    // Shown-frame index -> file offset of the header of the key frame that
    // starts there.
    const std::map<int, int>& GetKeyFrames() const { return keyFrames; }

    // Copies write the frame's luma into the alpha byte only.
    bool isAlpha = false;

    // Frames handed to the decoder since the stream was made (tests).
    int64_t FramesHandedToDecoder() const { return framesHanded; }

private:
    struct Decoder;

    bool Usable() const;
    void ReadHeader();
    bool ReadFrameHeader(uint32_t& size, uint64_t& timestamp);
    void DecodeNextShownFrame();
    bool CopyFrame(uint32_t* pixels, int pitch, int width, int height, void* frameIter);

    std::unique_ptr<Decoder> decoder;
    bool decoderReady = false;
    paklib::PakFileHandle* file = nullptr;
    int64_t fileSize = 0;
    std::vector<uint8_t> frameData;
    std::map<int, int> keyFrames;
    float duration = 0;
    float frameDuration = 0;
    int width = 0;
    int height = 0;
    int frameCount = 0;
    int dataStart = 0;
    int currentFrame = -1;
    std::string fileName;
    std::string error;
    int64_t framesHanded = 0;
};

// The program's own I420 to ARGB converter: writes blue, green and red of
// each word and leaves its alpha byte as it was. Pitches in bytes.
void ConvertI420ToArgb(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                       const uint8_t* v, int vStride, uint32_t* pixels, int pitch, int width,
                       int height);
// The luma rescaled to 0..255 (studio range), for alpha masks: T[16] is 0
// and T[235] is 255. `k` runs from -227 to 481.
int VideoLumaLevel(int k);

} // namespace Velk
