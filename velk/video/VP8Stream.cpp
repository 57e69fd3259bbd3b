/*
 * Reads VP8 frames out of an IVF file, hands them to libvpx and turns the decoded pictures into
 * ARGB words or alpha bytes. Opening checks the header, scans the frames for their count, timing
 * and key frames, then starts the decoder. DecodeToFrame moves to a shown frame, seeking to a key
 * frame where that helps, and a copy call afterwards fetches the picture the last decode left in
 * the decoder. The file position and currentFrame belong together and must be changed together. A
 * non-empty error, a closed file or a decoder that is not ready turns decoding and copying into
 * no-ops.
 */
#include "velk/video/VP8Stream.h"

#include <libyuv.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

#include "paklib/PakInterface.h"
#include "t/ByteReader.h"
#include "t/Exception.h"
#include "t/Profiler.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/video/VP8VideoImage.h"

namespace Velk {

namespace {

using tavik::load_le;

constexpr int kHeaderSize = 32;
constexpr int kFrameHeaderSize = 12;
// 16383 is the largest side a VP8 frame header can hold (14 bits). For big pictures the pixel
// limit is the tighter one: 8192 x 8192 just passes, 16383 x 16383 does not.
constexpr int kMaxSide = 16383;
constexpr int64_t kMaxPixels = int64_t(1) << 26;

// Conversion tables, made once for the process.
constexpr int kLumaLow = -227;
constexpr int kLumaHigh = 481;
// Fixed-point tables with 16 fraction bits. luma is indexed by a luma value plus a chroma offset,
// shifted by 227 so that negative sums fit. The offsets run from -222 (uToB[0]) to 220
// (uToB[255]), so the sums stay within -222 to 475 and need no bounds check.
struct Tables {
    std::array<int, kLumaHigh - kLumaLow + 1> luma{};
    std::array<int, 256> vToR{}, uToB{}, uToG{}, vToG{};
    bool library = false;
};

const Tables& tables() {
    static Tables t;
    static std::once_flag once;
    std::call_once(once, [] {
        // Chroma 128 is neutral: 89858 * 128 - 11469056 is 32768, the rounding half, which shifts
        // down to 0. The green entries stay unshifted because they are added first; only uToG
        // carries the half, so it counts once.
        for (int c = 0; c < 256; ++c) {
            t.vToR[c] = (89858 * c - 11469056) >> 16;
            t.uToB[c] = (113618 * c - 14510336) >> 16;
            t.uToG[c] = 2850560 - 22014 * c;
            t.vToG[c] = 5858944 - 45773 * c;
        }
        // Level 16 gives 32768 >> 16 = 0 and level 235 gives 16738745 >> 16 = 255. Below 16 the
        // value is negative and pinned to 0; from 236 on it reaches 2^24 and is pinned to 255.
        for (int k = kLumaLow; k <= kLumaHigh; ++k) {
            const int64_t v = int64_t(76283) * (k - 16) + 32768;
            t.luma[k - kLumaLow] = v < 0 ? 0 : v >= (int64_t(1) << 24) ? 255 : int(v >> 16);
        }
        // Picks the converter in CopyFrame: libyuv's on a processor with SSSE3 or NEON,
        // ConvertI420ToArgb without them.
        t.library = libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3) != 0 ||
                    libyuv::TestCpuFlag(libyuv::kCpuHasNEON) != 0;
    });
    return t;
}

inline int T(const Tables& t, int k) {
    return t.luma[k - kLumaLow];
}

} // namespace

// The clamp keeps a k outside the table from reading past it: 500 is taken as 481 and gives 255.
int VideoLumaLevel(int k) {
    return T(tables(), std::clamp(k, kLumaLow, kLumaHigh));
}

