#include "platform/window/session_end.h"

#include <dlfcn.h>
#include <SDL.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system/diagnostic.h"

// Last: SDL's window-system header brings Xlib's types and macros.
#include <SDL_syswm.h>

namespace platform {
namespace {

std::atomic<int> g_quit_signal{0};
std::atomic<bool> g_installed{false};
std::atomic<bool> g_display_lost{false};

std::mutex g_handler_mutex;
std::function<void()>& display_lost_handler() {
    // Never destroyed: the handler may run while static objects go away.
    static auto* handler = new std::function<void()>;
    return *handler;
}

extern "C" void on_quit_signal(int signo) { g_quit_signal.store(signo); }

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
// save once: a second failure during it ends the program at once.
std::atomic<bool> g_ending{false};
[[noreturn]] void save_and_end(const char* why) {
    if (!g_ending.exchange(true)) {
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

// The window-system numbers of the program's windows (0: a free slot). Read
// from inside Xlib's error callback, so free of locks.
std::array<std::atomic<uint64_t>, 16> g_windows{};

bool is_program_window(uint64_t id) {
    if (id == 0)
        return false;
    for (const auto& slot : g_windows)
        if (slot.load() == id)
            return true;
    return false;
}

// Harmless errors logged before the rest go unlogged: a client that keeps
// failing must not fill the log.
constexpr int kLoggedErrors = 20;
std::atomic<int> g_logged_errors{0};

// Xlib calls this for each error the server reports. The default one prints
// the error and ends the process (exit, with static destructors) whatever it
// was. This one ends the run only when one of the program's windows is gone,
// and returns for any other error, which Xlib then forgets. SDL's own
// handler, replaced here, restores display modes SDL changed before passing
// the error on to that default: the program never changes the mode (full
// screen covers the desktop at its own mode). Around calls that may fail,
// SDL sets handlers of its own for the moment and then puts this one back.
extern "C" int on_display_error(Display*, XErrorEvent* event) {
    // Requests about the gone window made while saving fail too.
    if (g_ending.load())
        return 0;
    const DisplayError error{event->error_code, event->request_code, event->minor_code, event->resourceid};
    if (display_error_outcome(error) == DisplayErrorOutcome::ends_run)
        save_and_end("A window of the program was destroyed from outside: saving and ending.\n");
    const int logged = g_logged_errors.fetch_add(1);
    if (logged < kLoggedErrors)
        report_diagnostic(display_error_text(error) +
                              (logged + 1 == kLoggedErrors ? " Further errors of the display are not logged." : ""),
                          DiagnosticLevel::warning);
    return 0;
}

uint64_t window_number(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

void note_number(uint64_t id) {
    if (id == 0 || is_program_window(id))
        return;
    for (auto& slot : g_windows) {
        uint64_t free = 0;
        if (slot.compare_exchange_strong(free, id))
            return;
    }
}

void forget_number(uint64_t id) {
    if (id == 0)
        return;
    for (auto& slot : g_windows) {
        uint64_t expected = id;
        slot.compare_exchange_strong(expected, 0);
    }
}

const char* error_name(int code) {
    static constexpr std::array<const char*, 18> names{
        "",         "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",   "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor", "BadGC",      "BadIDChoice", "BadName", "BadLength", "BadImplementation"};
    return code > 0 && code < int(names.size()) ? names[code] : "an extension's error";
}

} // namespace

void install_quit_signals() {
    if (g_installed.exchange(true))
        return;
    // SDL keeps handlers it finds in place; the hint makes sure it adds none.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signo, &action, nullptr);
}

int take_quit_signal() { return g_quit_signal.exchange(0); }

void set_display_lost_handler(std::function<void()> handler) {
    std::lock_guard lock(g_handler_mutex);
    display_lost_handler() = std::move(handler);
}

void watch_display_connection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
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
    dlclose(xlib); // still held by SDL
}

void note_display_window(SDL_Window* window) { note_number(window_number(window)); }

void forget_display_window(SDL_Window* window) { forget_number(window_number(window)); }

DisplayErrorOutcome display_error_outcome(const DisplayError& error) {
    const bool gone = error.code == BadWindow || error.code == BadDrawable;
    return gone && is_program_window(error.resource) ? DisplayErrorOutcome::ends_run : DisplayErrorOutcome::logged;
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
void note_window_id(uint64_t id) { note_number(id); }
void forget_window_id(uint64_t id) { forget_number(id); }
int call_display_error_handler(const DisplayError& error) {
    XErrorEvent event{};
    event.error_code = static_cast<unsigned char>(error.code);
    event.request_code = static_cast<unsigned char>(error.request);
    event.minor_code = static_cast<unsigned char>(error.minor);
    event.resourceid = error.resource;
    return on_display_error(nullptr, &event);
}
} // namespace testing

} // namespace platform
