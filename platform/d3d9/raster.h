// The software rasteriser behind the Direct3D 9 stand-in: triangles and lines
// in screen space, shaded through two texture stages, fog, the alpha test and
// blending, written into a 32-bit target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

// An A8R8G8B8 texture's texels with their colour modulated by one tint,
// alpha kept, as the tinted draws make them: kept by the texture's surface for
// its next draws with that tint, dropped when the texels change.
struct TintedCopy {
    bool valid = false;
    uint32_t tint = 0;                 // the tint, alpha byte 255
    std::unique_ptr<uint32_t[]> words; // `width` words a row, once allocated
};

// An A8R8G8B8 texture's rows cut into runs of texels that the SRCALPHA /
// INVSRCALPHA writer skips (alpha 0), copies (alpha 255) or blends (the
// rest, and runs of the other two kinds shorter than kMinRun texels, which
// blending gives exactly as well): the writer then spends no test on a
// texel. Kept by the texture's surface, made when its draws have covered
// half its texels, dropped when the texels change.
struct AlphaRuns {
    enum Kind : uint32_t { Skip, Copy, Blend };
    // A skip or copy run is at least this long, so that the last group of a
    // blend run, which reaches up to three pixels past it, stays inside the
    // run beside it.
    static constexpr uint32_t kMinRun = 4;
    bool valid = false;
    uint64_t drawn = 0;          // texels drawn since the last change
    std::vector<uint32_t> first; // each row's first run, then the end of the last row's
    std::vector<uint32_t> runs;  // end << 2 | kind, the row's runs in order
    // The writes of each whole row with the baseline's groups of four (see
    // walk_runs), kept so that a draw of whole rows spends nothing on
    // finding them: b groups blended from pixel a, the opaque pixels
    // a .. b - 1 copied, or the pixels a .. b - 1 through the baseline
    // writers.
    struct Write {
        enum Op : uint16_t { Groups, Opaque, Others };
        uint16_t op, a, b;
    };
    int width = 0;
    std::vector<uint32_t> first_write; // each row's first write, then the end
    std::vector<Write> writes;
    static Kind kind(uint32_t run) { return Kind(run & 3); }
    static uint32_t end(uint32_t run) { return run >> 2; }
};

// Pixels of one surface: rows of `pitch` bytes (a multiple of 16).
struct Image {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0, pitch = 0;
    uint8_t* bits = nullptr; // owned by the surface that holds the image
    // The texels widened to X8R8G8B8 words, `width` words a row, while the
    // surface keeps such a copy of an R5G6B5 texture (null otherwise): opaque
    // 1:1 draws then copy rows.
    const uint32_t* words = nullptr;
    // An X8R8G8B8 surface whose alpha bytes all hold 255, as only the device
    // writes it (a render target, which cannot be locked): opaque 1:1 draws
    // copy its rows as they are.
    bool opaque_alpha = false;
    // Where the surface of an A8R8G8B8 texture keeps a tinted copy (null for
    // other surfaces).
    TintedCopy* tinted = nullptr;
    // Where the surface of an A8R8G8B8 texture keeps its alpha runs (null for
    // other surfaces).
    AlphaRuns* runs = nullptr;

    uint8_t* row(uint32_t y) const { return bits + size_t(y) * pitch; }
    uint32_t word(uint32_t x, uint32_t y) const {
        uint32_t v;
        std::memcpy(&v, row(y) + 4 * size_t(x), 4);
        return v;
    }
};

uint32_t bytes_per_texel(D3DFORMAT format);
// Row bytes rounded up to a multiple of 16.
uint32_t pitch_of(D3DFORMAT format, uint32_t width);
// Every texel of the image as the rasteriser widens it, `width` words a row.
void widen_texels(const Image& image, uint32_t* out);

// Half-open pixel rectangle.
struct ClipRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// A vertex in screen space. Attributes are the diffuse channels (a, r, g, b
// as 0-255) and the two texture coordinate sets; z is the device depth.
struct ScreenVertex {
    float x, y, z, rhw;
    float attr[8]; // a, r, g, b, u0, v0, u1, v1
};

enum class Op : uint8_t { Select, Modulate };
enum class Arg : uint8_t { Diffuse, Current, Texture };

struct StageSetup {
    Op color_op = Op::Modulate, alpha_op = Op::Select;
    Arg color1 = Arg::Texture, color2 = Arg::Current;
    Arg alpha1 = Arg::Texture, alpha2 = Arg::Current;
    const Image* texture = nullptr; // null when nothing is sampled
    int coord_set = 0;
    bool linear = false, wrap_u = true, wrap_v = true;
};

