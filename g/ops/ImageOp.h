// Software operations on images. An operation is made by the image context,
// given its rectangles and images, and run by the destination image's
// dispatch, which calls the operation's entry for the destination's pixel
// format. A copying operation then builds a second-level object for that
// destination type and lets the source image's format pick the kernel for the
// exact pair, so no pixel loop tests a format.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "g/formats/Pel.h"
#include "g/Image.h"

namespace tavik::g {

// Throws tavik::Exception("NOT IMPLEMENTED"): the operation has no kernel for
// the format.
[[noreturn]] void raise_not_implemented();

class Op {
public:
    Op() = default;
    Op(const Op&) = default;
    Op& operator=(const Op&) = default;
    virtual ~Op();

    // Destination rectangle; none means the whole image until the dispatch
    // sets it.
    std::optional<Rect> dst_rect;
    Image* dst = nullptr;

    // Entries by the dispatching image's format: a format with a palette,
    // then format ids 12, 9, 10, 11, 7, 8, 5, 6, 4, 1, 3, 2. Here they do
    // nothing.
    virtual void apply_raw() {}
    virtual void apply_format12() {}
    virtual void apply_palette8() {}
    virtual void apply_format10() {}
    virtual void apply_format11() {}
    virtual void apply_rgbx4444() {}
    virtual void apply_rgba4444() {}
    virtual void apply_rgbx5551() {}
    virtual void apply_rgba5551() {}
    virtual void apply_rgb565() {}
    virtual void apply_rgb888() {}
    virtual void apply_rgba8888() {}
    virtual void apply_rgbx8888() {}

    // Called by the dispatch when it moved the destination rectangle's left
    // and top edges by dx, dy; a copying operation moves its source with it.
    virtual void moved(int32_t dx, int32_t dy);
};

// An operation with a source image and rectangle.
class BOp : public Op {
public:
    Image* src = nullptr;
    Rect src_rect;

    void moved(int32_t dx, int32_t dy) override;
};

// An operation on the destination alone.
class UOp : public Op {};

// Routes the eight pixel-type entries of Base to Self::apply_pel<P>().
template <class Self, class Base> class ByPel : public Base {
public:
    ByPel() = default;
    explicit ByPel(const Base& base) : Base(base) {}

    void apply_rgb888() override;
    void apply_rgbx8888() override;
    void apply_rgba8888() override;
    void apply_rgb565() override;
    void apply_rgbx5551() override;
    void apply_rgba5551() override;
    void apply_rgbx4444() override;
    void apply_rgba4444() override;

private:
    template <class P> void to() { static_cast<Self*>(this)->template apply_pel<P>(); }
};

template <class S, class B> void ByPel<S, B>::apply_rgb888() {
    to<Rgb888>();
}
template <class S, class B> void ByPel<S, B>::apply_rgbx8888() {
    to<Rgbx8888>();
}
template <class S, class B> void ByPel<S, B>::apply_rgba8888() {
    to<Rgba8888>();
}
template <class S, class B> void ByPel<S, B>::apply_rgb565() {
    to<Rgb565>();
}
template <class S, class B> void ByPel<S, B>::apply_rgbx5551() {
    to<Rgbx5551>();
}
template <class S, class B> void ByPel<S, B>::apply_rgba5551() {
    to<Rgba5551>();
}
template <class S, class B> void ByPel<S, B>::apply_rgbx4444() {
    to<Rgbx4444>();
}
template <class S, class B> void ByPel<S, B>::apply_rgba4444() {
    to<Rgba4444>();
}

// Unary operations answer formats without a pixel type with "NOT IMPLEMENTED".
class UOpNoIndex : public UOp {
public:
    void apply_raw() override { raise_not_implemented(); }
    void apply_format12() override { raise_not_implemented(); }
    void apply_palette8() override { raise_not_implemented(); }
    void apply_format10() override { raise_not_implemented(); }
    void apply_format11() override { raise_not_implemented(); }
};

// Copies the indices of a source of format id 9 to an index destination
// (keyed by the key's low byte); any other source does nothing.
void copy_indices(BOp& op);

// The copying families answer index destinations with the index copy and
// the formats without a pixel type with nothing.
template <class Self> class BOpCopying : public ByPel<Self, BOp> {
public:
    void apply_raw() override { copy_indices(*this); }
    void apply_palette8() override { copy_indices(*this); }
};

// Copy with conversion between any two formats; key pixels of the source
// leave the destination as it was.
class OpAssignStd : public BOpCopying<OpAssignStd> {
public:
    template <class Dst> void apply_pel();
};

// Like assign, but sources with alpha are blended over the destination.
class OpDrawStd : public BOpCopying<OpDrawStd> {
public:
    template <class Dst> void apply_pel();
};

// Blends the source into the destination with one alpha (0 to 255).
class BOpAlphaK : public ByPel<BOpAlphaK, BOp> {
public:
    explicit BOpAlphaK(uint32_t alpha = 0) : alpha(alpha) {}

