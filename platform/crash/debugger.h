// Debugger services: whether a debugger is attached, its output channel and a
// breakpoint.
#pragma once
#include <string_view>

namespace platform {

// True when a tracer is attached (TracerPid in /proc/self/status).
bool is_debugger_present();
// Text for the debugger; goes to stderr while a debugger is attached.
void output_debug_string(std::string_view text);
// Stops in the debugger (SIGTRAP).
void debug_break();

} // namespace platform
