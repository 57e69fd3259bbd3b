// How the desktop ends the program. A desktop that logs out, a terminal that
// closes (SIGHUP) and Ctrl+C (SIGINT) or a plain kill (SIGTERM) close the main
// window the way its close button does: the window system's pump turns each
// such signal into one WM_CLOSE of the main window, so the program saves and
// ends through its usual path. A lost display connection (the X server ended
// or the window killed from outside) cannot go that way, since every later
// call into the window system would fail: the handler set here runs on the
// main thread from inside the window system's call, must save what it can
// without touching the window system again, and the program then ends with
// status 1. Nothing here ever waits on a lock another thread may hold.
#pragma once
#include <functional>

namespace platform {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP (once; later calls do
// nothing). Called before the window system starts, so that it keeps them.
void install_quit_signals();

// The last quit signal received and not yet taken (0: none); takes it.
int take_quit_signal();

// What runs when the display connection is lost, before the program ends
// with status 1. Replaces the one set before; an empty one only ends it.
void set_display_lost_handler(std::function<void()> handler);

// Watches the window system's connection (called once it has started).
void watch_display_connection();

// Whether the display connection was lost: nothing may call into the
// window system any more.
bool display_lost();

namespace testing {
// Runs what a lost display connection runs, without ending the program.
void run_display_lost_handler();
} // namespace testing

} // namespace platform
