// An alternate signal stack for the calling thread, so that a fault caused by
// running out of the thread's own stack can still be handled. Each thread
// needs its own; the first call of every thread the program starts makes it.
// The stack is given back when the thread ends, and a stack of at least the
// asked size that the thread already has (its own or a sanitizer's) is kept.
#pragma once
#include <cstddef>

namespace platform {

inline constexpr std::size_t kCrashSignalStackSize = 256 * 1024;

// False when no stack could be set up (the thread then has none, or the one
// it had).
bool use_signal_stack(std::size_t bytes = kCrashSignalStackSize);

} // namespace platform
