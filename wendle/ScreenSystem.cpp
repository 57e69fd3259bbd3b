#include "wendle/ScreenSystem.h"

#include <atomic>

namespace tavik::wendle {
namespace {
std::atomic<bool> g_edit_mode{false};
}

ScreenSystem::~ScreenSystem() = default;

bool visual_holders_edit_mode() { return g_edit_mode; }

void set_visual_holders_edit_mode(bool on) { g_edit_mode = on; }

} // namespace tavik::wendle
