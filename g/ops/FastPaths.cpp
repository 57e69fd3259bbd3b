// The baseline table of fast paths and the lookup shared by every copying
// kernel.
#include "g/ops/FastPathKernels.h"

#include <atomic>

#include "platform/system/simd.h"

namespace tavik::g::kernel {

namespace {
std::atomic<bool> g_general{false};
} // namespace

std::span<const FastPath> fast_paths_baseline() {
    return fast_path_table();
}

FastRow find_fast_path(FastOp op, int dst, int src, bool keyed) {
    if (g_general.load(std::memory_order_relaxed))
        return nullptr;
    for (const FastPath& p : platform::simd::Pick(&fast_paths_baseline, &fast_paths_avx2)())
        if (p.op == op && p.dst == dst && p.src == src && p.keyed == keyed)
            return p.row;
    return nullptr;
}

bool force_general_path(bool on) {
    return g_general.exchange(on, std::memory_order_relaxed);
}

} // namespace tavik::g::kernel
