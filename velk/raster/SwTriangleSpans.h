// The span functions of the software rasteriser, named by destination format
// and flag letters (T textured, A texture alpha, G per-vertex colour,
// M modulation colour, D bilinear filtering). Reached through the table.
#pragma once

#include "velk/raster/SwTriangle.h"

// Flag sets with a function of their own in every format block, with their
// index within the block.
#define VELK_SW_TRI_SETS(X, Fmt)                                                                   \
    X(Fmt, G, 4)                                                                                   \
    X(Fmt, GM, 6)                                                                                  \
    X(Fmt, TM, 18)                                                                                 \
    X(Fmt, TMD, 19)                                                                                \
    X(Fmt, TG, 20)                                                                                 \
    X(Fmt, TGD, 21)                                                                                \
    X(Fmt, TGM, 22)                                                                                \
    X(Fmt, TGMD, 23)                                                                               \
    X(Fmt, TA, 24)                                                                                 \
    X(Fmt, TAD, 25)                                                                                \
    X(Fmt, TAM, 26)                                                                                \
    X(Fmt, TAMD, 27)                                                                               \
    X(Fmt, TAG, 28)                                                                                \
    X(Fmt, TAGD, 29)                                                                               \
    X(Fmt, TAGM, 30)                                                                               \
    X(Fmt, TAGMD, 31)

// The opaque copies; the 32-bit ARGB block shares those of Rgb888.
#define VELK_SW_TRI_COPIES(X, Fmt)                                                                 \
    X(Fmt, T, 16)                                                                                  \
    X(Fmt, TD, 17)

#define VELK_SW_TRI_ALL(X)                                                                         \
    VELK_SW_TRI_SETS(X, Argb8888)                                                                  \
    VELK_SW_TRI_SETS(X, Rgb888)                                                                    \
    VELK_SW_TRI_COPIES(X, Rgb888)                                                                  \
    VELK_SW_TRI_SETS(X, Rgb565)                                                                    \
    VELK_SW_TRI_COPIES(X, Rgb565)                                                                  \
    VELK_SW_TRI_SETS(X, Rgb555)                                                                    \
    VELK_SW_TRI_COPIES(X, Rgb555)

#define VELK_SW_TRI_PARAMS                                                                         \
    const SwTriVertex *vertices, void *bits, int pitch, const SwTriTexture *texture,               \
        const SwTriColor *colour

namespace Velk {

// Draws nothing: untextured triangles without per-vertex colours.
void SwTriangle_None(VELK_SW_TRI_PARAMS);

#define VELK_SW_TRI_DECLARE(Fmt, Set, Index) void SwTriangle_##Fmt##_##Set(VELK_SW_TRI_PARAMS);
VELK_SW_TRI_ALL(VELK_SW_TRI_DECLARE)
#undef VELK_SW_TRI_DECLARE

// The Argb8888 TA function compiled for AVX2, in the AVX2 copy of the table.
void SwTriangle_Argb8888_TA_Avx2(VELK_SW_TRI_PARAMS);

// The Argb8888 TA function for up to kSwTriBatch triangles of one strip at
// once (three vertices each), drawn row by row so that neighbouring spans join
// into one run. Every pixel meets the triangles in their order, as with one
// call each, as long as the texture's pixels are not the destination's.
constexpr int kSwTriBatch = 16;
using SwTriBatchFunc = void (*)(const SwTriVertex* vertices, int triangles, void* bits, int pitch,
                                const SwTriTexture* texture);
void SwTriangles_Argb8888_TA(const SwTriVertex* vertices, int triangles, void* bits, int pitch,
                             const SwTriTexture* texture);
void SwTriangles_Argb8888_TA_Avx2(const SwTriVertex* vertices, int triangles, void* bits, int pitch,
                                  const SwTriTexture* texture);

} // namespace Velk
