// The fast paths of the copying kernels against the general path they stand
// for: every family, every format pair, keyed and not, over rectangles of odd
// widths with unaligned starts and clipped rows, under each instruction set.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "g/helpers.h"
#include "g/ops/FastPaths.h"
#include "g/ops/ImageOp.h"
#include "simd_isa.h"

namespace tavik::g {
namespace {

using kernel::FastOp;
using test::get_pixels;
using test::make_image;

// Restores the fast paths when a test ends.
struct GeneralPath {
    explicit GeneralPath(bool on) : before(kernel::force_general_path(on)) {}
    ~GeneralPath() { kernel::force_general_path(before); }
    bool before;
};

struct Lcg {
    uint32_t v;
    uint32_t next() {
        v = v * 1664525u + 1013904223u;
        return v ^ (v >> 15);
    }
};

// Pixels of type S whose alphas are often 0 and full, a fifth of them the key
// (with other unused bits) and some one bit off it.
template <class S> std::vector<uint32_t> source_pixels(size_t n, uint32_t key, Lcg& rng) {
    std::vector<uint32_t> out(n);
    for (uint32_t& p : out) {
        p = rng.next() & S::word_mask;
        switch (rng.next() % 10) {
        case 0:
        case 1:
            p &= ~S::alpha_mask;
            break;
        case 2:
        case 3:
            p |= S::alpha_mask;
            break;
        case 4:
        case 5:
            p = (key & S::key_mask) | (p & S::x_mask);
            break;
        case 6:
            p = key ^ (1u << (rng.next() % (8 * S::size)));
            break;
        default:
            break;
        }
    }
    return out;
}

// Where the source rectangle goes: the destination's left and top, the
// source rectangle. Destinations are 45 x 5, sources 45 x 6.
struct Place {
    const char* what;
    int32_t x, y;
    Rect src;
};
const Place kPlaces[] = {
    {"whole images", 0, 0, Rect{0, 0, 45, 5}},
    {"unaligned starts, odd width", 5, 1, Rect{3, 1, 40, 5}},
    {"one pixel", 7, 2, Rect{9, 3, 10, 4}},
    {"clipped at the left and top", -6, -1, Rect{0, 0, 37, 6}},
    {"clipped at the right", 20, 0, Rect{1, 0, 44, 5}},
};

std::unique_ptr<BOp> make_op(Image& dst, FastOp op, uint32_t alpha) {
    if (op == FastOp::assign)
        return dst.context().create_assign();
    if (op == FastOp::draw)
        return dst.context().create_draw();
    return dst.context().create_alpha_k(alpha);
}

// The destination after the operation, with the fast paths or the general one.
std::vector<uint32_t> run(int dst_id, const std::vector<uint32_t>& before, Image& src, FastOp fop,
                          uint32_t alpha, const Place& place, bool general) {
    GeneralPath scope(general);
    auto dst = make_image(dst_id, 45, 5, before);
    auto op = make_op(*dst, fop, alpha);
    op->src = &src;
    op->src_rect = place.src;
    op->dst_rect =
        Rect{place.x, place.y, place.x + place.src.width(), place.y + place.src.height()};
    dst->dispatch(*op);
    return get_pixels(*dst);
}

TEST(FastPaths, MatchTheGeneralPathByteForByte) {
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        int taken = 0;
        test::for_each_pel([&]<class D>(std::type_identity<D>) {
            test::for_each_pel([&]<class S>(std::type_identity<S>) {
                Lcg rng{uint32_t(D::id * 31 + S::id)};
                std::vector<uint32_t> before(45 * 5);
                for (uint32_t& p : before)
                    p = rng.next() & D::word_mask;
                const uint32_t key = rng.next() & S::word_mask;
                auto src = make_image(S::id, 45, 6, source_pixels<S>(45 * 6, key, rng));
                for (bool keyed : {false, true}) {
                    if (keyed)
                        src->set_color_key(key);
                    for (FastOp fop : {FastOp::assign, FastOp::draw, FastOp::alpha_k}) {
                        if (kernel::find_fast_path(fop, D::id, S::id, keyed))
                            ++taken;
                        const std::vector<uint32_t> alphas =
                            fop == FastOp::alpha_k ? std::vector<uint32_t>{0, 1, 128, 254, 255, 300}
                                                   : std::vector<uint32_t>{0};
                        for (uint32_t alpha : alphas)
                            for (const Place& place : kPlaces)
                                ASSERT_EQ(run(D::id, before, *src, fop, alpha, place, false),
                                          run(D::id, before, *src, fop, alpha, place, true))
                                    << D::id << " <- " << S::id << (keyed ? " keyed" : "") << " op "
                                    << int(fop) << " alpha " << alpha << ", " << place.what << ", "
                                    << simdtest::IsaName(isa);
                    }
                }
            });
        });
        // The comparison reaches the fast paths (and so does the benchmark).
        EXPECT_GE(taken, 20) << simdtest::IsaName(isa);
    });
}

