// A memory image whose pixels a video decoder replaces frame by frame.
//
// The frames are never scanned for alpha: a new video image declares itself
// opaque, and the kind that opens a video says whether it has alpha.
#pragma once
#include <string>

#include "velk/graphics/MemoryImage.h"

namespace Velk {

class VideoImage : public MemoryImage {
public:
    VideoImage();

    // The file holds only an alpha mask: its luma becomes the alpha while
    // the colour stays white.
    bool IsAlphaOnly() const { return alphaOnly; }
    void SetAlphaOnly(bool on) { alphaOnly = on; }

    virtual float GetDuration() = 0;
    virtual float GetFrameDuration() = 0;
    virtual int GetFrameCount() = 0;
    // Shows frame n (the last frame for n past it) and answers the frame shown.
    virtual int set_frame(int n) = 0;
    // Asks for frame n without waiting for its decoding; answers the frame
    // shown now. A caller that asks every update sees the frame one call later.
    virtual int set_frame_thread(int n) = 0;
    virtual void Open(const std::string& name) = 0;
    virtual void Close() = 0;

private:
    bool alphaOnly = false;
};

} // namespace Velk
