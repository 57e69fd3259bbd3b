// Entry of the software triangle rasteriser that memory images draw their
// textured triangles and matrix blits through.
#pragma once
#include <cstdint>

namespace Velk {

class MemoryImage;
struct Color;
struct Rect;

// Input vertex: position in destination pixels, texture coordinates as
// fractions of the texture size, packed ARGB colour.
struct SwTriInputVertex {
    float x;
    float y;
    float u;
    float v;
    uint32_t colour;
};

// Draws the triangles of a strip (0 1 2, 1 3 2, 2 3 4, ...) clipped to clip
// into 32-bit destination words.
void DrawTriangleStripSW(SwTriInputVertex* vertices, int count, MemoryImage* texture, Color* colour,
                         int mode, Rect* clip, void* bits, int pitch, int formatCode,
                         bool linearFilter, bool gouraud);

} // namespace Velk
