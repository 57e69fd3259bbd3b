// The least of the window services that the core runtime asks for: the active
// window and its popup (owners of message boxes), and the thread's quit
// message. The application shell completes these with its real windows and
// message pump.
#pragma once
#include "platform/types.h"

namespace platform {

HWND active_window();
HWND last_active_popup(HWND window);

// PostQuitMessage: leaves a quit message with the exit code in the calling
// thread's queue.
void post_quit_message(int exit_code);
// PeekMessage(WM_QUIT, PM_REMOVE): takes a waiting quit message out of the
// calling thread's queue; true with its exit code when there was one.
bool take_quit_message(int* exit_code);

} // namespace platform
