// The fast paths of the copying kernels: one table per instruction set
// (FastPaths.cpp for the baseline, FastPaths_Avx2.cpp for AVX2, the text of
// both in FastPathKernels.h), keyed by operation, destination format, source
// format and whether the source has a colour key. A fast path does the
// leading pixels of a row in vector groups and says how many it did; the
// general pixel rule of the operation does the rest, and every fast path
// gives exactly the bytes the general rule gives. Rows that share bytes (an
// image copied onto itself) never take a fast path.
#pragma once
#include <cstdint>
#include <span>

namespace tavik::g::kernel {

enum class FastOp : uint8_t { assign, draw, alpha_k };

// What a row needs besides its pixels: the source's colour key (when the
// path is keyed) and the constant alpha (0 to 255) of the alpha_k family.
struct FastArgs {
    uint32_t key = 0;
    uint32_t alpha = 0;
};

// Does the leading pixels of a row of n (destination d, source s) and
// returns how many it did.
using FastRow = int32_t (*)(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args);

struct FastPath {
    FastOp op;
    int dst, src; // format ids
    bool keyed;
    FastRow row;
};

std::span<const FastPath> fast_paths_baseline();
std::span<const FastPath> fast_paths_avx2();

// The fast path of the active instruction set's table for the operation and
// formats, or null: none there, or the general path forced.
FastRow find_fast_path(FastOp op, int dst, int src, bool keyed);

// Makes every kernel take the general path (tests compare the two); returns
// the setting before.
bool force_general_path(bool on);

} // namespace tavik::g::kernel
