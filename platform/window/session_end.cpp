#include "platform/window/session_end.h"

#include <dlfcn.h>
#include <SDL.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system/diagnostic.h"

// Last: SDL's window-system header brings Xlib's types and macros.
#include <SDL_syswm.h>

namespace platform {
namespace {

std::atomic<bool> g_display_lost{false};
// The process that watches the display: a child forked from it (SDL shows
// its message boxes from one) inherits the handlers but owns nothing to save.
std::atomic<pid_t> g_owner{0};

std::mutex g_handler_mutex;
std::function<void()>& display_lost_handler() {
    // Never destroyed: the handler may run while static objects go away.
    static auto* handler = new std::function<void()>;
    return *handler;
}

void run_handler() {
    std::function<void()> handler;
    {
        std::lock_guard lock(g_handler_mutex);
        handler = display_lost_handler();
    }
    if (handler)
        handler();
}

// Ends the program after saving what its exit would save, without running
// static destructors (threads may still wait on static objects). Runs the
// save once: a second failure during it ends the program at once. A forked
// child (a box SDL shows) ends without saving: the program's state is its
// parent's.
std::atomic<bool> g_ending{false};
[[noreturn]] void save_and_end(const char* why) {
    const pid_t owner = g_owner.load();
    if ((owner == 0 || owner == ::getpid()) && !g_ending.exchange(true)) {
        g_display_lost = true;
        std::fputs(why, stderr);
        run_handler();
    }
    std::fflush(nullptr);
    _exit(1);
}

// Xlib calls this when its connection fails and ends the process if it
// returns, so it never returns.
extern "C" int on_display_io_error(Display*) {
    save_and_end("The connection to the display was lost: saving and ending.\n");
}

// The main window's window-system number (0: none), and the last error that
// named it, kept for the pump to check: read and written from inside Xlib's
// error callback, so free of locks. The error's code, request and minor code
// share one word so that the pump reads them whole.
std::atomic<uint64_t> g_main_window{0};
std::atomic<uint64_t> g_doubted_window{0};
std::atomic<uint32_t> g_doubt_codes{0};

bool names_a_window(const DisplayError& error) {
    return (error.code == BadWindow || error.code == BadDrawable) && error.resource != 0;
}

// Harmless errors logged before the rest go unlogged: a client that keeps
// failing must not fill the log.
constexpr int kLoggedErrors = 20;
std::atomic<int> g_logged_errors{0};

void log_harmless(const DisplayError& error) {
    const int logged = g_logged_errors.fetch_add(1);
    if (logged < kLoggedErrors)
        report_diagnostic(display_error_text(error) +
                              (logged + 1 == kLoggedErrors ? " Further errors of the display are not logged." : ""),
                          DiagnosticLevel::warning);
}

// Xlib calls this for each error the server reports, on the thread whose
// request failed, and forbids requests from inside it. The default one
// prints the error and ends the process (exit, with static destructors)
// whatever it was. This one notes an error that names the main window for
// the pump to check, logs any other, and returns: Xlib then forgets it.
// SDL's own handler, replaced here, restores display modes SDL changed
// before passing the error on to that default: the program never changes
// the mode (full screen covers the desktop at its own mode). Around calls
// that may fail, SDL sets handlers of its own for the moment and then puts
// this one back.
extern "C" int on_display_error(Display*, XErrorEvent* event) {
    // Requests about the gone window made while saving fail too.
    if (g_ending.load())
        return 0;
    const DisplayError error{event->error_code, event->request_code, event->minor_code, event->resourceid};
    if (names_a_window(error) && error.resource == g_main_window.load()) {
        g_doubt_codes.store(uint32_t(error.code & 0xFF) | uint32_t(error.request & 0xFF) << 8 |
                            uint32_t(error.minor & 0xFFFF) << 16);
        g_doubted_window.store(error.resource);
        return 0;
    }
    log_harmless(error);
    return 0;
}

uint64_t window_number(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// The main window and Xlib's call that asks the server about a window
// (main thread only).
SDL_Window* g_main_sdl_window = nullptr;
using GetWindowAttributes = Status (*)(Display*, Window, XWindowAttributes*);
GetWindowAttributes g_get_window_attributes = nullptr;

// Whether the server still knows the window. A window it does not know
// fails the request: Xlib calls the error handler with BadWindow (a doubt
// again, which the end of the run leaves unread) and answers 0.
bool server_knows_window(uint64_t window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_get_window_attributes || !g_main_sdl_window || !SDL_GetWindowWMInfo(g_main_sdl_window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return true;
    XWindowAttributes attributes;
    return g_get_window_attributes(info.info.x11.display, Window(window), &attributes) != 0;
}

// The pump's check: true when a doubt was there to check.
bool check_doubt(const std::function<bool(uint64_t)>& exists) {
    const uint64_t window = g_doubted_window.exchange(0);
    if (window == 0)
        return false;
    const uint32_t codes = g_doubt_codes.load();
    const DisplayError error{int(codes & 0xFF), int(codes >> 8 & 0xFF), int(codes >> 16), window};
    const auto outcome = display_error_outcome(error, g_main_window.load(), [&] { return exists(window); });
    if (outcome == DisplayErrorOutcome::ends_run)
        save_and_end("The game's window was destroyed from outside: saving and ending.\n");
    log_harmless(error);
    return true;
}

const char* error_name(int code) {
    static constexpr std::array<const char*, 18> names{
        "",         "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",   "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor", "BadGC",      "BadIDChoice", "BadName", "BadLength", "BadImplementation"};
    return code > 0 && code < int(names.size()) ? names[code] : "an extension's error";
}

} // namespace

void set_display_lost_handler(std::function<void()> handler) {
    std::lock_guard lock(g_handler_mutex);
    display_lost_handler() = std::move(handler);
}

void watch_display_connection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
    g_owner = ::getpid();
    // SDL opened Xlib by its name: the handler goes to that same library.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return;
    using IOErrorHandler = int (*)(Display*);
    using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
    if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler")))
        set(on_display_io_error);
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")))
        set(on_display_error);
    g_get_window_attributes = reinterpret_cast<GetWindowAttributes>(dlsym(xlib, "XGetWindowAttributes"));
    dlclose(xlib); // still held by SDL
}

void set_main_display_window(SDL_Window* window) {
    g_main_sdl_window = window;
    g_main_window = window_number(window);
}

void check_main_display_window() { check_doubt(server_knows_window); }

DisplayErrorOutcome display_error_outcome(const DisplayError& error, uint64_t main_window,
                                          const std::function<bool()>& main_window_exists) {
    const bool about_main = names_a_window(error) && error.resource == main_window;
    return about_main && !main_window_exists() ? DisplayErrorOutcome::ends_run : DisplayErrorOutcome::logged;
}

std::string display_error_text(const DisplayError& error) {
    char text[160];
    std::snprintf(text, sizeof text, "The display reported %s (%d) for request %d.%d on resource 0x%llx; ignored.",
                  error_name(error.code), error.code, error.request, error.minor,
                  static_cast<unsigned long long>(error.resource));
    return text;
}

bool display_lost() { return g_display_lost.load(); }

namespace testing {
void run_display_lost_handler() { run_handler(); }
void set_main_window_id(uint64_t id) {
    g_main_sdl_window = nullptr;
    g_main_window = id;
}
int call_display_error_handler(const DisplayError& error) {
    XErrorEvent event{};
    event.error_code = static_cast<unsigned char>(error.code);
    event.request_code = static_cast<unsigned char>(error.request);
    event.minor_code = static_cast<unsigned char>(error.minor);
    event.resourceid = error.resource;
    return on_display_error(nullptr, &event);
}
bool check_main_window_with(const std::function<bool(uint64_t window)>& exists) { return check_doubt(exists); }
} // namespace testing

} // namespace platform
