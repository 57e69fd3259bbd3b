/*
 * Keeps a pending quit flag and exit code per thread, so a second post before a take replaces the
 * first code; no window is ever reported active.
 */
#include "platform/window.h"

namespace platform {
namespace {
thread_local bool t_quit_pending = false;
thread_local int t_quit_code = 0;
} // namespace

HWND active_window() { return nullptr; }

HWND last_active_popup(HWND window) { return window; }

void post_quit_message(int exit_code) {
    t_quit_pending = true;
    t_quit_code = exit_code;
}

bool take_quit_message(int* exit_code) {
    if (!t_quit_pending)
        return false;
    t_quit_pending = false;
    if (exit_code)
        *exit_code = t_quit_code;
    return true;
}

} // namespace platform
