// System and monochrome cursors over SDL's cursors, and the pointer's display
// counter. Without a display every call does nothing and answers null (the
// counter still counts).
#pragma once
#include <cstdint>

#include "platform/types.h"

inline constexpr intptr_t IDC_ARROW = 32512;
inline constexpr intptr_t IDC_IBEAM = 32513;
inline constexpr intptr_t IDC_WAIT = 32514;
inline constexpr intptr_t IDC_SIZENWSE = 32642;
inline constexpr intptr_t IDC_SIZENESW = 32643;
inline constexpr intptr_t IDC_SIZEWE = 32644;
inline constexpr intptr_t IDC_SIZENS = 32645;
inline constexpr intptr_t IDC_SIZEALL = 32646;
inline constexpr intptr_t IDC_NO = 32648;

namespace platform {

// A system cursor by id (instance null); null for another id.
HCURSOR LoadCursorW(HINSTANCE instance, intptr_t id);
// A 32 x 32 cursor from AND and XOR masks (one bit a pixel, rows of 4 bytes,
// most significant bit first): 1/0 transparent, 0/0 black, 0/1 white, 1/1
// inverted.
HCURSOR CreateCursor(HINSTANCE instance, int hot_x, int hot_y, int width, int height,
                     const void* and_mask, const void* xor_mask);
BOOL DestroyCursor(HCURSOR cursor);
// Shows the cursor; null shows no pointer image and leaves the counter alone.
// Answers the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Moves the display counter by one (starting at 0) and answers its new value;
// the pointer is visible while the counter is >= 0.
int ShowCursor(BOOL show);

} // namespace platform
