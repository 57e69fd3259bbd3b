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
// A window of the program destroyed by another client (a window manager or a
// session tool) ends it the same way: the X server answers the program's next
// request about that window with an error, and the handler of those errors
// set here saves and ends; any other error it reports is logged and the
// program goes on.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace platform {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP (once; later calls do
// nothing). Called before the window system starts, so that it keeps them.
void install_quit_signals();

// The last quit signal received and not yet taken (0: none); takes it.
int take_quit_signal();

// What runs when the display connection is lost, before the program ends
// with status 1. Replaces the one set before; an empty one only ends it.
void set_display_lost_handler(std::function<void()> handler);

// Watches the window system's connection and the errors it reports (called
// once it has started).
void watch_display_connection();

// The program's windows, known to the error handler from their making until
// the program destroys them (errors about a window it destroyed itself are
// harmless). Nothing for a window the window system does not number.
void note_display_window(SDL_Window* window);
void forget_display_window(SDL_Window* window);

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
    ends_run, // one of the program's windows is gone: save and end
};
// What an error means here: a BadWindow or BadDrawable naming one of the
// program's windows ends the run; anything else is logged.
DisplayErrorOutcome display_error_outcome(const DisplayError& error);
// The log line of a harmless error.
std::string display_error_text(const DisplayError& error);

// Whether the display connection was lost: nothing may call into the
// window system any more.
bool display_lost();

namespace testing {
// Runs what a lost display connection runs, without ending the program.
void run_display_lost_handler();
// Window-system numbers taken as the program's windows, as
// note_display_window does for a real one.
void note_window_id(uint64_t id);
void forget_window_id(uint64_t id);
// Calls the handler Xlib is given for protocol errors with an error event
// made of `error` (no display): ends the process as a real one does.
int call_display_error_handler(const DisplayError& error);
} // namespace testing

} // namespace platform
