// Message boxes with the Windows button ids the callers test. With a display
// an SDL message box is shown; without one (no DISPLAY or WAYLAND_DISPLAY, the
// environment variable QV_HEADLESS set, or set_headless(true)) the text goes
// to stderr and to the diagnostic sink (platform/system/diagnostic.h), and the
// default button is answered. A quit signal (SIGTERM, SIGINT, SIGHUP) closes
// a box that is up with its default answer, and one pending shows none: the
// signal is left to end the program (platform/system/quit_signals.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

namespace platform {

// Flags.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

int message_box(HWND owner, const std::string& text, const std::string& caption, uint32_t flags);

bool is_headless();
void set_headless(bool headless);

// Tests install a hook that sees every box and answers it; an empty function
// removes the hook.
using MessageBoxHook =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, uint32_t flags)>;
void set_message_box_hook(MessageBoxHook hook);

} // namespace platform
