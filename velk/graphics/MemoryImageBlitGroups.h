// The untinted over-blend of rows of a memory image in groups of pixels, led
// by the source's alpha run lengths. Written once for any group width; the
// baseline source (MemoryImageBlit.cpp) and the AVX2 one
// (MemoryImageBlit_Avx2.cpp) each compile it in a namespace of their own
// (see platform/system/simd.h) and give the same bytes as the per-pixel formulas.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/system/simd.h"
#include "velk/graphics/PixelOps.h"

#ifndef QV_SIMD_ISA
#define QV_SIMD_ISA baseline
#define QV_SIMD_GROUP 4
#endif

namespace Velk::pixel {

// The two compiled copies of BlendRowsUntinted.
void BlendRowsUntintedBaseline(const uint32_t* s, const uint8_t* runs, size_t srcStride,
                               uint32_t* d, size_t dstStride, int count, int rows, bool onOpaque);
void BlendRowsUntintedAvx2(const uint32_t* s, const uint8_t* runs, size_t srcStride, uint32_t* d,
                           size_t dstStride, int count, int rows, bool onOpaque);

inline namespace QV_SIMD_ISA {
namespace simd = ::platform::simd;

// Untinted over-blend of one pixel through the tables.
inline uint32_t OverUntinted(const OverTables& t, uint32_t s, uint32_t d) {
    const uint32_t a = A(s);
    if (a == 0)
        return d;
    const uint32_t dA = A(d);
    return (uint32_t(t.outAlpha[dA][a]) << 24) | BlendUntinted(s, d, t.weight[dA][a]);
}

// Untinted over-blend of the W source words sw onto d, the bytes of the
// scalar formulas: x / 255 as (x + 1 + (x >> 8)) >> 8 (exact for x <= 65534),
// (a * 255) / oA as a truncated float quotient (exact for these operand
// sizes; a group over opaque pixels only has oA = 255 and m = a without it),
// and Mix255 on the 16-bit halves of 0x00RR00BB and 0x00AA00GG (no product or
// sum reaches 65536). A transparent source word gets m = 0 and oA = dA, which
// leaves its destination word as it was. OnOpaque gives the form of an
// opaque destination instead: opaque source words copied, the others blended
// with m = a and alpha 255, transparent ones skipped.
template <int W, bool OnOpaque>
[[gnu::always_inline]] inline void BlendGroup(const typename simd::Vec<W>::U32& sw, uint32_t* d) {
    using L = simd::Vec<W>;
    using U32 = typename simd::Vec<W>::U32;
    using U16 = typename L::Halves;
    U32 dw;
    simd::Load(dw, d);
    const U32 a = sw >> 24, dA = dw >> 24;
    U32 m, alpha;
    if (OnOpaque || !simd::AnyMask((typename L::I32)(dA != 255u))) {
        // Over opaque pixels oA is 255 and the weight is the source's alpha.
        m = a;
        alpha = U32{} + 0xFF000000u;
    } else {
        const U32 x = (U32)((U16)(255 - dA) * (U16)a);
        const U32 oA = dA + ((x + 1 + (x >> 8)) >> 8);
        // oA is 0 only where a is: divide by 1 there.
        const U32 divisor = oA - (U32)(oA == 0);
        const typename L::F32 q =
            __builtin_convertvector((typename L::I32)(a * 255), typename L::F32) /
            __builtin_convertvector((typename L::I32)divisor, typename L::F32);
        m = (U32) __builtin_convertvector(q, typename L::I32);
        alpha = oA << 24;
    }
    const U16 m16 = (U16)(m | (m << 16)), im16 = 255 - m16;
    U16 rb, ag, drb, dag;
    simd::SplitBytes<W>(sw, rb, ag);
    simd::SplitBytes<W>(dw, drb, dag);
    rb = rb * m16 + drb * im16;
    ag = ag * m16 + dag * im16;
    simd::Div255<W>(rb);
    simd::Div255<W>(ag);
    U32 out;
    simd::JoinBytes<W>(out, rb, ag);
    out = (out & 0x00FFFFFFu) | alpha;
    if constexpr (OnOpaque) {
        const U32 keep = (U32)(a == 0), copy = (U32)(a == 255);
        out = (out & ~(keep | copy)) | (dw & keep) | (sw & copy);
    }
    simd::Store(d, out);
}

// The untinted blend of a block of rows, W pixels at a time, led by the
// source's alpha run lengths: transparent runs are skipped, opaque runs of at
// least W are copied (whatever the destination, the blend gives an opaque
// word itself), everything else takes the full blend. A row's last pixels
// short of W go in half a group and one by one (a group reaching back over
// pixels just stored would wait for those stores; copies may, as they read
// the source only).
template <int W, bool OnOpaque>
[[gnu::always_inline]] inline void BlendRowGroups(const uint32_t* s, const uint8_t* runs,
                                                  size_t srcStride, uint32_t* d, size_t dstStride,
                                                  int count, int rows) {
    using U32 = typename simd::Vec<W>::U32;
    const OverTables& t = Over();
    for (int j = 0; j < rows; ++j, s += srcStride, runs += srcStride, d += dstStride) {
        int k = 0;
        while (k + W <= count) {
            const uint32_t a = s[k] >> 24;
            const int n = runs[k];
            if (a == 0) {
                k += n;
            } else if (a == 255 && n >= W) {
                // An opaque source word has m = 255 and oA = 255 over any
                // destination: the blend gives the word itself.
                const int end = std::min(k + n, count);
                U32 sw;
                do {
                    simd::Load(sw, s + k);
                    simd::Store(d + k, sw);
                    k += W;
                } while (k + W <= end);
                if (k < end) {
                    simd::Load(sw, s + end - W);
                    simd::Store(d + end - W, sw);
                    k = end;
                }
            } else {
                U32 sw;
                simd::Load(sw, s + k);
                BlendGroup<W, OnOpaque>(sw, d + k);
                k += W;
            }
        }
        const int left = count - k;
        if (left <= 0 || (s[k] >> 24 == 0 && runs[k] >= left))
            continue;
        if constexpr (W > 4) {
            if (k + W / 2 <= count) {
                typename simd::Vec<W / 2>::U32 sw;
                simd::Load(sw, s + k);
                BlendGroup<W / 2, OnOpaque>(sw, d + k);
                k += W / 2;
            }
        }
        for (; k < count; ++k) {
            const uint32_t a = s[k] >> 24;
            if (!OnOpaque)
                d[k] = OverUntinted(t, s[k], d[k]);
            else if (a != 0)
                d[k] = a == 255 ? s[k] : 0xFF000000u | BlendUntinted(s[k], d[k], a);
        }
    }
}

template <int W>
void BlendRowsUntintedIn(const uint32_t* s, const uint8_t* runs, size_t srcStride, uint32_t* d,
                         size_t dstStride, int count, int rows, bool onOpaque) {
    if (onOpaque)
        BlendRowGroups<W, true>(s, runs, srcStride, d, dstStride, count, rows);
    else
        BlendRowGroups<W, false>(s, runs, srcStride, d, dstStride, count, rows);
}

} // namespace QV_SIMD_ISA
} // namespace Velk::pixel
