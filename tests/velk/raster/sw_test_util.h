// Helpers of the software rasteriser tests.
#pragma once

#include "velk/graphics/Color.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/raster/SwTriangle.h"
#include "velk/raster/SwTriangleSpans.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace swtest {

using namespace Velk;

// Test images and drawing helpers for the rasteriser, which is driven at two levels. OnePixel
// calls one span member directly with fixed-point vertices and a texture record, while Draw goes
// through the strip entry with float vertices and a source description. Texture supplies both
// views as pointers into its own px, so it must outlive the call and px must not be resized
// meanwhile.
struct Texture {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    Texture(int w, int h, uint32_t fill = 0xff000000u)
        : width(w), height(h), px(std::size_t(w * h), fill) {}
    uint32_t& at(int x, int y) { return px[std::size_t(y * width + x)]; }
    SwTriTexture record() const { return {px.data(), width, width * height}; }
    SwTriSource source() const {
        SwTriSource s{px.data(), width, height, false, false};
        for (uint32_t p : px) {
            // Alpha 0 sets only hasTransparent, 1 to 254 only hasTranslucent, and 255 neither; a
            // texel of 0x80ffffff therefore marks the source translucent.
            s.hasTransparent = s.hasTransparent || (p >> 24) == 0;
            s.hasTranslucent = s.hasTranslucent || ((p >> 24) != 0 && (p >> 24) != 255);
        }
        return s;
    }
};

template <class P> struct Pixels {
    int width, height;
    std::vector<P> px;
    Pixels(int w, int h, P fill = 0) : width(w), height(h), px(std::size_t(w * h), fill) {}
    P& at(int x, int y) { return px[std::size_t(y * width + x)]; }
    // In bytes, not pixels: a 3-wide image of uint32_t gives 12.
    int pitch() const { return width * int(sizeof(P)); }
    int countNot(P fill) const {
        int n = 0;
        for (P p : px) {
            n += p != fill;
        }
        return n;
    }
};

inline constexpr SwTriColor kWhite{255, 255, 255, 255};

// Draws through `f` a triangle that covers exactly pixel (1, 1) of a 3 x 3
// image filled with `dest`, with u, v (in texels) and the vertex colour the
// same at every vertex; returns that pixel. The other eight pixels must stay.
template <class P>
P OnePixel(SwTriangleFunc f, P dest, const Texture* tex, SwTriColor colour, float u, float v,
           uint32_t vertexColour = 0xffffffffu) {
    Pixels<P> img(3, 3, dest);
    SwTriVertex vs[3];
    const int32_t xs[3] = {1, 2, 1}, ys[3] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        // Positions, channels and texel coordinates are all 16.16 fixed point, so u = 0.5 becomes
        // 32768, the middle of texel 0. Channels go in as alpha, red, green, blue.
        vs[i] = {xs[i] << 16,
                 ys[i] << 16,
                 int32_t((vertexColour >> 24) << 16),
                 int32_t(((vertexColour >> 16) & 0xff) << 16),
                 int32_t(((vertexColour >> 8) & 0xff) << 16),
                 int32_t((vertexColour & 0xff) << 16),
                 int32_t(u * 65536.0f),
                 int32_t(v * 65536.0f)};
    }
    SwTriTexture rec = tex ? tex->record() : SwTriTexture{nullptr, 0, 0};
    f(vs, img.px.data(), img.pitch(), &rec, &colour);
    const P centre = img.at(1, 1);
    // Put back after the copy is taken, so that the count sees only the other eight pixels.
    img.at(1, 1) = dest;
    EXPECT_EQ(img.countNot(dest), 0) << "pixels outside the triangle were written";
    return centre;
}

// Nothing is masked: r and b must stay within 31 and g within 63, or bits spill into the
// neighbouring channel.
inline uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r << 11) | (g << 5) | b);
}
inline uint16_t Rgb555(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r << 10) | (g << 5) | b);
}

// Entry call with the common arguments.
template <class P>
void Draw(Pixels<P>& img, const std::vector<SwTriInputVertex>& vs, const Texture* tex,
          SwTriColor colour, Rect clip, int format, bool filter = false, bool vertexColours = false,
          int blend = 0) {
    SwTriSource src{};
    if (tex) {
        // The alpha flags are rescanned on every draw, so texels changed between draws are taken
        // into account.
        src = tex->source();
    }
    DrawTriangleStripSW(vs.data(), int(vs.size()), tex ? &src : nullptr, colour, blend, clip,
                        img.px.data(), img.pitch(), format, filter, vertexColours);
}

} // namespace swtest
