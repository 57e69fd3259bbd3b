// The single-instance mutex: a lock file "<runtime dir>/<name>.lock" taken
// with flock, so a lock left by a killed process never blocks a start. The
// holder also binds the datagram socket "<runtime dir>/<name>.sock" (mode
// 0600); a process refused the mutex sends its registered broadcast there
// (u32 name length, the UTF-8 message name, u64 wParam, i64 lParam, all
// little-endian) from an address of its own, and the holder's PeekMessageW
// posts it to its windows and answers with one byte.
// The runtime dir is $XDG_RUNTIME_DIR, else /tmp with the user id added to
// the file names.
#pragma once
#include <string>

#include "platform/types.h"

inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;

namespace platform {

// Answers a handle (null on failure); GetLastError answers
// ERROR_ALREADY_EXISTS when another process holds the lock.
HANDLE CreateMutexW(void* attributes, BOOL initial_owner, const wchar_t* name);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
// ExitProcess: std::exit.
[[noreturn]] void ExitProcess(UINT code);

// After a broadcast of a registered message from a process refused the
// mutex: whether the holder answered within the time, which it does as its
// message loop reads the broadcast. False when nothing was sent.
bool earlier_instance_answered(int timeout_ms);

// The path a file of this name gets in the runtime folder.
std::string runtime_file(const std::string& name, const std::string& suffix);

} // namespace platform