// Each chroma sample serves a 2 x 2 block of pixels, hence row / 2 and x / 2. Odd sides need
// chroma planes rounded up: a width of 5 reads 3 samples per chroma row.
void ConvertI420ToArgb(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                       const uint8_t* v, int vStride, uint32_t* pixels, int pitch, int width,
                       int height) {
    const Tables& t = tables();
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + int64_t(row) * yStride;
        const uint8_t* ur = u + int64_t(row / 2) * uStride;
        const uint8_t* vr = v + int64_t(row / 2) * vStride;
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                                    int64_t(row) * pitch);
        for (int x = 0; x < width; ++x) {
            const int Y = yr[x], U = ur[x / 2], V = vr[x / 2];
            const uint32_t r = T(t, Y + t.vToR[V]);
            const uint32_t g = T(t, Y + ((t.uToG[U] + t.vToG[V]) >> 16));
            const uint32_t b = T(t, Y + t.uToB[U]);
            out[x] = (out[x] & 0xFF000000u) | r << 16 | g << 8 | b;
        }
    }
}

// Holds the libvpx context here so that the header needs no libvpx types.
struct VP8Stream::Decoder {
    vpx_codec_ctx_t ctx{};
};

VP8Stream::VP8Stream(const std::string& name) {
    open(name);
}

VP8Stream::~VP8Stream() {
    Close();
}

bool VP8Stream::Usable() const {
    return error.empty() && file != nullptr && decoderReady;
}

void VP8Stream::open(const std::string& name) {
    tavik::ProfileScope scope("VP8Stream::open");
    error.clear();
    if (file)
        Close();
    keyFrames.clear();
    frameCount = 0;
    width = height = 0;
    duration = frameDuration = 0;
    currentFrame = -1;
    fileName = name;
    file = paklib::pak_fopen(name.c_str(), "rb");
    // A file that could not be opened is reported through error, not by an exception. With a bad
    // header the file stays open and the decoder is still started, but Usable() answers false.
    ReadHeader();
    if (!file)
        return;

    decoder = std::make_unique<Decoder>();
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = VP8VideoImage::IsThreadedVideoDecoding() ? 2 : 1;
    cfg.w = 0;
    cfg.h = 0;
    if (vpx_codec_dec_init(&decoder->ctx, vpx_codec_vp8_dx(), &cfg, 0) != VPX_CODEC_OK) {
        decoder.reset();
        // When the constructor called open, the exception means that no destructor will run, so
        // the file must be closed here.
        paklib::pak_fclose(file);
        file = nullptr;
        throw tavik::Exception("Failed to initialize decoder");
    }
    decoderReady = true;
    tables();
}

// Frame count, size and durations stay readable after closing; a second call finds no file and no
// decoder to release.
void VP8Stream::Close() {
    if (file) {
        paklib::pak_fclose(file);
        file = nullptr;
        // Only a context whose init succeeded may be destroyed, and it must happen before
        // decoder.reset() frees its memory.
        if (decoderReady)
            vpx_codec_destroy(&decoder->ctx);
    }
    decoderReady = false;
    decoder.reset();
}

// On success the file stands at the first byte of the frame's data. The bytes left are measured
// after the header was read, so a last frame that ends exactly at the end of the file still
// passes.
bool VP8Stream::ReadFrameHeader(uint32_t& size, uint64_t& timestamp) {
    uint8_t h[kFrameHeaderSize];
    if (paklib::pak_fread(h, 1, kFrameHeaderSize, file) != size_t(kFrameHeaderSize))
        return false;
    size = load_le<uint32_t>(h);
    timestamp = load_le<uint64_t>(h + 4);
    // A frame must hold at least its tag byte and lie inside the file.
    const int64_t left = fileSize - paklib::pak_ftell(file);
    return size != 0 && int64_t(size) <= left;
}

