#include "platform/window/msgbox.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/system/diagnostic.h"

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
    if (is_headless()) {
        const std::string report = "message box \"" + caption + "\": " + text +
                                   " (answered " + buttons[def].label + ")";
        std::fprintf(stderr, "%s\n", report.c_str());
        std::fflush(stderr);
        report_diagnostic(report);
        return buttons[def].id;
    }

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
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        // No way to show it (no fonts for the box, say): the player still
        // finds the text on stderr and in the log.
        const std::string report = "message box \"" + caption + "\": " + text + " (not shown: " +
                                   SDL_GetError() + "; answered " + buttons[def].label + ")";
        std::fprintf(stderr, "%s\n", report.c_str());
        std::fflush(stderr);
        report_diagnostic(report);
        return buttons[def].id;
    }
    return answer < 0 ? buttons[def].id : answer;
}

} // namespace platform
