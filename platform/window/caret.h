// The system caret that a pen input panel follows. No input panel exists
// here: every call is accepted and does nothing.
#pragma once
#include "platform/types.h"

namespace platform {

BOOL CreateCaret(HWND window, void* bitmap, int width, int height);
BOOL ShowCaret(HWND window);
BOOL SetCaretPos(int x, int y);
BOOL HideCaret(HWND window);
BOOL DestroyCaret();

} // namespace platform