void VP8Stream::ReadHeader() {
    tavik::ProfileScope scope("VP8Stream::read_header");
    const std::string notIvf = fileName + " is not an IVF file.";
    if (!file) {
        error = notIvf;
        return;
    }
    paklib::pak_fseek(file, 0, SEEK_END);
    fileSize = std::max(0, paklib::pak_ftell(file));
    paklib::pak_fseek(file, 0, SEEK_SET);

    uint8_t h[kHeaderSize];
    if (paklib::pak_fread(h, 1, kHeaderSize, file) != size_t(kHeaderSize) ||
        std::string(reinterpret_cast<char*>(h), 4) != "DKIF") {
        error = notIvf;
        return;
    }
    if (load_le<uint16_t>(h + 4) != 0) {
        error = "Error: Unrecognized IVF version! This file may not decode properly.";
        return;
    }
    const int w = load_le<uint16_t>(h + 12), ht = load_le<uint16_t>(h + 14);
    if (w <= 0 || ht <= 0 || w > kMaxSide || ht > kMaxSide || int64_t(w) * ht > kMaxPixels) {
        error = notIvf;
        return;
    }
    width = w;
    height = ht;
    const uint32_t rate = load_le<uint32_t>(h + 16), scale = load_le<uint32_t>(h + 20);
    dataStart = paklib::pak_ftell(file);

    int shown = 0;
    uint32_t last = 0;
    uint32_t size = 0;
    uint64_t stamp = 0;
    // Walks from header to header, reading one byte of each frame. `shown` is the index the next
    // shown frame will get, so a key frame that is itself hidden is indexed under the shown frame
    // after it.
    for (;;) {
        const int at = paklib::pak_ftell(file);
        if (!ReadFrameHeader(size, stamp))
            break;
        last = uint32_t(stamp);
        uint8_t tag = 0;
        if (paklib::pak_fread(&tag, 1, 1, file) != 1)
            break;
        if ((tag & 1) == 0)
            keyFrames[shown] = at;
        if (tag & 0x10)
            ++shown;
        // The tag byte is already read: a frame of 100 bytes leaves 99 to skip.
        paklib::pak_fseek(file, long(size - 1), SEEK_CUR);
    }
    frameCount = shown;
    // Frame 0 is decoded from the current position without a seek, so the file must stand at the
    // first frame header again.
    paklib::pak_fseek(file, dataStart, SEEK_SET);

    // Durations that would divide by zero stay 0.
    if (scale == 1 && rate == 1000) {
        // The stamps count as milliseconds here, and the last one marks the start of the last
        // frame: 31 frames ending at stamp 1000 give 1/30 second each.
        if (frameCount >= 2)
            frameDuration = (float(last) / 1000.0f) / float(frameCount - 1);
    } else if (rate >= 2) {
        // The rate is halved as an integer: scale 1 gives 1/30 second for a rate of 60 and of 61
        // alike. A rate of 1 would halve to 0, hence the test for 2.
        frameDuration = float(scale) / float(rate / 2);
    }
    duration = float(frameCount) * frameDuration;
}

// Hands frames over in file order until a shown one has gone in. Hidden frames on the way must be
// decoded too, since later frames may refer to them.
void VP8Stream::DecodeNextShownFrame() {
    uint32_t size = 0;
    uint64_t stamp = 0;
    while (Usable()) {
        if (!ReadFrameHeader(size, stamp))
            return;
        // ReadFrameHeader has already limited size to what the file still holds, which bounds this
        // allocation. The buffer never shrinks, so the frame's length is size, not
        // frameData.size().
        if (frameData.size() < size)
            frameData.resize(size);
        if (paklib::pak_fread(frameData.data(), 1, size, file) != size)
            return;
        // A key frame may declare any size: one other than the header's
        // would have the decoder make a picture the file never announced
        // (and a damaged file may ask for 16383 x 16383).
        vpx_codec_stream_info_t info{};
        // libvpx refuses the structure unless the caller has set sz.
        info.sz = sizeof info;
        if ((frameData[0] & 1) == 0 &&
            vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), frameData.data(), size, &info) ==
                VPX_CODEC_OK &&
            (int(info.w) != width || int(info.h) != height)) {
            // A set error makes Usable() false, which stops all decoding and copying until the
            // next open clears it.
            error = fileName + ": a key frame of " + std::to_string(info.w) + " x " +
                    std::to_string(info.h) + " in a video of " + std::to_string(width) + " x " +
                    std::to_string(height) + ".";
            return;
        }
        ++framesHanded;
        vpx_codec_decode(&decoder->ctx, frameData.data(), size, nullptr, 1);
        if (frameData[0] & 0x10)
            return;
    }
}

