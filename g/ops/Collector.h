// Colour collectors: weighted samples of native pixels of one type, averaged
// into one pixel of that type. Weights are 16.16 fixed point; every channel is
// summed as its raw field value times 65536.
#pragma once
#include <cstdint>

#include "g/formats/Pel.h"

namespace tavik::g {

// Alpha: the alpha field is averaged too. Keyed: samples equal to the key (in
// the colour and alpha bits) are left out or give their weight to their
// partner, and a collector with no sample yields the key.
template <class P, bool Alpha, bool Keyed> class Collector {
public:
    explicit Collector(P key = P()) : key_(key.native()) {}

    // One sample of pixel p.
    void add(P p) {
        const uint32_t v = p.native();
        if (is_key(v))
            return;
        sum(v, 65536);
        ++count_;
    }

    // One sample of the mix of p and q, a (0 to 65535) being q's weight.
    void add_linear(P p, P q, uint32_t a) {
        const uint32_t pv = p.native(), qv = q.native();
        const bool pk = is_key(pv), qk = is_key(qv);
        if (pk && qk)
            return;
        if (pk)
            a = 65536;
        else if (qk)
            a = 0;
        sum(pv, 65536 - a);
        sum(qv, a);
        ++count_;
    }

    // One sample of the bilinear mix of the upper pair p00, p10 and the lower
    // pair p01, p11 at horizontal weight a and vertical weight b.
    void add_bilinear(P p00, P p10, P p01, P p11, uint32_t a, uint32_t b) {
        const uint32_t v00 = p00.native(), v10 = p10.native(), v01 = p01.native(),
                       v11 = p11.native();
        uint32_t e = a;
        const bool k00 = is_key(v00), k10 = is_key(v10);
        if (k00 && k10)
            b = 65536;
        else if (k00)
            e = 65536;
        else if (k10)
            e = 0;
        const bool k01 = is_key(v01), k11 = is_key(v11);
        if (k01 && k11) {
            if (b == 65536)
                return;
            b = 0;
        } else if (k01) {
            a = 65536;
        } else if (k11) {
            a = 0;
        }
        auto mix = [&](uint32_t top0, uint32_t top1, uint32_t bottom0, uint32_t bottom1) {
            const uint64_t top = uint64_t(top0) * (65536 - e) + uint64_t(top1) * e;
            const uint64_t bottom = uint64_t(bottom0) * (65536 - a) + uint64_t(bottom1) * a;
            return int64_t((top * (65536 - b) + bottom * b) >> 16);
        };
        red_ += mix(P::red(v00), P::red(v10), P::red(v01), P::red(v11));
        green_ += mix(P::green(v00), P::green(v10), P::green(v01), P::green(v11));
        blue_ += mix(P::blue(v00), P::blue(v10), P::blue(v01), P::blue(v11));
        if constexpr (Alpha)
            alpha_ += mix(P::alpha(v00), P::alpha(v10), P::alpha(v01), P::alpha(v11));
        ++count_;
    }

    // Writes the mean into the target (its unused bits kept) and empties the
    // collector. Without samples a keyed collector writes its key and a plain
    // one leaves the target as it was.
    void result(P& target) {
        if (count_ == 0) {
            if constexpr (Keyed)
                target.set_native(key_);
            return;
        }
        const int64_t n = count_;
        uint32_t v = target.native() & ~(P::color_mask | P::alpha_mask);
        v |= uint32_t((red_ / n) >> 16) << P::r_shift;
        v |= uint32_t((green_ / n) >> 16) << P::g_shift;
        v |= uint32_t((blue_ / n) >> 16) << P::b_shift;
        if constexpr (Alpha)
            v |= uint32_t((alpha_ / n) >> 16) << P::a_shift;
        target.set_native(v);
        red_ = green_ = blue_ = alpha_ = 0;
        count_ = 0;
    }

    int32_t count() const { return count_; }

private:
    bool is_key(uint32_t v) const {
        if constexpr (Keyed)
            return ((v ^ key_) & P::key_mask) == 0;
        else
            return false;
    }
    void sum(uint32_t v, uint32_t weight) {
        red_ += int64_t(P::red(v)) * weight;
        green_ += int64_t(P::green(v)) * weight;
        blue_ += int64_t(P::blue(v)) * weight;
        if constexpr (Alpha)
            alpha_ += int64_t(P::alpha(v)) * weight;
    }

    int64_t red_ = 0, green_ = 0, blue_ = 0, alpha_ = 0;
    int32_t count_ = 0;
    uint32_t key_;
};

template <class P> using RGBCollector = Collector<P, false, false>;
template <class P> using RGBACollector = Collector<P, true, false>;
template <class P> using RGBCollectorVoid = Collector<P, false, true>;
template <class P> using RGBACollectorVoid = Collector<P, true, true>;

// The collector of a pixel type: with alpha for the types that have it.
template <class P, bool Keyed> using CollectorFor = Collector<P, (P::a_bits != 0), Keyed>;

} // namespace tavik::g
