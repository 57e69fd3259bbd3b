/*
 * Holds the shared throw for formats without a kernel, the source shift that follows a moved
 * destination, and the default factory. The create methods pass on just their own arguments, so
 * the caller must still set images and rectangles before dispatching.
 */
#include "g/ops/ImageOp.h"

#include <algorithm>
#include <climits>

#include "t/Exception.h"

namespace tavik::g {

void raise_not_implemented() {
    throw tavik::Exception("NOT IMPLEMENTED");
}

// Defined out of line, which under the Itanium C++ ABI places Op's vtable in this file.
Op::~Op() = default;

void Op::moved(int32_t, int32_t) {}

void BOp::moved(int32_t dx, int32_t dy) {
    // Adds in 64 bits, since signed 32-bit overflow is undefined, then clamps: 2147483647 moved by
    // 1 stays 2147483647.
    auto add = [](int32_t a, int32_t b) {
        return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
    };
    src_rect.left = add(src_rect.left, dx);
    src_rect.top = add(src_rect.top, dy);
}

std::unique_ptr<UOpFillStd> ImageContext::create_fill(uint32_t color) const {
    return std::make_unique<UOpFillStd>(color);
}

std::unique_ptr<UOpHLineStd> ImageContext::create_hline(uint32_t color, Point start, int32_t length,
                                                        uint32_t pattern) const {
    return std::make_unique<UOpHLineStd>(color, start, length, pattern);
}

std::unique_ptr<UOpVLineStd> ImageContext::create_vline(uint32_t color, Point start, int32_t length,
                                                        uint32_t pattern) const {
    return std::make_unique<UOpVLineStd>(color, start, length, pattern);
}

std::unique_ptr<UOpLineStd> ImageContext::create_line(uint32_t color, SegmentF segment,
                                                      uint32_t word) const {
    return std::make_unique<UOpLineStd>(color, segment, word);
}

std::unique_ptr<OpAssignStd> ImageContext::create_assign() const {
    return std::make_unique<OpAssignStd>();
}

std::unique_ptr<OpDrawStd> ImageContext::create_draw() const {
    return std::make_unique<OpDrawStd>();
}

std::unique_ptr<BOpAlphaK> ImageContext::create_alpha_k(uint32_t alpha) const {
    return std::make_unique<BOpAlphaK>(alpha);
}

ImageContext& ImageContext::instance() {
    // Constant-initialised through the constexpr constructor, so static initialisers elsewhere can
    // already use it before main.
    static constinit ImageContext context;
    return context;
}

} // namespace tavik::g
