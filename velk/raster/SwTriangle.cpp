// Entry of the software rasteriser and its span-function table.
#include "velk/raster/SwTriangle.h"

#include "platform/system/simd.h"
#include "velk/graphics/Color.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/raster/SwTriangleSpans.h"
#include "velk/raster/SwTriClip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Velk {

namespace {

// A member of the table: the span function of one triangle and, where it
// has one, the function drawing a batch of a strip's triangles at once.
struct SwTriEntry {
    SwTriangleFunc triangle;
    SwTriBatchFunc batch;
};

// One copy of the table per instruction set (baseline, AVX2), picked at every
// strip. Zero-initialised static storage: every entry is null until the
// tables are filled.
SwTriEntry g_tables[2][kSwTriTableSize];

const SwTriEntry* ActiveTable() {
    return platform::simd::Pick(g_tables[0], g_tables[1]);
}

bool Finite(const SwTriInputVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

// 16.16 of a float already kept within the 32-bit range.
int32_t Fixed(float f) {
    return int32_t(f * 65536.0f);
}

float Clamp(float f, float lo, float hi) {
    return f < lo ? lo : (f > hi ? hi : f);
}

// 16.16 of a clipped coordinate, truncated. The clipper's rounding leaves a
// vertex at most a hair outside the bounds lo .. hi, and such a vertex keeps
// its value; only one more than a pixel outside (from extreme input) is
// pulled in to just inside lo - 1 or to hi + 1, whose rows and columns the
// fill rule never reaches: every write stays inside the clip.
int32_t FixedInside(float f, int64_t lo, int64_t hi) {
    const int64_t v = int64_t(Clamp(f, float(lo - 1), float(hi + 1)) * 65536.0f);
    const int64_t low = lo * 65536 - 0xffff, high = std::min<int64_t>((hi + 1) * 65536, 0x7fff0000);
    return int32_t(std::clamp(v, std::max<int64_t>(low, INT32_MIN), high));
}

// Whether the texture's pixels lie among the destination rows the clip
// rectangle reaches (a picture drawn into itself).
bool Overlaps(const SwTriTexture& texture, const void* bits, int pitch, int clipY, int clipH) {
    const uintptr_t tex = reinterpret_cast<uintptr_t>(texture.bits);
    const uintptr_t texEnd = tex + uintptr_t(uint32_t(texture.count)) * 4;
    const intptr_t first = intptr_t(clipY) * pitch,
                   last = (intptr_t(clipY) + clipH) * intptr_t(pitch);
    const uintptr_t base = reinterpret_cast<uintptr_t>(bits);
    const uintptr_t lo = base + uintptr_t(std::min(first, last)) - uintptr_t(std::abs(pitch));
    const uintptr_t hi = base + uintptr_t(std::max(first, last)) + uintptr_t(std::abs(pitch));
    return tex < hi && lo < texEnd;
}

// The strip walk shared by both entries. `getBits` fetches the texture's
// pixels once for every clipped triangle that is drawn.
template <class GetBits>
void DrawStrip(const SwTriInputVertex* vertices, int count, bool textured, int texWidth,
               int texHeight, bool textureAlpha, GetBits&& getBits, const SwTriColor& colour,
               int blendMode, int clipX, int clipY, int clipW, int clipH, void* bits, int pitch,
               int formatCode, bool linearFilter, bool vertexColours) {
    if (blendMode != 0) {
        return;
    }
    // Fixed point holds -32768 .. 32767 pixels: a clip rectangle reaching
    // outside draws nothing.
    const int64_t left = clipX, top = clipY;
    const int64_t right = int64_t(clipX) + clipW - 1, bottom = int64_t(clipY) + clipH - 1;
    if (left < -32768 || top < -32768 || right > 32767 || bottom > 32767 || right < left ||
        bottom < top) {
        return;
    }
    const float fl = float(left), fr = float(right), ft = float(top), fb = float(bottom);
    const int index =
        SwTriTableIndex(textured, textureAlpha, linearFilter, vertexColours, colour, formatCode);
    if (count < 3) {
        return;
    }
    const float texW = float(texWidth), texH = float(texHeight);

    SwClipPool pool;
    SwTriInputVertex* polygon[kSwClipListSize];
    SwTriVertex fixed[kSwClipListSize];
    SwTriTexture texture{nullptr, texWidth, texWidth * texHeight};
    SwTriVertex batch[3 * kSwTriBatch];
    int batched = 0;
    const SwTriEntry entry = ActiveTable()[index];
    for (int k = 0; k + 2 < count; ++k) {
        SwTriInputVertex* tri[3] = {const_cast<SwTriInputVertex*>(&vertices[k]),
                                    const_cast<SwTriInputVertex*>(&vertices[k + 1]),
                                    const_cast<SwTriInputVertex*>(&vertices[k + 2])};
        if (k & 1) {
            std::swap(tri[1], tri[2]);
        }
        if (!Finite(*tri[0]) || !Finite(*tri[1]) || !Finite(*tri[2])) {
            continue;
        }
        const int n = ClipPolygonToRect(tri, polygon, fl, fr, ft, fb, pool);
        if (n < 3) {
            continue;
        }
        bool finite = true;
        for (int i = 0; i < n; ++i) {
            finite = finite && Finite(*polygon[i]);
        }
        if (!finite) {
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const SwTriInputVertex& p = *polygon[i];
            SwTriVertex& f = fixed[i];
            f.x = FixedInside(p.x, left, right);
            f.y = FixedInside(p.y, top, bottom);
            if (textured) {
                f.u = Fixed(Clamp(p.u * texW, -32767.0f, 32767.0f));
                f.v = Fixed(Clamp(p.v * texH, -32767.0f, 32767.0f));
            }
            if (vertexColours) {
                const uint32_t c = p.colour;
                f.alpha = int32_t(((c >> 24) & 0xff) << 16);
                f.red = int32_t(((c >> 16) & 0xff) << 16);
                f.green = int32_t(((c >> 8) & 0xff) << 16);
                f.blue = int32_t((c & 0xff) << 16);
            }
        }
        if (textured) {
            texture.bits = getBits();
        }
        const SwTriangleFunc func = entry.triangle;
        if (!func) {
            continue;
        }
        if (entry.batch && !Overlaps(texture, bits, pitch, clipY, clipH)) {
            // The triangles are drawn in batches.
            for (int j = 2; j < n; ++j) {
                if (batched == kSwTriBatch) {
                    entry.batch(batch, batched, bits, pitch, &texture);
                    batched = 0;
                }
                batch[3 * batched] = fixed[0];
                batch[3 * batched + 1] = fixed[j - 1];
                batch[3 * batched + 2] = fixed[j];
                ++batched;
            }
            continue;
        }
        func(fixed, bits, pitch, &texture, &colour);
        for (int j = 3; j < n; ++j) {
            fixed[1] = fixed[j - 1];
            fixed[2] = fixed[j];
            func(fixed, bits, pitch, &texture, &colour);
        }
    }
    if (batched > 0) {
        entry.batch(batch, batched, bits, pitch, &texture);
    }
}

} // namespace

int SwTriFormatBlock(int formatCode) {
    switch (formatCode) {
    case 0x555:
        return kSwTriRgb555;
    case 0x565:
        return kSwTriRgb565;
    case 0x888:
        return kSwTriRgb888;
    default:
        return kSwTriArgb8888;
    }
}

int SwTriTableIndex(bool textured, bool textureAlpha, bool linearFilter, bool vertexColours,
                    const SwTriColor& colour, int formatCode) {
    const bool m =
        colour.alpha != 255 || colour.red != 255 || colour.green != 255 || colour.blue != 255;
    int index = SwTriFormatBlock(formatCode) | (vertexColours ? kSwTriFlagG : 0) |
                (m ? kSwTriFlagM : 0) | (linearFilter ? kSwTriFlagD : 0);
    if (textured) {
        index |= kSwTriFlagT | (textureAlpha || linearFilter ? kSwTriFlagA : 0);
    }
    return index;
}

void SwTriangle_None(const SwTriVertex*, void*, int, const SwTriTexture*, const SwTriColor*) {}

void InitSwTriangleTable() {
    SwTriangleFunc table[kSwTriTableSize] = {};
    struct Block {
        int base;
        SwTriangleFunc g, gm;
    };
    const Block blocks[4] = {
        {kSwTriArgb8888, &SwTriangle_Argb8888_G, &SwTriangle_Argb8888_GM},
        {kSwTriRgb888, &SwTriangle_Rgb888_G, &SwTriangle_Rgb888_GM},
        {kSwTriRgb565, &SwTriangle_Rgb565_G, &SwTriangle_Rgb565_GM},
        {kSwTriRgb555, &SwTriangle_Rgb555_G, &SwTriangle_Rgb555_GM},
    };
    // Untextured: G and GM serve with and without D and A; the rest draw nothing.
    for (const Block& b : blocks) {
        for (int flags = 0; flags < 16; ++flags) {
            SwTriangleFunc f = &SwTriangle_None;
            if (flags & kSwTriFlagG) {
                f = (flags & kSwTriFlagM) ? b.gm : b.g;
            }
            table[b.base + flags] = f;
        }
    }
#define VELK_SW_TRI_ENTRY(Fmt, Set, Index) table[kSwTri##Fmt + Index] = &SwTriangle_##Fmt##_##Set;
    VELK_SW_TRI_ALL(VELK_SW_TRI_ENTRY)
#undef VELK_SW_TRI_ENTRY
    table[kSwTriArgb8888 + kSwTriFlagT] = &SwTriangle_Rgb888_T;
    table[kSwTriArgb8888 + kSwTriFlagT + kSwTriFlagD] = &SwTriangle_Rgb888_TD;

    constexpr int plainRuns = kSwTriArgb8888 + kSwTriFlagT + kSwTriFlagA;
    for (int i = 0; i < kSwTriTableSize; ++i) {
        g_tables[0][i] = g_tables[1][i] = {table[i], nullptr};
    }
    g_tables[0][plainRuns].batch = &SwTriangles_Argb8888_TA;
    g_tables[1][plainRuns] = {&SwTriangle_Argb8888_TA_Avx2, &SwTriangles_Argb8888_TA_Avx2};
}

SwTriangleFunc GetSwTriangleFunc(int index) {
    return index >= 0 && index < kSwTriTableSize ? ActiveTable()[index].triangle : nullptr;
}

void DrawTriangleStripSW(const SwTriInputVertex* vertices, int count, const SwTriSource* texture,
                         const SwTriColor& colour, int blendMode, const Rect& clip, void* bits,
                         int pitch, int formatCode, bool linearFilter, bool vertexColours) {
    const bool textured = texture != nullptr;
    DrawStrip(
        vertices, count, textured, textured ? texture->width : 0, textured ? texture->height : 0,
        textured && (texture->hasTransparent || texture->hasTranslucent),
        [&] { return texture->bits; }, colour, blendMode, clip.x, clip.y, clip.width, clip.height,
        bits, pitch, formatCode, linearFilter, vertexColours);
}

void DrawTriangleStripSW(const SwTriInputVertex* vertices, int count, MemoryImage* texture,
                         const Color* colour, int blendMode, const Rect* clip, void* bits,
                         int pitch, int formatCode, bool linearFilter, bool vertexColours) {
    if (blendMode != 0) {
        return;
    }
    const SwTriColor c{colour->alpha, colour->red, colour->green, colour->blue};
    bool textureAlpha = false;
    if (texture) {
        texture->ScanAlphaFlags();
        textureAlpha = texture->HasTransparency() || texture->HasTranslucency();
    }
    DrawStrip(
        vertices, count, texture != nullptr, texture ? texture->width : 0,
        texture ? texture->height : 0, textureAlpha,
        [&]() -> const uint32_t* { return texture->GetBits(); }, c, blendMode, clip->x, clip->y,
        clip->width, clip->height, bits, pitch, formatCode, linearFilter, vertexColours);
}

} // namespace Velk
