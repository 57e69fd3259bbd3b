#include "platform/system/quit_signals.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace platform {
namespace {

std::atomic<int> g_quit_signal{0};
// Set by the first quit signal and kept when the pump takes it: the program
// is ending, and no box may hold it any more.
std::atomic<bool> g_quit_requested{false};
std::atomic<bool> g_installed{false};
std::atomic<bool> g_loop_takes_signals{false};

// Open quit deferrals, or below zero once the start is being ended (a
// deferral opened then never begins its work).
constexpr int kStartEnding = INT_MIN / 2;
std::atomic<int> g_deferrals{0};

// Ends the start with the status a quit signal gives in the main loop (0),
// from inside the signal's handler or out of it: only calls that are safe in
// a signal handler. What the start has read is thrown away; a write that
// must not be cut short holds a QuitDeferral, and a safe write cut short
// leaves its target whole and a temporary file its next write writes over.
std::atomic<int> g_start_end_status{0};
[[noreturn]] void end_start() {
    static constexpr char text[] = "A quit signal came before the game had started: ending.\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    _exit(g_start_end_status.load());
}

// Ends the start when no loop takes the signal and nothing defers it; the
// exchange makes one caller the one that ends it.
void end_start_if_free(int signo) {
    if (signo == 0 || g_loop_takes_signals.load())
        return;
    int none = 0;
    if (g_deferrals.compare_exchange_strong(none, kStartEnding))
        end_start();
}

extern "C" void on_quit_signal(int signo) {
    g_quit_requested.store(true);
    g_quit_signal.store(signo);
    end_start_if_free(signo);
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

int pending_quit_signal() { return g_quit_signal.load(); }

bool quit_requested() { return g_quit_requested.load(); }

void loop_takes_quit_signals() { g_loop_takes_signals = true; }

void quit_ends_start_with(int status) { g_start_end_status = status; }

QuitDeferral::QuitDeferral() {
    // The start is being ended on another thread: this work never begins.
    if (g_deferrals.fetch_add(1) < 0)
        for (;;)
            ::pause();
}

QuitDeferral::~QuitDeferral() {
    if (g_deferrals.fetch_sub(1) == 1)
        end_start_if_free(g_quit_signal.load());
}

namespace testing {
void forget_quit_signals() {
    g_quit_signal = 0;
    g_quit_requested = false;
    g_start_end_status = 0;
}
} // namespace testing

} // namespace platform
