// How the display ends the program. A lost display connection (the X server
// ended, or the program's connection killed from outside) cannot end it
// through the main loop's pump as a quit signal does
// (platform/system/quit_signals.h), since every later call into the window
// system would fail: the handler set here runs on the thread of
// the failed call, must save what it can without touching the window system
// again, and the program then ends with status 1. Nothing here ever waits on
// a lock another thread may hold.
//
// The main window destroyed by another client (a window manager or a
// session tool) ends the run the same way, with status 1. An error the X
// server reports (BadWindow, BadDrawable) only casts doubt on the window it
// names: requests race with windows the program itself replaces (the
// cursor's, a box's, the window made again at a screen-mode switch, SDL's
// own helper windows). Xlib's error callback only notes a doubt about the
// main window; the pump then asks the server whether that window still
// exists and ends the run only when it does not. Every other error is
// logged and forgotten.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace platform {

// What runs when the display connection is lost, before the program ends
// with status 1. Replaces the one set before; an empty one only ends it.
void set_display_lost_handler(std::function<void()> handler);

// Watches the window system's connection and the errors it reports (called
// once it has started).
void watch_display_connection();

// The program's main window, whose loss ends the run (null: none). The pump
// notes it again each time, since the window system may make it anew.
void set_main_display_window(SDL_Window* window);

// Called by the pump, outside the window system's callbacks: when an error
// cast doubt on the main window, asks the server whether it still exists;
// saves and ends the run with status 1 when it does not.
void check_main_display_window();

// An error the X server reports: its code, the request that failed (major
// and minor opcode) and the resource it names.
struct DisplayError {
    int code = 0;
    int request = 0;
    int minor = 0;
    uint64_t resource = 0;
};
enum class DisplayErrorOutcome {
    logged,   // harmless: logged, and the program goes on
    ends_run, // the main window is gone: save and end
};
// What an error comes to: a BadWindow or BadDrawable naming the main window
// ends the run when the server no longer knows that window
// (`main_window_exists` is asked only then); anything else is logged.
DisplayErrorOutcome display_error_outcome(const DisplayError& error, uint64_t main_window,
                                          const std::function<bool()>& main_window_exists);
// The log line of a harmless error.
std::string display_error_text(const DisplayError& error);

// Whether the display connection was lost: nothing may call into the
// window system any more.
bool display_lost();

namespace testing {
// Runs what a lost display connection runs, without ending the program.
void run_display_lost_handler();
// The window-system number taken as the main window's (0: none).
void set_main_window_id(uint64_t id);
// Calls the handler Xlib is given for protocol errors with an error event
// made of `error` (no display), as Xlib does from inside a request.
int call_display_error_handler(const DisplayError& error);
// What the pump's check does, with `exists` standing for the server's
// answer about the window it is given: true when a doubt was checked.
bool check_main_window_with(const std::function<bool(uint64_t window)>& exists);
} // namespace testing

} // namespace platform
