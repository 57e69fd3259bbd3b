// The assign family (copy with conversion) and the draw family (per-pixel
// alpha over the destination; sources without alpha are assigned).
#include "g/ops/OpKernels.h"

namespace tavik::g {

using namespace kernel;

namespace {

struct AssignRules {
    template <class S> static constexpr FastOp fast_op = FastOp::assign;
    static uint32_t fast_alpha(const BOp&) { return 0; }
    template <class D, class S> struct Rule {
        explicit Rule(const BOp&) {}
        void operator()(uint8_t* d, uint32_t s) const { assign_pel<D, S>(d, s); }
        // Unkeyed rows of the pairs that have a row form.
        void row(uint8_t* d, const uint8_t* s, int32_t n) const requires has_assign_row<D, S> {
            assign_row<D, S>(d, s, n);
        }
    };
    // A palette entry, already in the destination type, is written whole.
    template <class D> struct PaletteRule {
        explicit PaletteRule(const BOp&) {}
        void operator()(uint8_t* d, uint32_t s) const { store_pel<D::size>(d, s); }
    };
};

// Blend of one pixel with the source alpha widened to 8 bits: 0 leaves the
// destination, 255 assigns, anything between mixes each colour field as
// round((c * a + d * (255 - a)) / 255), keeping the destination's alpha and
// unused bits.
template <class D, class S> inline void blend_pel(uint8_t* d, uint32_t s) {
    const uint32_t a = convert_channel<S::a_bits, 8>(S::alpha(s));
    if (a == 0)
        return;
    if (a == 255) {
        assign_pel<D, S>(d, s);
        return;
    }
    store_pel<D::size>(d, blend_fields<D, S>(load_pel<D::size>(d), s, [a](uint32_t dv, uint32_t c) {
                           return mix255(dv, c, a);
                       }));
}

struct DrawRules {
    // Sources without alpha are assigned.
    template <class S>
    static constexpr FastOp fast_op = S::a_bits == 0 ? FastOp::assign : FastOp::draw;
    static uint32_t fast_alpha(const BOp&) { return 0; }
    template <class D, class S> struct Rule {
        explicit Rule(const BOp&) {}
        void operator()(uint8_t* d, uint32_t s) const {
            if constexpr (S::a_bits == 0)
                assign_pel<D, S>(d, s);
            else
                blend_pel<D, S>(d, s);
        }
    };
    template <class D> using PaletteRule = AssignRules::PaletteRule<D>;
};

} // namespace

void copy_indices(BOp& op) {
    if (!op.src || op.src->format().id() != pel_index8)
        return;
    copy_pels_keyed_or_not<1>(op, IndexSource{}, [](uint8_t* d, uint32_t s) { *d = uint8_t(s); });
}

template <class Dst> void OpAssignStd::apply_pel() {
    run_binary<OpAssignStd, AssignRules, Dst>(*this);
}
template class ByPel<OpAssignStd, BOp>;

template <class Dst> void OpDrawStd::apply_pel() {
    run_binary<OpDrawStd, DrawRules, Dst>(*this);
}
template class ByPel<OpDrawStd, BOp>;

} // namespace tavik::g
