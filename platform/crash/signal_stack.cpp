#include "platform/crash/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

namespace platform {
namespace {

// The stack this module gave the thread, and the one it replaced (put back
// at the end, so that a sanitizer frees its own).
struct ThreadSignalStack {
    void* memory = nullptr;
    std::size_t size = 0;
    stack_t previous{};
    ~ThreadSignalStack() {
        if (!memory)
            return;
        if (::sigaltstack(&previous, nullptr) != 0) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
        ::munmap(memory, size);
    }
};

thread_local ThreadSignalStack t_stack;

} // namespace

bool use_signal_stack(std::size_t bytes) {
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= bytes)
        return true;
    if (t_stack.memory)
        return false; // ours, yet smaller: the thread keeps it
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t st{};
    st.ss_sp = memory;
    st.ss_size = bytes;
    st.ss_flags = 0;
    stack_t previous{};
    if (::sigaltstack(&st, &previous) != 0) {
        ::munmap(memory, bytes);
        return false;
    }
    if (previous.ss_flags & SS_ONSTACK)
        previous.ss_flags = 0;
    t_stack.memory = memory;
    t_stack.size = bytes;
    t_stack.previous = previous;
    return true;
}

} // namespace platform
