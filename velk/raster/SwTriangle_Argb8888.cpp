// Span functions drawing into Argb8888 destinations.
#include "velk/raster/SwTriangleSpans.h"
#include "velk/raster/SwTriRaster.h"

namespace Velk {

// No VELK_SW_TRI_COPIES line follows, unlike in the other formats: the spans header declares no
// Argb8888 T or TD, since Rgb888's serve both.
VELK_SW_TRI_SETS(VELK_SW_TRI_DEFINE, Argb8888)

void SwTriangles_Argb8888_TA(const SwTriVertex* vertices, int triangles, void* bits, int pitch,
                             const SwTriTexture* texture) {
    swtri::DrawSpanTriangleBatch<swtri::FormatArgb8888>(vertices, triangles, bits, pitch, texture);
}

} // namespace Velk
