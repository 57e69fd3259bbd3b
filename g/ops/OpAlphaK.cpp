// The constant-alpha family: the source blended into the destination with
// one alpha for every pixel.
#include <algorithm>

#include "g/ops/OpKernels.h"

namespace tavik::g {

using namespace kernel;

namespace {

struct AlphaKRules {
    template <class S> static constexpr FastOp fast_op = FastOp::alpha_k;
    static uint32_t fast_alpha(const BOpAlphaK& op) { return std::min<uint32_t>(op.alpha, 255); }
    template <class D, class S> struct Rule {
        uint32_t a;
        explicit Rule(const BOpAlphaK& op) : a(std::min<uint32_t>(op.alpha, 255)) {}

        void operator()(uint8_t* d, uint32_t s) const {
            const uint32_t a = this->a;
            if constexpr (std::is_same_v<D, S> && (std::is_same_v<D, Rgbx8888> ||
                                                   std::is_same_v<D, Rgb565>)) {
                // The colour fields blended at every alpha, 0 and 255 too
                // (which give the destination and the source), with no branch
                // in the loop: the fourth byte of Rgbx8888 is never touched.
                store_pel<D::size>(
                    d, blend_fields<D, S>(load_pel<D::size>(d), s, [a](uint32_t dv, uint32_t c) {
                        return mix255(dv, c, a);
                    }));
            } else {
                if (a == 0)
                    return;
                // 255 assigns.
                if (a == 255) {
                    assign_pel<D, S>(d, s);
                    return;
                }
                store_pel<D::size>(
                    d, blend_fields<D, S>(load_pel<D::size>(d), s, [a](uint32_t dv, uint32_t c) {
                        return mix255(dv, c, a);
                    }));
            }
        }
    };
    // Palette entries come in the destination type and blend as such.
    template <class D> using PaletteRule = Rule<D, D>;
};

} // namespace

template <class Dst> void BOpAlphaK::apply_pel() {
    run_binary<BOpAlphaK, AlphaKRules, Dst>(*this);
}
template class ByPel<BOpAlphaK, BOp>;

} // namespace tavik::g
