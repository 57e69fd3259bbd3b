/*
 * Holds the process-wide overlay pointer, null until one is set; whoever installs an overlay
 * clears it before destroying it.
 */
#include "properties/WendleVisualHoldersManager.h"

namespace tavik::wendle {

namespace {
WendleVisualHoldersManager* g_manager = nullptr;
}

void set_visual_holders_manager(WendleVisualHoldersManager* manager) { g_manager = manager; }

WendleVisualHoldersManager* visual_holders_manager() { return g_manager; }

} // namespace tavik::wendle