    uint32_t alpha;

    void apply_raw() override { raise_not_implemented(); }
    void apply_format12() override { raise_not_implemented(); }
    void apply_palette8() override { raise_not_implemented(); }
    void apply_format10() override { raise_not_implemented(); }
    void apply_format11() override { raise_not_implemented(); }
    template <class Dst> void apply_pel();
};

// Fills the destination rectangle with a native colour.
class UOpFillStd : public ByPel<UOpFillStd, UOpNoIndex> {
public:
    explicit UOpFillStd(uint32_t color = 0) : color(color) {}

    uint32_t color;

    template <class Dst> void apply_pel();
};

// The fields of the axis-aligned line families: a native colour, a start
// point, a signed length (both ends drawn) and a 32-bit dash pattern.
template <class Self> class UOpAxisLine : public ByPel<Self, UOpNoIndex> {
public:
    UOpAxisLine(uint32_t color, Point start, int32_t length, uint32_t pattern)
        : color(color), start(start), length(length), pattern(pattern) {}

    uint32_t color;
    Point start;
    int32_t length;
    uint32_t pattern;
};

// A horizontal line from `start` over `length` pixels (a negative length
// runs left), dashed by `pattern`: column c is drawn when bit
// (c - start.x) mod 32 is set. The destination rectangle clips it.
class UOpHLineStd : public UOpAxisLine<UOpHLineStd> {
public:
    using UOpAxisLine::UOpAxisLine;
    template <class Dst> void apply_pel();
};

// The same on a column; the pattern's bits are taken from the upper clipped
// end downwards, starting at bit (upper end - start.y) mod 32 of the line
// read from its start side.
class UOpVLineStd : public UOpAxisLine<UOpVLineStd> {
public:
    using UOpAxisLine::UOpAxisLine;
    template <class Dst> void apply_pel();
};

// A solid line between two float end points, clipped by the destination
// rectangle. `word` is kept but not used.
class UOpLineStd : public ByPel<UOpLineStd, UOpNoIndex> {
public:
    UOpLineStd(uint32_t color, SegmentF segment, uint32_t word)
        : color(color), segment(segment), word(word) {}

    uint32_t color;
    SegmentF segment;
    uint32_t word;

    template <class Dst> void apply_pel();
};

extern template class ByPel<OpAssignStd, BOp>;
extern template class ByPel<OpDrawStd, BOp>;
extern template class ByPel<BOpAlphaK, BOp>;
extern template class ByPel<UOpFillStd, UOpNoIndex>;
extern template class ByPel<UOpHLineStd, UOpNoIndex>;
extern template class ByPel<UOpVLineStd, UOpNoIndex>;
extern template class ByPel<UOpLineStd, UOpNoIndex>;

// The factory of operations shared by every image. The caller sets the
// rectangles and images, dispatches the operation on the destination image
// and releases it.
class ImageContext {
public:
    constexpr ImageContext() = default;
    virtual ~ImageContext() = default;

    virtual std::unique_ptr<UOpFillStd> create_fill(uint32_t color) const;
    virtual std::unique_ptr<UOpHLineStd> create_hline(uint32_t color, Point start, int32_t length,
                                                      uint32_t pattern) const;
    virtual std::unique_ptr<UOpVLineStd> create_vline(uint32_t color, Point start, int32_t length,
                                                      uint32_t pattern) const;
    virtual std::unique_ptr<UOpLineStd> create_line(uint32_t color, SegmentF segment,
                                                    uint32_t word) const;
    virtual std::unique_ptr<OpAssignStd> create_assign() const;
    virtual std::unique_ptr<OpDrawStd> create_draw() const;
    virtual std::unique_ptr<BOpAlphaK> create_alpha_k(uint32_t alpha) const;

    // Deletes an operation taken out of its owner; null does nothing.
    static void release(Op* op) { delete op; }

    // The one context of every image.
    static ImageContext& instance();
};

} // namespace tavik::g
