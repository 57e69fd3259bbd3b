// The one processor-feature check and the switch every drawing dispatch obeys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/system/simd.h"

using platform::simd::Isa;

namespace {

int Baseline() {
    return 4;
}
int Wide() {
    return 8;
}

} // namespace

TEST(SimdDispatch, FollowsTheEnvironmentAndSetIsa) {
    // An unset variable and any value other than "baseline" both leave the processor's own set
    // active. This is read before the first SetIsa, which would override that choice.
    const char* v = std::getenv("QV_SIMD");
    const bool baseline = v && std::strcmp(v, "baseline") == 0;
    const Isa processor = platform::simd::ProcessorIsa();
    EXPECT_EQ(platform::simd::ActiveIsa(), baseline ? Isa::Baseline : processor);

    // SetIsa hands back the set that was active; the last line puts it back so that later tests in
    // the process dispatch as before.
    const Isa before = platform::simd::SetIsa(Isa::Baseline);
    EXPECT_EQ(platform::simd::Pick(&Baseline, &Wide)(), 4);
    // Never above what the processor runs.
    platform::simd::SetIsa(Isa::Avx2);
    EXPECT_EQ(platform::simd::ActiveIsa(), processor);
    EXPECT_EQ(platform::simd::Pick(&Baseline, &Wide)(), processor == Isa::Avx2 ? 8 : 4);
    platform::simd::SetIsa(before);
}

TEST(SimdLanes, ProductsRoundedOver255) {
    using U32 = platform::simd::Vec<4>::U32;
    // The lanes mix factors of 255, which keep a byte, 0, which clears it, and 0x80 by 0x80: 16384
    // + 127 = 16511, and 16511 / 255 gives 64.
    const uint32_t x[4] = {0xFF00FF80u, 0x01020304u, 0xFFFFFFFFu, 0x80808080u};
    const uint32_t y[4] = {0xFFFFFF80u, 0xFFFFFFFFu, 0x00000000u, 0x80808080u};
    U32 vx, vy;
    platform::simd::Load(vx, x);
    platform::simd::Load(vy, y);
    U32 product;
    platform::simd::MulDiv255<4>(product, vx, vy);
    uint32_t out[4];
    platform::simd::Store(out, product);
    for (int i = 0; i < 4; ++i) {
        for (int sh = 0; sh < 32; sh += 8) {
            const uint32_t p = ((x[i] >> sh) & 255) * ((y[i] >> sh) & 255);
            // Adding 127 before the whole division rounds to nearest; 255 is odd, so no product
            // falls exactly halfway.
            EXPECT_EQ((out[i] >> sh) & 255, (p + 127) / 255) << i << " " << sh;
        }
    }
}
