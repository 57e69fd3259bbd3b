/*
 * Steps a separate seed for each thread, so draws on one thread never shift another's sequence.
 */
#include "platform/system/random.h"

namespace platform {
namespace {
thread_local uint32_t t_seed = 1;
}

int rand() {
    t_seed = t_seed * 214013u + 2531011u;
    // From seed 1, the first step gives 2745024 and this returns 41.
    return static_cast<int>((t_seed >> 16) & 0x7fff);
}

void srand(uint32_t seed) { t_seed = seed; }

uint32_t rand_state() { return t_seed; }

void set_rand_state(uint32_t state) { t_seed = state; }

} // namespace platform
