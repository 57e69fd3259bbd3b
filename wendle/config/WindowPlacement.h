// Where the main window sits on the desktop: its last windowed position is
// kept in the company's shared registry tree, under
// "Software\Tavishkorn\CommonParam\AppPos\3x4" (or "\widescreen" when the
// application's size is not 4:3), as the key's default value "<left>; <top>".
// The value is shared by every product of the company and names none.
//
// A position far outside the desktop (left 5000 or more, top 2500 or more, or
// a window that would lie wholly left of or above it) is neither saved nor
// restored, and a value that does not read as two integers leaves the window
// where it is.
#pragma once
#include <string>

#include "platform/types.h"

namespace tavik::wendle {

// The key under HKEY_CURRENT_USER for the running application's size.
std::string window_position_key();
void save_window_position(HWND window);
void restore_window_position(HWND window);
// Fits the main window into the desktop's work area and centres it there.
void center_window();
void center_window(HWND window);

// Reads a kept position: an integer, one separator character, an integer
// (blanks before each integer allowed). False for any other text, and for a
// number beyond the int range.
bool parse_window_position(const std::string& text, int* x, int* y);

} // namespace tavik::wendle