// Seeks to the last key frame k at or before n when n lies behind the current frame or k lies
// ahead of it. With key frames 0 and 30 and frame 10 current, 45 seeks to 30 and decodes 16
// frames, 25 decodes 15 onward from 10, and 5 seeks to 0 and decodes 6.
void VP8Stream::DecodeToFrame(int n) {
    if (!Usable())
        return;
    const int c = currentFrame;
    if (n != c + 1) {
        auto it = keyFrames.upper_bound(n);
        if (it != keyFrames.begin()) {
            --it;
            const int k = it->first;
            if (n < c || c < k) {
                paklib::pak_fseek(file, it->second, SEEK_SET);
                currentFrame = k - 1;
            }
        }
    }
    while (currentFrame < n && Usable()) {
        DecodeNextShownFrame();
        // Counted even when no frame could be read, so that the loop also ends when the file runs
        // out before n.
        ++currentFrame;
    }
}

// False means that the decoder gave no picture or one that is not I420. An empty area or null
// pixels answers true with nothing written. frameIter points to a vpx_codec_iter_t, which the
// header does not know.
bool VP8Stream::CopyFrame(uint32_t* pixels, int pitch, int bufferWidth, int bufferHeight,
                          void* frameIter) {
    vpx_codec_iter_t& iter = *static_cast<vpx_codec_iter_t*>(frameIter);
    vpx_image_t* img = vpx_codec_get_frame(&decoder->ctx, &iter);
    if (!img || img->fmt != VPX_IMG_FMT_I420)
        return false;
    const int w = std::min<int>(int(img->d_w), bufferWidth);
    const int h = std::min<int>(int(img->d_h), bufferHeight);
    if (w <= 0 || h <= 0 || !pixels)
        return true;
    const uint8_t* y = img->planes[VPX_PLANE_Y];
    const int ys = img->stride[VPX_PLANE_Y];
    if (isAlpha) {
        tavik::ProfileScope scope("copy_to_alpha");
        const Tables& t = tables();
        for (int row = 0; row < h; ++row) {
            const uint8_t* yr = y + int64_t(row) * ys;
            uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                                        int64_t(row) * pitch);
            for (int x = 0; x < w; ++x)
                out[x] = (out[x] & 0x00FFFFFFu) | uint32_t(T(t, yr[x])) << 24;
        }
        return true;
    }
    const uint8_t* u = img->planes[VPX_PLANE_U];
    const uint8_t* v = img->planes[VPX_PLANE_V];
    const int us = img->stride[VPX_PLANE_U], vs = img->stride[VPX_PLANE_V];
    // libyuv also sets the alpha byte to 255, so a caller that combines two streams must copy
    // colour before alpha.
    if (tables().library) {
        tavik::ProfileScope scope("copy_to_color_livyuv");
        libyuv::I420ToARGB(y, ys, u, us, v, vs, reinterpret_cast<uint8_t*>(pixels), pitch, w, h);
    } else {
        ConvertI420ToArgb(y, ys, u, us, v, vs, pixels, pitch, w, h);
    }
    return true;
}

bool VP8Stream::CopyFrameToBuffer(uint32_t* pixels, int pitch, int bufferWidth,
                                  int bufferHeight) {
    if (!Usable())
        return false;
    vpx_codec_iter_t iter = nullptr;
    return CopyFrame(pixels, pitch, bufferWidth, bufferHeight, &iter);
}

bool VP8Stream::CopyFrameToImage(MemoryImage* image) {
    if (!Usable() || !image)
        return false;
    std::unique_ptr<tavik::ProfileScope> scope;
    if (!isAlpha)
        scope = std::make_unique<tavik::ProfileScope>("copy_to_color");
    vpx_codec_iter_t iter = nullptr;
    // The lock covers only the area that video and image share; CopyFrame clips once more to the
    // size of the decoded picture.
    const int w = std::min(width, image->GetWidth());
    const int h = std::min(height, image->GetHeight());
    bool copied = false;
    {
        Image::Lock lock(image, Rect(0, 0, std::max(0, w), std::max(0, h)), Image::LockWrite);
        copied = CopyFrame(lock.pixels, lock.pitch, w, h, &iter);
    }
    if (copied)
        vpx_codec_get_frame(&decoder->ctx, &iter);
    return copied;
}

} // namespace Velk
