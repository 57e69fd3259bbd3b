// Opening files and links with the desktop's default program: `xdg-open`,
// started with posix_spawnp and an argument vector (never through a shell)
// and reaped by a thread of its own.
#pragma once
#include <string>

#include "platform/types.h"

namespace platform {

// verb "open" or null. For a file "homepage.url" the file's "URL=" line is
// what gets opened. Answers 42 when the child started and 2 when it could not.
intptr_t ShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* params,
                       const wchar_t* folder, int show);

namespace shell::testing {
// Replaces "xdg-open" with another program (an empty text restores it); the
// last argument vector handed to the child is kept for checking.
void set_opener(const std::string& program);
std::string last_argument();
} // namespace shell::testing

} // namespace platform
