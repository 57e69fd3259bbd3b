/*
 * Answers 1 to each caret call, so callers that test for success carry on.
 */
#include "platform/window/caret.h"

namespace platform {

BOOL CreateCaret(HWND, void*, int, int) { return 1; }
BOOL ShowCaret(HWND) { return 1; }
BOOL SetCaretPos(int, int) { return 1; }
BOOL HideCaret(HWND) { return 1; }
BOOL DestroyCaret() { return 1; }

} // namespace platform