// Long rows of every alpha and channel value: the grouped arithmetic meets
// the general rule at both ends of every field.
TEST(FastPaths, EveryByteValueBlendsLikeTheGeneralPath) {
    std::vector<uint32_t> source(256 * 9), dest(256 * 9);
    for (uint32_t i = 0; i < source.size(); ++i) {
        const uint32_t v = i & 255, k = i >> 8;
        source[i] = v << 24 | ((v * 7 + k) & 255) << 16 | ((255 - v) ^ k) << 8 | ((v * 13) & 255);
        dest[i] = ((v * 5) & 255) << 24 | (k * 29) << 16 | ((v + k) & 255) << 8 | (255 - v);
    }
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        for (int dst_id : {pel_rgba8888, pel_rgbx8888, pel_rgb565}) {
            for (FastOp fop : {FastOp::assign, FastOp::draw, FastOp::alpha_k}) {
                std::vector<uint32_t> results[2];
                for (bool general : {false, true}) {
                    GeneralPath scope(general);
                    auto src = make_image(pel_rgba8888, 256, 9, source);
                    auto dst = make_image(dst_id, 256, 9, dest);
                    auto op = make_op(*dst, fop, 77);
                    op->src = src.get();
                    op->src_rect = src->bounds();
                    dst->dispatch(*op);
                    results[general] = get_pixels(*dst);
                }
                ASSERT_EQ(results[0], results[1])
                    << dst_id << " op " << int(fop) << " " << simdtest::IsaName(isa);
            }
        }
    });
}

// Keys few and far between: the groups that hold none take the keyed paths'
// quick stores, and the one group with a key keeps the destination under it.
TEST(FastPaths, SparseKeysMatchTheGeneralPath) {
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        test::for_each_pel([&]<class D>(std::type_identity<D>) {
            test::for_each_pel([&]<class S>(std::type_identity<S>) {
                Lcg rng{uint32_t(D::id * 7 + S::id)};
                std::vector<uint32_t> source(300), dest(300);
                for (uint32_t& p : source)
                    p = rng.next() & S::word_mask;
                for (uint32_t& p : dest)
                    p = rng.next() & D::word_mask;
                const uint32_t key = source[137];
                for (FastOp fop : {FastOp::assign, FastOp::draw, FastOp::alpha_k}) {
                    std::vector<uint32_t> results[2];
                    for (bool general : {false, true}) {
                        GeneralPath scope(general);
                        auto src = make_image(S::id, 300, 1, source);
                        src->set_color_key(key);
                        auto dst = make_image(D::id, 300, 1, dest);
                        auto op = make_op(*dst, fop, 200);
                        op->src = src.get();
                        op->src_rect = src->bounds();
                        dst->dispatch(*op);
                        results[general] = get_pixels(*dst);
                    }
                    ASSERT_EQ(results[0], results[1]) << D::id << " <- " << S::id << " op "
                                                      << int(fop) << " " << simdtest::IsaName(isa);
                    if (fop == FastOp::assign) {
                        EXPECT_EQ(results[0][137], dest[137]) << D::id << " <- " << S::id;
                    }
                }
            });
        });
    });
}

// A sprite's rows: runs of the key (its unused bits varied), of colours one
// low bit off the key (the same Rgb565 value, not a key) and of other
// colours, of lengths around the groups (4 to 64 pixels), each row starting
// at another run. Whole groups of keys store nothing and whole groups of
// colours store without reading the destination; both must meet the general
// path at every start and clip.
template <class S> std::vector<uint32_t> sprite_rows(int32_t w, int32_t h, uint32_t key, Lcg& rng) {
    static constexpr int32_t kRuns[] = {1, 3, 8, 16, 17, 31, 32, 33, 64, 65, 70, 130};
    std::vector<uint32_t> out;
    for (int32_t row = 0; row < h; ++row) {
        int run = row;
        while (out.size() < size_t(w) * (row + 1)) {
            const int32_t len = kRuns[run % std::size(kRuns)];
            const int kind = run % 3;
            for (int32_t i = 0; i < len && out.size() < size_t(w) * (row + 1); ++i) {
                uint32_t p = rng.next() & S::word_mask;
                if (kind == 0)
                    p = (key & S::key_mask) | (p & S::x_mask);
                else if (kind == 1)
                    p = key ^ (1u << (rng.next() % 2));
                out.push_back(p);
            }
            ++run;
        }
    }
    return out;
}

