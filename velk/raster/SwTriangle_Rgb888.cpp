// Span functions drawing into Rgb888 destinations.
#include "velk/raster/SwTriangleSpans.h"
#include "velk/raster/SwTriRaster.h"

namespace Velk {

VELK_SW_TRI_SETS(VELK_SW_TRI_DEFINE, Rgb888)
VELK_SW_TRI_COPIES(VELK_SW_TRI_DEFINE, Rgb888)

} // namespace Velk
