// Span functions drawing into Rgb565 destinations.
#include "velk/raster/SwTriangleSpans.h"
#include "velk/raster/SwTriRaster.h"

namespace Velk {

VELK_SW_TRI_SETS(VELK_SW_TRI_DEFINE, Rgb565)
VELK_SW_TRI_COPIES(VELK_SW_TRI_DEFINE, Rgb565)

} // namespace Velk
