// Span functions drawing into Argb8888 destinations.
#include "velk/SwTriangleSpans.h"
#include "velk/SwTriRaster.h"

namespace Velk {

VELK_SW_TRI_SETS(VELK_SW_TRI_DEFINE, Argb8888)

} // namespace Velk