TEST(FastPaths, SpriteRowsOfKeyRunsMatchTheGeneralPath) {
    constexpr int32_t kW = 203, kH = 4;
    struct Cut {
        const char* what;
        int32_t x, y;
        Rect src;
    };
    const Cut cuts[] = {
        {"whole images", 0, 0, Rect{0, 0, kW, kH}},
        {"unaligned starts, odd width", 5, 1, Rect{3, 0, kW - 2, kH - 1}},
        {"clipped at the left", -7, 0, Rect{0, 1, kW, kH}},
    };
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        test::for_each_pel([&]<class D>(std::type_identity<D>) {
            test::for_each_pel([&]<class S>(std::type_identity<S>) {
                Lcg rng{uint32_t(D::id * 57 + S::id)};
                std::vector<uint32_t> dest(kW * kH);
                for (uint32_t& p : dest)
                    p = rng.next() & D::word_mask;
                const uint32_t key = rng.next() & S::word_mask;
                const std::vector<uint32_t> source = sprite_rows<S>(kW, kH, key, rng);
                for (FastOp fop : {FastOp::assign, FastOp::draw, FastOp::alpha_k}) {
                    for (const Cut& cut : cuts) {
                        std::vector<uint32_t> results[2];
                        for (bool general : {false, true}) {
                            GeneralPath scope(general);
                            auto src = make_image(S::id, kW, kH, source);
                            src->set_color_key(key);
                            auto dst = make_image(D::id, kW, kH, dest);
                            auto op = make_op(*dst, fop, 255);
                            op->src = src.get();
                            op->src_rect = cut.src;
                            op->dst_rect = Rect{cut.x, cut.y, cut.x + cut.src.width(),
                                                cut.y + cut.src.height()};
                            dst->dispatch(*op);
                            results[general] = get_pixels(*dst);
                        }
                        ASSERT_EQ(results[0], results[1])
                            << D::id << " <- " << S::id << " op " << int(fop) << ", " << cut.what
                            << ", " << simdtest::IsaName(isa);
                    }
                }
            });
        });
    });
}

// Keys that narrow to the smallest and the largest Rgb565 value (black and
// white, exactly or a few steps off) take the narrowing's one-compare test
// for a key; their near misses narrow to the same value and are not keys.
TEST(FastPaths, BlackAndWhiteKeysNarrowLikeTheGeneralPath) {
    constexpr int32_t kW = 203, kH = 4;
    const uint32_t keys[] = {0x00000000, 0x80020101, 0xFFFFFFFF, 0x00FDFFFD};
    auto check = [&]<class S>(std::type_identity<S>, simdtest::Isa isa) {
        for (uint32_t key : keys) {
            Lcg rng{key ^ uint32_t(S::id)};
            std::vector<uint32_t> dest(kW * kH);
            for (uint32_t& p : dest)
                p = rng.next() & Rgb565::word_mask;
            const std::vector<uint32_t> source = sprite_rows<S>(kW, kH, key, rng);
            std::vector<uint32_t> results[2];
            for (bool general : {false, true}) {
                GeneralPath scope(general);
                auto src = make_image(S::id, kW, kH, source);
                src->set_color_key(key);
                auto dst = make_image(pel_rgb565, kW, kH, dest);
                auto op = dst->context().create_assign();
                op->src = src.get();
                op->src_rect = Rect{1, 0, kW, kH};
                op->dst_rect = Rect{0, 0, kW - 1, kH};
                dst->dispatch(*op);
                results[general] = get_pixels(*dst);
            }
            ASSERT_EQ(results[0], results[1]) << S::id << " key " << std::hex << key << " "
                                              << simdtest::IsaName(isa);
        }
    };
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        check(std::type_identity<Rgba8888>{}, isa);
        check(std::type_identity<Rgbx8888>{}, isa);
    });
}

TEST(FastPaths, ForcingTheGeneralPathHidesTheTable) {
    ASSERT_NE(kernel::find_fast_path(FastOp::draw, pel_rgba8888, pel_rgba8888, false), nullptr);
    GeneralPath scope(true);
    EXPECT_EQ(kernel::find_fast_path(FastOp::draw, pel_rgba8888, pel_rgba8888, false), nullptr);
}

} // namespace
} // namespace tavik::g
