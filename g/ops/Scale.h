// Resampling of the scaled assign: nearest pixel, and area average with
// bilinear edge samples, optionally wrapping around the source's right and
// bottom edges.
#pragma once
#include <cstdint>

#include "g/Image.h"

namespace tavik::g {

// Largest width or height the resampling handles (16.16 positions).
inline constexpr int32_t max_scale_size = 32767;

// Resample the locked source into the locked destination by scale mode and
// the destination format's id; keyed uses the collectors that leave out the
// source's key. `sampled` is the image behind source_lock.
void scale_pels(Image& source, int32_t width, int32_t height, ScaleMode mode,
                Image::Lock& dest_lock, Image::Lock& source_lock, uint32_t key,
                const PelFmt& dest_format, const Image& sampled);
void scale_pels_keyed(Image& source, int32_t width, int32_t height, ScaleMode mode,
                      Image::Lock& dest_lock, Image::Lock& source_lock, uint32_t key,
                      const PelFmt& dest_format, const Image& sampled);

} // namespace tavik::g
