// The game's random generator. It reproduces the C library the game was made
// with so that recorded sessions play back identically: RAND_MAX is 32767,
// each call sets seed = seed * 214013 + 2531011 (32-bit) and returns
// (seed >> 16) & 0x7fff. The state is per thread and starts at 1.
// Game code calls these, never the C library's own rand().
#pragma once
#include <cstdint>

namespace platform {

inline constexpr int kRandMax = 32767;

int rand();
void srand(uint32_t seed);
// The calling thread's state, to set it aside and put it back.
uint32_t rand_state();
void set_rand_state(uint32_t state);

} // namespace platform
