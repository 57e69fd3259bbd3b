#include "platform/window/msgbox.h"

#include <dlfcn.h>
#include <SDL2/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/system/diagnostic.h"
#include "platform/system/quit_signals.h"

namespace platform {
namespace {

// Set while this thread waits for SDL's box.
thread_local bool t_showing_box = false;

} // namespace
} // namespace platform

// SDL shows its box from a child process it forks (the box's connection and
// locale stay out of the program) and waits for that child with waitpid,
// again after each signal: a quit signal would leave the program waiting for
// the player's click. While a box is up on this thread, its wait looks for a
// quit signal between short waits and ends the box's process on one; SDL
// then answers that the box failed, and the box takes its default answer.
// Every other wait of the program goes straight on to the system's.
extern "C" __attribute__((visibility("default"))) pid_t waitpid(pid_t pid, int* status, int options) {
    using WaitPid = pid_t (*)(pid_t, int*, int);
    static const auto next = reinterpret_cast<WaitPid>(::dlsym(RTLD_NEXT, "waitpid"));
    if (!platform::t_showing_box || pid <= 0 || (options & WNOHANG))
        return next(pid, status, options);
    for (;;) {
        const pid_t ended = next(pid, status, options | WNOHANG);
        if (ended != 0)
            return ended;
        if (platform::quit_requested()) {
            ::kill(pid, SIGKILL);
            return next(pid, status, options);
        }
        ::usleep(20 * 1000);
    }
}

namespace platform {
namespace {

std::atomic<int> g_headless{-1}; // -1: decide from the environment
std::mutex g_hook_lock;
MessageBoxHook g_hook;

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

struct Button {
    int id;
    const char* label;
};

std::vector<Button> buttons_of(uint32_t flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    case MB_CANCELTRYCONTINUE:
        return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
    default: return {{IDOK, "OK"}};
    }
}

std::size_t default_index(uint32_t flags, std::size_t count) {
    std::size_t index = (flags & MB_DEFMASK) >> 8;
    return index < count ? index : 0;
}

} // namespace

bool is_headless() {
    const int h = g_headless.load();
    if (h >= 0)
        return h != 0;
    if (env_set("QV_HEADLESS"))
        return true;
    return !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY");
}

void set_headless(bool headless) { g_headless = headless ? 1 : 0; }

void set_message_box_hook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_hook_lock);
    g_hook = std::move(hook);
}

int message_box(HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_lock);
        hook = g_hook;
    }
    if (hook)
        return hook(owner, text, caption, flags);

    const auto buttons = buttons_of(flags);
    const std::size_t def = default_index(flags, buttons.size());
    // The player still finds the text of a box that is not shown on stderr
    // and in the log.
    const auto answer_unshown = [&](const std::string& why) {
        const std::string report = "message box \"" + caption + "\": " + text + " (" + why + "answered " +
                                   buttons[def].label + ")";
        std::fprintf(stderr, "%s\n", report.c_str());
        std::fflush(stderr);
        report_diagnostic(report, DiagnosticLevel::warning);
        return buttons[def].id;
    };
    if (is_headless())
        return answer_unshown("");
    // A quit signal closes the box whoever shows it, and when: a start that
    // a quit signal ends waits for the box; the program ending shows none.
    install_quit_signals();
    QuitDeferral deferral;
    if (quit_requested())
        return answer_unshown("not shown: the program is ending; ");

    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = buttons[i].id;
        b.text = buttons[i].label;
        if (i == def)
            b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].id == IDCANCEL)
            b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(b);
    }
    SDL_MessageBoxData box{};
    const uint32_t icon = flags & MB_ICONMASK;
    box.flags = icon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                             : SDL_MESSAGEBOX_INFORMATION;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int answer = 0;
    t_showing_box = true;
    const int shown = SDL_ShowMessageBox(&box, &answer);
    t_showing_box = false;
    if (shown == 0 && answer >= 0)
        return answer;
    if (quit_requested())
        return answer_unshown("closed: the program is ending; ");
    // No way to show it (no fonts for the box, say).
    if (shown != 0)
        return answer_unshown(std::string("not shown: ") + SDL_GetError() + "; ");
    return buttons[def].id;
}

} // namespace platform