// Blend factor as k0 + k1 * source channel + k2 * source alpha (0-255).
struct BlendFactor {
    int k0 = 0, k1 = 0, k2 = 0;
};
inline BlendFactor blend_factor(DWORD d3d_blend) {
    switch (d3d_blend) {
    case D3DBLEND_ONE:
        return {255, 0, 0};
    case D3DBLEND_SRCCOLOR:
        return {0, 1, 0};
    case D3DBLEND_SRCALPHA:
        return {0, 0, 1};
    case D3DBLEND_INVSRCALPHA:
        return {255, 0, -1};
    default:
        return {0, 0, 0};
    }
}

// Everything a draw needs to turn a covered pixel into a written one.
struct PixelState {
    StageSetup stages[2];
    int stage_count = 0; // stages in the cascade (0 draws the diffuse colour)
    bool fog = false;
    bool fog_eye = false; // distance is 1 / rhw, otherwise z
    float fog_density = 0;
    uint32_t fog_color = 0;
    int alpha_ref = -1; // a pixel is written when its alpha > alpha_ref
    bool blend = false;
    BlendFactor src_color, dst_color, src_alpha, dst_alpha;
    bool src_alpha_over = false; // colour SRCALPHA/INVSRCALPHA, alpha keeps 0 and 255 exact
};

struct Target {
    Image* image = nullptr;
    ClipRect clip; // already cut to the image
};

// Whether the specialised paths are used; they give the same bytes.
void set_fast_paths_enabled(bool on);
bool fast_paths_enabled();

// Fills a rectangle (already inside the image) with an ARGB colour.
void fill(Image& image, const ClipRect& rect, uint32_t argb);
// Copies a rectangle of a 32-bit image onto one of another, scaled; LINEAR
// is bilinear with texel centres at +0.5, in 1/256 steps.
void stretch(const Image& src, const ClipRect& from, Image& dst, const ClipRect& to, bool linear);

// The bilinear scaling of a whole picture onto a larger (or smaller)
// rectangle of a 32-bit surface, where the full-screen presentation shows
// it. Every destination pixel takes the same value whichever part it is
// drawn with, so a frame that changed in places scales only those places.
class PictureScaler {
public:
    // Draws into `dst` (rows of `pitch` bytes) the pixels of rectangle `to`
    // that take texels of the source's rectangle `part`, scaling the whole
    // of `src` (X8R8G8B8 or A8R8G8B8) onto `to`; answers the destination
    // rectangle drawn (empty when `part` is).
    ClipRect scale(const Image& src, uint8_t* dst, uint32_t pitch, const ClipRect& to,
                   const ClipRect& part);

private:
    // Per destination column (or row): the two source texels and the
    // second one's weight in 1/256, and the first texel before clamping.
    struct Axis {
        int src = 0, dst = 0;
        std::vector<int32_t> first, i0, i1;
        std::vector<uint32_t> weight;
        std::vector<uint16_t> weight4; // each weight four times, one a channel
        void fit(int src_size, int dst_size);
        // The destination span [lo, hi) whose texels touch [a, b).
        void span(int a, int b, int* lo, int* hi) const;
    };
    Axis x_, y_;
    std::vector<uint32_t> row_; // the two source rows blended
};

class Rasterizer {
public:
    Rasterizer(const Target& target, const PixelState& state);
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Draws the triangle when its vertices are finite; any winding.
    void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
    // Draws an axis-aligned rectangle given as the strip top-left, top-right,
    // bottom-left, bottom-right when the four vertices form one; false when
    // they do not (then nothing is drawn).
    bool quad(const ScreenVertex* v);
    // The pixels that quad(v) would replace whatever they hold now: its whole
    // rectangle when it takes the rectangle path with one 1:1 stage looked
    // up as it is, of opaque texels (an R5G6B5 or X8R8G8B8 texture) or
    // written without a blend or an alpha test, else an empty rectangle.
    // Draws nothing.
    ClipRect replaced_area(const ScreenVertex* v);
    void line(const ScreenVertex& a, const ScreenVertex& b);

private:
    struct Impl;
    enum class QuadFit { No, Empty, Rect };
    QuadFit fit_quad(const ScreenVertex* v, ClipRect& area);
    static std::unique_ptr<Impl>& spare();
    Impl* impl_;
};

} // namespace platform::d3d9
