#include "velk/SwTriangle.h"

namespace Velk {

// The span functions are not part of the program yet: nothing is drawn.
void DrawTriangleStripSW(SwTriInputVertex*, int, MemoryImage*, Color*, int, Rect*, void*, int, int,
                         bool, bool) {}

} // namespace Velk
