// Waiting for another thread or process to get somewhere: the condition is
// polled until it holds, or until an outer limit runs out that only a hang
// reaches (a loaded machine may take many seconds for what takes
// milliseconds on a quiet one). A test never sleeps a fixed time instead.
#pragma once
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace qv_test {

// Long enough for any loaded machine, short enough that a hang still ends
// the test before CTest's own limit.
inline constexpr std::chrono::milliseconds kHangLimit = std::chrono::seconds(120);

// True once `reached()` holds; false when the limit ran out first.
template <class Reached>
bool wait_until(Reached reached, std::chrono::milliseconds limit = kHangLimit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!reached()) {
        if (std::chrono::steady_clock::now() > give_up)
            return reached();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The calling thread's id in the system, for `thread_sleeps`.
inline pid_t current_thread_id() {
    return pid_t(::syscall(SYS_gettid));
}

// True while thread `tid` of this process is blocked (on a join, a lock, a
// condition or the disk) rather than running or ready to run.
inline bool thread_sleeps(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state follows the name, which is in parentheses and may hold any.
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size())
        return false;
    return stat[paren + 2] == 'S' || stat[paren + 2] == 'D';
}

// Waits until thread `tid` blocks: lets another thread release what `tid`
// waits for only once it waits. A thread that blocks on something else
// first is released early, which only makes the wait shorter.
inline bool wait_until_sleeping(pid_t tid, std::chrono::milliseconds limit = kHangLimit) {
    return wait_until([tid] { return thread_sleeps(tid); }, limit);
}

} // namespace qv_test
