/*
 * Tests images through their public calls: reading pixels, colour keys, locks, clips, and the
 * dispatch that sends an operation to the entry for the image's format. Fill and assign run as
 * such operations, so the dispatch tests fix the rules that the later ones depend on: the target
 * rectangle is cut first, then one entry is called. A recording operation shows which entry was
 * reached, and an image with padded rows shows stray writes and locks left open. The bounds tests
 * at the end push rectangles past the edges of both source and destination.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "g/ops/ImageOp.h"
#include "helpers.h"

namespace tavik::g {
namespace {

using test::filled;
using test::get_pixels;
using test::make_image;
using test::PaddedImage;

// An empty string means that nothing was thrown. Exceptions that don't derive from the project's
// own type are not caught here.
std::string error_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const tavik::Exception& e) {
        return e.what();
    }
    return "";
}

TEST(Image, NewImageIsEmptyAndKeyless) {
    ImageRow image;
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.format().id(), 0);
    EXPECT_FALSE(image.key_on());
    EXPECT_EQ(image.key(), 0u);
    EXPECT_EQ(image.get_key_bounds(), Rect{});
    EXPECT_EQ(image.get_pixel(0, 0), 0u);
}

TEST(Image, GetPixelByFormat) {
    // Rgbx8888 loses its unused byte when read, but Rgbx4444 two lines below keeps its unused top
    // bits.
    EXPECT_EQ(make_image(pel_rgbx8888, 1, 1, {0xAB123456})->get_pixel(0, 0), 0x123456u);
    EXPECT_EQ(make_image(pel_rgba8888, 1, 1, {0xAB123456})->get_pixel(0, 0), 0xAB123456u);
    EXPECT_EQ(make_image(pel_rgb888, 1, 1, {0x123456})->get_pixel(0, 0), 0x123456u);
    EXPECT_EQ(make_image(pel_rgbx4444, 1, 1, {0xF123})->get_pixel(0, 0), 0xF123u);
    EXPECT_EQ(make_image(pel_index8, 2, 1, {7, 200})->get_pixel(1, 0), 200u);
    EXPECT_EQ(make_image(11, 1, 1, {5})->get_pixel(0, 0), 0u);
    // Outside the image: 0, and no lock taken.
    PaddedImage padded(2, 2, pel_rgb565);
    test::set_pixels(padded, {1, 2, 3, 4});
    // set_pixels has already taken a lock of its own, so the count is compared with this value and
    // not with 0.
    const int locks = padded.locks;
    EXPECT_EQ(padded.get_pixel(-1, 0), 0u);
    EXPECT_EQ(padded.get_pixel(0, 2), 0u);
    EXPECT_EQ(padded.locks, locks);
    EXPECT_EQ(padded.get_pixel(1, 1), 4u);
    EXPECT_EQ(padded.unlocks, padded.locks);
}

TEST(Image, KeyBounds) {
    auto image = filled(pel_rgb565, 4, 3, 0x1111);
    image->set_color_key(0x1111);
    // When each pixel matches the key there is nothing to enclose, and the result is the empty
    // rectangle.
    EXPECT_EQ(image->get_key_bounds(), Rect{});
    test::set_pixels(*image, {0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x2222, 0x1111, 0x1111,
                              0x1111, 0x1111, 0x3333, 0x1111});
    // The pixels that differ from the key are at (1, 1) and (2, 2). Right and bottom are
    // exclusive, hence 3 and 3.
    EXPECT_EQ(image->get_key_bounds(), (Rect{1, 1, 3, 3}));

    // Rgba8888 counts alpha only, whatever the key.
    auto alpha = filled(pel_rgba8888, 3, 3, 0x00FFFFFF);
    test::set_pixels(*alpha, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x01000000});
    // The key equals the value of the one pixel with alpha, which still counts as visible.
    alpha->set_color_key(0x01000000);
    EXPECT_EQ(alpha->get_key_bounds(), (Rect{1, 1, 2, 2}));

    // Unused bits take no part.
    auto x5551 = make_image(pel_rgbx5551, 2, 1, {0x1234, 0x9234});
    x5551->set_color_key(0x1234);
    EXPECT_EQ(x5551->get_key_bounds(), Rect{});
}

TEST(Image, ColorKeys) {
    auto image = make_image(pel_rgb565, 1, 1);
    image->set_color_key(0xF800);
    // A key set as a native value is converted to a colour without alpha, whereas
    // set_color_key_argb keeps the colour exactly as given, alpha included.
    EXPECT_EQ(image->key_color(), 0xFF0000u);
    image->set_color_key_argb(0xFFFF0000);
    EXPECT_TRUE(image->key_on());
    EXPECT_EQ(image->key(), 0xF800u);
    EXPECT_EQ(image->key_color(), 0xFFFF0000u);
    image->clear_color_key();
    EXPECT_FALSE(image->key_on());
    // Clearing only switches the key off. The old value stays readable, so key() says nothing
    // unless key_on() is true.
    EXPECT_EQ(image->key(), 0xF800u);
    // Re-creating an image row turns its key off.
    image->set_color_key(1);
    image->create(2, 2, PelFmt(pel_rgb565));
    EXPECT_FALSE(image->key_on());

    Palette palette;
    const uint32_t entries[] = {0x000000, 0x00FF00, 0xFF0000};
    palette.reset(pel_rgbx8888, 3, entries);
    ImageRow indexed(2, 2, PelFmt(pel_index8, &palette));
    // On an indexed image the colour is matched to the nearest palette entry: 0xF00000 is closest
    // to 0xFF0000, which is entry 2.
    indexed.set_color_key_argb(0xFFF00000);
    EXPECT_EQ(indexed.key(), 2u);
    indexed.set_color_key(1);
    EXPECT_EQ(indexed.key_color(), 0x00FF00u);
}

TEST(Image, FillAndAssignWriteTheirRectangles) {
    auto image = filled(pel_rgb565, 4, 3, 0);
    // Rectangles are left, top, right, bottom with the last two exclusive, so this one covers just
    // (1, 1) and (2, 1).
    const Rect r{1, 1, 3, 2};
    image->fill(0xABCD, &r);
    EXPECT_EQ(get_pixels(*image),
              (std::vector<uint32_t>{0, 0, 0, 0, 0, 0xABCD, 0xABCD, 0, 0, 0, 0, 0}));
    // The colour is native, and a 16-bit image keeps its low 16 bits: 0x12345678 is stored as
    // 0x5678.
    image->fill(0x12345678);
    EXPECT_EQ(get_pixels(*image), std::vector<uint32_t>(12, 0x5678));

    auto dest = filled(pel_rgba8888, 8, 6, 0);
    auto source = make_image(pel_rgba8888, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    dest->assign(2, 3, *source);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            // The source counts from 1 along its rows of four. The target pixel (3, 4) therefore
            // takes source pixel (1, 1), which is 4 + 1 + 1 = 6.
            EXPECT_EQ(dest->get_pixel(x, y), inside ? uint32_t((y - 3) * 4 + x - 2 + 1) : 0u)
                << x << "," << y;
        }
}

// Rectangles of many widths from an odd column, so that a row's fill runs in
// whole blocks, single blocks and pixels: only the rectangle changes.
TEST(Image, FillOfEveryWidthStaysInsideItsRectangle) {
    struct Case {
        int format;
        uint32_t colour, written;
    };
    for (const Case c :
         {Case{pel_rgb565, 0x12345678, 0x5678}, Case{pel_rgba8888, 0x9ABCDEF0, 0x9ABCDEF0},
          Case{pel_rgb888, 0x00123456, 0x123456}}) {
        for (int32_t width : {1, 7, 8, 17, 33, 40, 47}) {
            // The background is 1 and not 0, so stray zeros would be noticed as well. The widest
            // case ends at column 50 of 52, which leaves pixels to check on both sides.
            auto image = filled(c.format, 52, 3, 1);
            const Rect r{3, 1, 3 + width, 2};
            image->fill(c.colour, &r);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 52; ++x) {
                    const bool inside = y == 1 && x >= 3 && x < 3 + width;
                    ASSERT_EQ(image->get_pixel(x, y), inside ? c.written : 1u)
                        << "format " << c.format << " width " << width << " at " << x << "," << y;
                }
        }
    }
}

TEST(Image, LockRecord) {
    ImageRow image(5, 3, PelFmt(pel_rgb888));
    const Rect r{2, 1, 4, 2};
    {
        Image::Lock lock(image, &r, lock_read);
        // The lock points at the first pixel of the rectangle, not of the image: one row of 15
        // bytes plus 2 pixels of 3 bytes, so 21 bytes into the buffer.
        EXPECT_EQ(lock.pixels, image.buffer() + image.pitch() + 2 * 3);
        EXPECT_EQ(lock.pitch, 15);
        EXPECT_EQ(lock.rect, r);
    }
    PaddedImage padded(2, 2, pel_rgb565);
    {
        Image::Lock lock(padded, nullptr, lock_read);
        EXPECT_EQ(padded.locks, 1);
    }
    EXPECT_EQ(padded.unlocks, 1);
    {
        Image::Lock lock(padded, nullptr, lock_read);
        padded.unlock(lock);
        // Null pixels tell the lock's destructor that nothing is left to release. Without this
        // line the image would be unlocked twice and the count below would be 3.
        lock.pixels = nullptr;
    }
    EXPECT_EQ(padded.unlocks, 2);
}

TEST(Image, CloneCopiesPixelsButNotTheKey) {
    auto image = make_image(pel_rgbx4444, 2, 2, {0xF123, 0x0456, 0x0789, 0xA0BC});
    image->set_color_key(0x0456);
    auto copy = image->clone();
    EXPECT_EQ(copy->width(), 2);
    EXPECT_EQ(copy->format().id(), pel_rgbx4444);
    EXPECT_FALSE(copy->key_on());
    // The copy is a keyed assign, so the key pixel leaves the fresh pixel.
    EXPECT_EQ(get_pixels(*copy), (std::vector<uint32_t>{0xF123, 0, 0x0789, 0xA0BC}));
}

// An operation that records which entry the dispatch called.
struct Recorder : Op {
    // The name stays from one dispatch to the next, so a test that expects no call has to clear it
    // first.
    std::string called;
    void apply_raw() override { called = "raw"; }
    void apply_format12() override { called = "12"; }
    void apply_palette8() override { called = "palette8"; }
    void apply_format10() override { called = "10"; }
    void apply_format11() override { called = "11"; }
    void apply_rgbx4444() override { called = "rgbx4444"; }
    void apply_rgba4444() override { called = "rgba4444"; }
    void apply_rgbx5551() override { called = "rgbx5551"; }
    void apply_rgba5551() override { called = "rgba5551"; }
    void apply_rgb565() override { called = "rgb565"; }
    void apply_rgb888() override { called = "rgb888"; }
    void apply_rgba8888() override { called = "rgba8888"; }
    void apply_rgbx8888() override { called = "rgbx8888"; }
};

TEST(Image, DispatchByFormat) {
    // The position in this list is the format id. Ids 0 and 13 have no entry, so the operation
    // must not be called for them.
    const char* names[] = {"",         "rgb888",   "rgbx8888", "rgba8888", "rgb565",
                           "rgbx5551", "rgba5551", "rgbx4444", "rgba4444", "palette8",
                           "10",       "11",       "12",       ""};
    for (int id = 0; id <= 13; ++id) {
        ImageRow image(1, 1, PelFmt(id));
        Recorder op;
        image.dispatch(op);
        EXPECT_EQ(op.called, names[id]) << id;
        // An operation that sets no target rectangle gets the whole image, and it does so even for
        // the ids that call no entry.
        EXPECT_EQ(op.dst_rect, (Rect{0, 0, 1, 1}));
    }
    // A palette changes the route: an 8-bit indexed image goes to apply_raw with one and to
    // apply_palette8 without.
    Palette palette;
    ImageRow indexed(1, 1, PelFmt(pel_index8, &palette));
    Recorder op;
    indexed.dispatch(op);
    EXPECT_EQ(op.called, "raw");
}

TEST(Image, DispatchCutsToTheClipAndTheImage) {
    ImageRow image(8, 8, PelFmt(pel_rgb565));
    Recorder op;
    op.dst_rect = Rect{-5, 2, 20, 4};
    image.dispatch(op);
    EXPECT_EQ(op.dst_rect, (Rect{0, 2, 8, 4}));

    image.set_clip(Rect{2, 2, 6, 6});
    op.dst_rect = Rect{0, 0, 4, 3};
    image.dispatch(op);
    // {0, 0, 4, 3} cut to the clip {2, 2, 6, 6} leaves {2, 2, 4, 3}.
    EXPECT_EQ(op.dst_rect, (Rect{2, 2, 4, 3}));
    // Empty before the clip: nothing called.
    op.called.clear();
    op.dst_rect = Rect{3, 3, 3, 5};
    image.dispatch(op);
    EXPECT_EQ(op.called, "");
    // Disjoint from the clip: an empty rectangle reaches the operation.
    op.dst_rect = Rect{6, 0, 8, 1};
    image.dispatch(op);
    EXPECT_EQ(op.called, "rgb565");
    // The emptiness test comes before the clip is applied, so each entry must itself cope with a
    // rectangle that has no pixels.
    EXPECT_TRUE(op.dst_rect->empty());
    // Re-creating the image resets a clip that is on to the whole image.
    image.create(3, 3, PelFmt(pel_rgb565));
    EXPECT_EQ(image.clip(), (Rect{0, 0, 3, 3}));
}

TEST(Image, ClipLimitsFillAndAssign) {
    auto image = filled(pel_rgbx8888, 4, 4, 0);
    image->set_clip(Rect{1, 1, 3, 3});
    image->fill(9);
    auto source =
        make_image(pel_rgbx8888, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // Clipping the target must move the source by the same amount: target pixel (1, 1) takes
    // source pixel (1, 1), which is 6, and not the source's first pixel.
    auto dest = filled(pel_rgbx8888, 4, 4, 0);
    dest->set_clip(Rect{1, 1, 3, 3});
    dest->assign(0, 0, *source);
    EXPECT_EQ(get_pixels(*image),
              (std::vector<uint32_t>{0, 0, 0, 0, 0, 9, 9, 0, 0, 9, 9, 0, 0, 0, 0, 0}));
    EXPECT_EQ(get_pixels(*dest),
              (std::vector<uint32_t>{0, 0, 0, 0, 0, 6, 7, 0, 0, 10, 11, 0, 0, 0, 0, 0}));
}

TEST(Image, OperationsWithoutAKernelRaise) {
    Palette palette;
    const uint32_t entries[] = {0x112233};
    palette.reset(pel_rgbx8888, 1, entries);
    ImageRow indexed(2, 2, PelFmt(pel_index8, &palette));
    EXPECT_EQ(error_text([&] { indexed.fill(0); }), "NOT IMPLEMENTED");
    ImageRow plain_index(2, 2, PelFmt(pel_index8));
    EXPECT_EQ(error_text([&] { plain_index.fill(0); }), "NOT IMPLEMENTED");
    ImageRow format12(2, 2, PelFmt(12));
    EXPECT_EQ(error_text([&] { format12.fill(0); }), "NOT IMPLEMENTED");
    auto rgb = filled(pel_rgb565, 2, 2, 0);
    // Here the target's format has an entry and the source's is the one that can't be handled, so
    // the source has to be checked separately.
    EXPECT_EQ(error_text([&] { rgb->assign(0, 0, plain_index); }), "NOT IMPLEMENTED");
    EXPECT_EQ(error_text([&] { rgb->assign(0, 0, format12); }), "NOT IMPLEMENTED");
    // Formats without an id do nothing and raise nothing.
    ImageRow none(2, 2, PelFmt(0)), thirteen(2, 2, PelFmt(13));
    EXPECT_EQ(error_text([&] { none.fill(1); }), "");
    EXPECT_EQ(error_text([&] { thirteen.fill(1); }), "");
    EXPECT_EQ(error_text([&] { rgb->assign(0, 0, thirteen); }), "");
}

// Bounds: nothing outside either image is touched, with the clip off.
TEST(ImageBounds, AssignNearAnEdgeStaysInside) {
    auto dest = filled(pel_rgba8888, 8, 8, 0);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 16; ++i)
        values.push_back(0x100 + i);
    auto source = make_image(pel_rgba8888, 4, 4, values);
    // Two source columns and two rows fall outside. The target pixel (0, 6) takes source pixel (2,
    // 0), which holds 0x102.
    dest->assign(-2, 6, *source);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x < 2 && y >= 6;
            const uint32_t expected = inside ? 0x100 + uint32_t((y - 6) * 4 + x + 2) : 0;
            EXPECT_EQ(dest->get_pixel(x, y), expected) << x << "," << y;
        }
    // A source rectangle reaching outside the source is cut too, and the
    // copy stays aligned.
    auto dest2 = filled(pel_rgba8888, 8, 8, 0);
    // Cutting this rectangle to the source takes one column and one row off its start, so the
    // target start moves from (3, 3) to (4, 4) as well.
    const Rect s{-1, -1, 2, 2};
    dest2->assign(3, 3, *source, &s);
    EXPECT_EQ(dest2->get_pixel(3, 3), 0u);
    EXPECT_EQ(dest2->get_pixel(4, 4), 0x100u);
    EXPECT_EQ(dest2->get_pixel(5, 5), 0x105u);
    EXPECT_EQ(dest2->get_pixel(6, 6), 0u);
    // Far outside, with extreme positions.
    dest2->assign(INT32_MAX - 1, INT32_MIN + 1, *source);
    dest2->assign(-100, -100, *source);
}

TEST(ImageBounds, FillRectangleReachingPastTheImage) {
    auto image = filled(pel_rgba8888, 8, 8, 0);
    const Rect r{5, 5, 20, 20};
    image->fill(7, &r);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(image->get_pixel(x, y), (x >= 5 && y >= 5) ? 7u : 0u);
    // The width of this rectangle doesn't fit in 32 signed bits either, yet the fill must still
    // cover all 64 pixels.
    const Rect far{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    image->fill(8, &far);
    EXPECT_EQ(get_pixels(*image), std::vector<uint32_t>(64, 8));
}

TEST(ImageBounds, PaddedRowsKeepTheirPadding) {
    // Ids 1 to 8 are the formats with a pixel type. Three bytes of padding are fewer than a 32-bit
    // pixel, so even one pixel too many in a row would hit them.
    for (int id = 1; id <= 8; ++id) {
        PaddedImage dest(5, 4, id, 3);
        auto source = filled(id, 7, 7, 0xFFFFFFFF);
        // All ones differ from the padding's 0xEE, so a stray byte can't go unnoticed.
        dest.fill(0xFFFFFFFF);
        dest.assign(-1, -1, *source);
        dest.assign(2, 1, *source);
        auto draw = dest.context().create_draw();
        draw->src = source.get();
        draw->src_rect = source->bounds();
        // The target rectangle reaches past the 5 by 4 image to the right and below, so the
        // dispatch has to cut it. The alpha operation further down sets none and covers the whole
        // image.
        draw->dst_rect = Rect{1, 1, 9, 9};
        dest.dispatch(*draw);
        auto alpha = dest.context().create_alpha_k(100);
        alpha->src = source.get();
        alpha->src_rect = source->bounds();
        dest.dispatch(*alpha);
        EXPECT_TRUE(dest.padding_intact()) << id;
        EXPECT_EQ(dest.locks, dest.unlocks);
    }
}

TEST(ImageBounds, FailingSourceLockReleasesTheDestination) {
    PaddedImage dest(2, 2, pel_rgb565), source(2, 2, pel_rgb565);
    // assign locks its source for reading, so this mode makes that lock throw while the target is
    // already locked.
    source.fail_mode = lock_read;
    EXPECT_EQ(error_text([&] { dest.assign(0, 0, source); }), "lock failed");
    EXPECT_EQ(dest.locks, dest.unlocks);
    // Without this check the equality above would also hold for 0 and 0, that is, if the target
    // had not been locked at all.
    EXPECT_GT(dest.locks, 0);
}

} // namespace
} // namespace tavik::g
