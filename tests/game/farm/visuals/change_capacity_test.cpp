/*
 * Checks, pixel by pixel, a container picture whose content slides down behind a fixed mask as its
 * ratio falls. The fill line stands at progress height x (1 - ratio) from the top; the content's
 * first row is placed there, and the mask gives each composed pixel its alpha by its place in the
 * picture, not in the content. Tests build the object from tiny images, set a ratio and read
 * composed(), or draw it over its container.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/farm/field_fixture.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "velk/graphics/Graphics.h"

using tavik::quorvanel::ChangeCapacityObject;
using tavik::test::pixel;
using tavik::test::solid_image;

namespace {

// Content 2 x 4, opaque, a colour of its own per row.
std::shared_ptr<Velk::MemoryImage> striped_content() {
    // Red tells the row and blue the column, so (0, 0) is 0xFF100001 and (1, 3) is 0xFF400002. A
    // pixel found in the composed picture therefore shows which content pixel it came from.
    auto image = solid_image(2, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            image->GetBits()[y * 2 + x] = 0xFF000000u | (0x10u * (y + 1)) << 16 | (x + 1);
    image->BitsChanged();
    return image;
}

// Mask w x h, alpha 255 except 128 on row 3.
std::shared_ptr<Velk::MemoryImage> mask_image(int w, int h) {
    auto image = solid_image(w, h, 0xFFFFFFFFu);
    // The test on h keeps a mask of fewer than four rows, such as the 2 x 2 one, from being
    // written past its end.
    for (int x = 0; x < w && h > 3; ++x)
        image->GetBits()[3 * w + x] = 0x80FFFFFFu;
    image->BitsChanged();
    return image;
}

// Reads rows y0 to y1, both included, from left to right; rows 0 to 3 of a picture 2 wide give 8
// values.
std::vector<uint32_t> rows_of(Velk::MemoryImage& image, int y0, int y1) {
    std::vector<uint32_t> v;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            v.push_back(pixel(image, x, y));
    return v;
}

} // namespace

TEST(ChangeCapacityObject, ContentMovesDownWithTheFillLine) {
    ChangeCapacityObject picture(nullptr, striped_content(), mask_image(2, 4), 4);
    Velk::MemoryImage* content = &picture.content();
    EXPECT_EQ(pixel(*content, 0, 0) >> 24, 0xFFu);
    EXPECT_EQ(picture.size(), (tavik::math::Dimensions2<int>{2, 4}));
    EXPECT_EQ(rows_of(*picture.composed(), 0, 3), std::vector<uint32_t>(8, 0)); // ratio 0

    // The line stands at 4 x (1 - 0.5) = row 2, so content rows 0 and 1 land on rows 2 and 3. Row
    // 3 keeps the content's colour but takes the mask's alpha of 0x80.
    picture.set_ratio(0.5f);
    Velk::MemoryImage& c = *picture.composed();
    EXPECT_EQ(rows_of(c, 0, 1), std::vector<uint32_t>(4, 0));
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(pixel(c, x, 2), pixel(*content, x, 0)); // alpha 255
        EXPECT_EQ(pixel(c, x, 3), (pixel(*content, x, 1) & 0xFFFFFF) | 0x80000000u);
    }

    picture.set_ratio(1.0f);
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(pixel(*picture.composed(), x, y), pixel(*content, x, y));
        EXPECT_EQ(pixel(*picture.composed(), x, 3) >> 24, 0x80u);
    }
}

TEST(ChangeCapacityObject, RatiosAreClampedAndRepeatsDoNotRecompose) {
    ChangeCapacityObject picture(nullptr, striped_content(), mask_image(2, 4), 4);
    picture.set_ratio(-1.0f);
    EXPECT_EQ(picture.ratio(), 0.0f);
    picture.set_ratio(1.5f);
    EXPECT_EQ(picture.ratio(), 1.0f);
    Velk::MemoryImage* composed = picture.composed();
    picture.set_ratio(1.0f);
    EXPECT_EQ(picture.composed(), composed);
    // NaN compares false with both limits, so plain comparisons could let it through; it has to
    // end as 0.
    picture.set_ratio(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(picture.ratio(), 0.0f);

    // Without a progress height the fill line stands at the top, which is
    // also the empty mark: no content at any ratio.
    ChangeCapacityObject flat(nullptr, striped_content(), mask_image(2, 4), 0);
    flat.set_ratio(1.0f);
    EXPECT_EQ(rows_of(*flat.composed(), 0, 3), std::vector<uint32_t>(8, 0));
}

// The reported size follows the mask, while the composed picture keeps the content's four rows.
// Rows 2 and 3 have no mask pixel above them and come out transparent.
TEST(ChangeCapacityObject, ContentOutsideASmallMaskIsTransparent) {
    ChangeCapacityObject picture(nullptr, striped_content(), mask_image(2, 2), 4);
    Velk::MemoryImage* content = &picture.content();
    EXPECT_EQ(picture.size(), (tavik::math::Dimensions2<int>{2, 2}));
    picture.set_ratio(1.0f);
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(pixel(*picture.composed(), x, 0), pixel(*content, x, 0));
        EXPECT_EQ(pixel(*picture.composed(), x, 2) >> 24, 0u);
        EXPECT_EQ(pixel(*picture.composed(), x, 3) >> 24, 0u);
    }
}

TEST(ChangeCapacityObject, DrawsTheContainerThenTheFillAtItsPosition) {
    auto container = solid_image(2, 4, 0xFF0000FFu);
    auto content = solid_image(2, 4, 0xFF00FF00u);
    auto screen = solid_image(6, 6, 0);
    Velk::Graphics g(screen.get());
    ChangeCapacityObject picture(container, content, solid_image(2, 4, 0xFFFFFFFFu), 4);
    picture.set_position({3, 1});
    // The picture covers x 3 to 4 and y 1 to 4 on the screen, and at half fill its line stands at
    // y = 1 + 2 = 3.
    picture.set_ratio(0.5f);
    // What one opaque image drawn on the empty screen leaves there.
    auto drawn = [](const std::shared_ptr<Velk::MemoryImage>& image) {
        auto probe = solid_image(1, 1, 0);
        Velk::Graphics pg(probe.get());
        pg.DrawImage(image.get(), 0, 0);
        return pixel(*probe, 0, 0);
    };
    // Measured by drawing and not written as a constant, so the comparison holds whatever
    // DrawImage does to the colour.
    const uint32_t blue = drawn(container);
    picture.draw(&g);
    EXPECT_EQ(pixel(*screen, 2, 1), 0u);
    EXPECT_EQ(pixel(*screen, 3, 1), blue); // container above the fill line
    EXPECT_EQ(pixel(*screen, 4, 2), blue);
    EXPECT_NE(pixel(*screen, 3, 3), blue); // content below it
    EXPECT_EQ(pixel(*screen, 3, 3) & 0xFF00FF00u, 0xFF00FF00u & pixel(*screen, 4, 4));
    // Green may fall a little short of 0xFF, which leaves room for rounding in the blending.
    EXPECT_GT((pixel(*screen, 4, 4) >> 8) & 0xFF, 0xF0u);
    EXPECT_EQ(pixel(*screen, 4, 5), 0u);
}
