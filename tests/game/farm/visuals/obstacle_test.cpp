/*
 * Checks how an obstacle is ordered, saved, loaded, drawn and compared. An obstacle stores a name,
 * and its picture is found in the skin under root/obstacles/ plus that name, so tests that need a
 * picture register it there first. The binary record carries the name and not the pixels, which is
 * why reading ends in the same lookup. Position, size and draw priority make up the placement,
 * while name and image offset stay outside it.
 */
#include <gtest/gtest.h>

#include "game/farm/field_fixture.h"
#include "game/farm/visuals/Obstacle.h"
#include "velk/graphics/Graphics.h"

using tavik::quorvanel::Obstacle;
using tavik::quorvanel::read_obstacle;
using tavik::quorvanel::sort_by_draw_order;
using tavik::quorvanel::VisualObjectList;
using tavik::quorvanel::write_obstacle;
using tavik::test::hex;
using tavik::test::pixel;
using tavik::test::solid_image;

namespace {

// The values all differ, so swapped fields would show up in the record test.
Obstacle rock() {
    Obstacle o({100, 200}, {30, 40}, "rock", {1, 2});
    o.set_draw_priority(-30);
    return o;
}

} // namespace

TEST_F(FieldTest, ObstacleDrawOrderIsItsBaseLine) {
    skin().add_resource_image("root/obstacles/rock", solid_image(2, 2, 0xFF112233u));
    Obstacle o = rock();
    // The order is y plus priority, 200 - 30 = 170. The height of 40 plays no part.
    EXPECT_EQ(o.draw_order(), 170);
    Obstacle lower({0, 180}, {10, 10}, "", {0, 0});
    Obstacle same({0, 170}, {10, 10}, "", {0, 0});
    // The objects o and same tie at 170 and must keep their order in the list, while lower at 180
    // moves from first to last.
    VisualObjectList list{&lower, &o, &same};
    sort_by_draw_order(list);
    EXPECT_EQ(list, (VisualObjectList{&o, &same, &lower}));
}

TEST_F(FieldTest, ObstacleRecordIsFieldByField) {
    auto picture = solid_image(2, 2, 0xFF112233u);
    skin().add_resource_image("root/obstacles/rock", picture);
    tavik::test::Output out;
    write_obstacle(out.stream, rock());
    // Little-endian 32-bit words: a leading zero, position, size, priority (-30 is E2FFFFFF), then
    // the name's length and its four bytes, then the image offset.
    EXPECT_EQ(out.bytes(), hex("00000000 64000000 C8000000 1E000000 28000000 E2FFFFFF 04000000 "
                               "726F636B 01000000 02000000"));

    tavik::test::Input in(out.bytes());
    Obstacle back;
    read_obstacle(in.stream, back);
    ASSERT_TRUE(in.stream.good());
    EXPECT_EQ(back.position(), (Obstacle::Point{100, 200}));
    EXPECT_EQ(back.size(), (Obstacle::Size{30, 40}));
    EXPECT_EQ(back.draw_priority(), -30);
    EXPECT_EQ(back.name(), "rock");
    EXPECT_EQ(back.image_offset(), (Obstacle::Point{1, 2}));
    EXPECT_EQ(back.image(), tavik::wendle::skin()->resource_image("root/obstacles/rock"));
    ASSERT_TRUE(back.image());

    // A truncated record fails the stream and changes nothing.
    tavik::test::Input cut(out.bytes().substr(0, 30));
    Obstacle kept({5, 6}, {7, 8}, "kept", {0, 0});
    read_obstacle(cut.stream, kept);
    EXPECT_TRUE(cut.stream.fail());
    EXPECT_EQ(kept.name(), "kept");
    EXPECT_EQ(kept.position(), (Obstacle::Point{5, 6}));
    // With this mask the stream reports the same truncation by throwing instead of only setting
    // its fail state.
    tavik::test::Input raising(out.bytes().substr(0, 30), tavik::io::Stream::program_mask);
    EXPECT_THROW(read_obstacle(raising.stream, kept), tavik::io::Failure);
}

TEST_F(FieldTest, ObstacleDrawsItsPictureAtTheOffsetOrNothing) {
    skin().add_resource_image("root/obstacles/rock", solid_image(2, 2, 0xFF112233u));
    auto screen = solid_image(8, 8, 0);
    Velk::Graphics g(screen.get());
    // The picture's corner lands at (3 + 1, 4 - 2) = (4, 2), so its 2 by 2 pixels end at (5, 3)
    // and the position itself stays unpainted.
    Obstacle o({3, 4}, {2, 2}, "rock", {1, -2});
    ASSERT_TRUE(o.image());
    o.draw(&g);
    EXPECT_NE(pixel(*screen, 4, 2), 0u);
    EXPECT_NE(pixel(*screen, 5, 3), 0u);
    EXPECT_EQ(pixel(*screen, 3, 4), 0u);

    // A name without a picture: no image and nothing drawn.
    auto clean = solid_image(8, 8, 0);
    Velk::Graphics g2(clean.get());
    o.set_name("missing");
    EXPECT_FALSE(o.image());
    o.draw(&g2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(pixel(*clean, x, y), 0u);
}

TEST(Obstacle, SamePlacementIgnoresTheName) {
    Obstacle a({1, 2}, {3, 4}, "a", {0, 0});
    // The image offset differs as well as the name, and neither counts.
    Obstacle b({1, 2}, {3, 4}, "b", {9, 9});
    EXPECT_TRUE(a.same_placement(b));
    b.set_draw_priority(1);
    EXPECT_FALSE(a.same_placement(b));
    Obstacle c({1, 2}, {3, 5}, "a", {0, 0});
    EXPECT_FALSE(a.same_placement(c));
}
