#include "platform/window/session_end.h"

#include <dlfcn.h>
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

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

// Xlib calls this when its connection fails and ends the process if it
// returns, so it never returns: what the program would save at its exit is
// saved, and the program ends without running static destructors (threads
// may still wait on static objects).
extern "C" int on_display_io_error(void*) {
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        g_display_lost = true;
        std::fputs("The connection to the display was lost: saving and ending.\n", stderr);
        run_handler();
    }
    std::fflush(nullptr);
    _exit(1);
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
    using IOErrorHandler = int (*)(void*);
    using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
    auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set)
        set(on_display_io_error);
    dlclose(xlib); // still held by SDL
}

bool display_lost() { return g_display_lost.load(); }

namespace testing {
void run_display_lost_handler() { run_handler(); }
} // namespace testing

} // namespace platform
