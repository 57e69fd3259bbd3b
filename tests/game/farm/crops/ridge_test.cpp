/*
 * Checks how a Ridge keeps its centre, its Obstacle's top-left corner, its configured properties
 * and the farm's obstacle grid in step. Attaching a bed to a farm reads its rectangle and picture
 * from its property node; later edits of that node, or calls to the setters, move bed and obstacle
 * together, and the grid too once the bed is flagged as being in it. Further tests cover which
 * location's rectangles are shown, the ridge record and taking a plant off its bed. The properties
 * and pictures have to be in place before a bed is attached.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/field_fixture.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/saving/StreamBindings.h"
#include "game/support/fake_game.h"

using namespace tavik::quorvanel;
using Point = Ridge::Point;
using Size = Ridge::Size;

namespace {

// The XML in the attach test spells out this same path, and the property edits go through it, so
// the two have to stay equal.
const char* const kBedNode = "root/locations/field_farm/farm/ridges/at_start/ridge_1";

std::shared_ptr<Ridge> new_bed(const std::string& name = kBedNode) {
    auto obstacle = std::make_shared<Obstacle>(Point{0, 0}, Size{50, 50}, "", Point{0, 0});
    // The priority is added to the obstacle's y to give its draw order, so a bed at y 75 gets 75 -
    // 10000, far below the field's other objects.
    obstacle->set_draw_priority(-10000);
    return std::make_shared<Ridge>(Point{0, 0}, Size{50, 50}, obstacle, name);
}

// The current location and the two screen flags are set through free functions and would last into
// the next test, so TearDown puts them back before the base fixture is taken down.
class RidgeTest : public FieldTest {
protected:
    void TearDown() override {
        set_current_location("");
        set_farm_shop_shown(false);
        set_play_screen_shown(false);
        FieldTest::TearDown();
    }
};

} // namespace

TEST_F(RidgeTest, AttachMovesTheBedToItsConfiguredRectangle) {
    make_properties(R"(<?xml version="1.0" encoding="utf-8"?>
<root><locations><field_farm><farm><ridges><at_start>
  <ridge_1 position="75; 75" dimensions="50; 50" image="bed" image_offset="2; 3"/>
</at_start></ridges></farm></field_farm></locations></root>)");
    auto picture = tavik::test::solid_image(2, 2, 0xFF00FF00u);
    skin().add_resource_image("root/obstacles/bed", picture);
    // A bare farm reaches only the map of its game (it leaves it when it goes).
    game_test::FakeGame game;
    Farm farm(game.roles(), nullptr, "bare_field"); // a location without data
    auto bed = new_bed();
    bed->attach(&farm);
    EXPECT_EQ(bed->farm(), &farm);
    // position() is the centre while the obstacle holds the corner: 75 + 50 / 2 = 100.
    EXPECT_EQ(bed->position(), (Point{100, 100}));
    EXPECT_EQ(bed->obstacle()->position(), (Point{75, 75}));
    EXPECT_EQ(bed->obstacle()->image(), tavik::wendle::skin()->resource_image("root/obstacles/bed"));
    ASSERT_TRUE(bed->obstacle()->image());
    EXPECT_EQ(bed->obstacle()->image_offset(), (Point{2, 3}));
    EXPECT_EQ(bed->obstacle()->draw_order(), 75 - 10000);

    // A dimensions change keeps the top-left corner.
    set_property("common_property_manager_id", kBedNode, "dimensions", "60; 40");
    // The corner stays at (75, 75), so the centre moves to 75 + 60 / 2 = 105 and 75 + 40 / 2 = 95.
    EXPECT_EQ(bed->position(), (Point{105, 95}));
    EXPECT_EQ(bed->obstacle()->position(), (Point{75, 75}));
    EXPECT_EQ(bed->obstacle()->size(), (Size{60, 40}));
    set_property("common_property_manager_id", kBedNode, "image", "none");
    EXPECT_FALSE(bed->obstacle()->image());
}

TEST_F(RidgeTest, OddSizesHalveTowardZero) {
    game_test::FakeGame game;
    Farm farm(game.roles(), nullptr, "bare_field"); // a location without data
    auto bed = new_bed();
    bed->attach(&farm); // no properties: the defaults stand
    bed->set_dimensions({51, 51});
    bed->set_position({10, 10});
    // set_position() takes the corner, position() returns the centre. 51 / 2 is cut to 25, which
    // gives 10 + 25 = 35.
    EXPECT_EQ(bed->position(), (Point{35, 35}));
}

TEST_F(RidgeTest, MovingReMarksOnlyBedsInTheGrid) {
    game_test::FakeGame game;
    Farm farm(game.roles(), nullptr, "bare_field"); // a location without data
    WayMap& grid = farm.obstacle_grid();
    auto bed = new_bed();
    bed->attach(&farm);
    const auto empty = tavik::test::grid_counters(grid);
    bed->set_position({100, 100}); // not in the grid
    EXPECT_EQ(tavik::test::grid_counters(grid), empty);

    grid.add_rect(bed->obstacle()->position(), 50, 50);
    // The flag marks nothing by itself: the rectangle is added by hand first, and the flag then
    // makes later moves take the old marks out and put new ones in.
    bed->set_in_grid(true);
    bed->set_position({300, 300});
    EXPECT_TRUE(grid.is_free(grid.world_to_cell(125, 125)));
    EXPECT_FALSE(grid.is_free(grid.world_to_cell(325, 325)));
    bed->set_dimensions({100, 20});
    // The bed now covers x 300 to 400 and y 300 to 320, so (390, 315) lies in the part it has just
    // gained.
    EXPECT_FALSE(grid.is_free(grid.world_to_cell(390, 315)));
    grid.remove_rect(bed->obstacle()->position(), 100, 20);
    // One removal must bring back the first counters. A move that left an old rectangle behind or
    // marked twice would show up here.
    EXPECT_EQ(tavik::test::grid_counters(grid), empty);
}

TEST_F(RidgeTest, HoldersAreActiveOnlyForTheShownLocation) {
    RidgeRectangleHolder here("root/a", {0, 0}, {50, 50}, "meadow");
    RidgeRectangleHolder there("root/b", {0, 0}, {50, 50}, "forest");
    set_current_location("meadow");
    EXPECT_FALSE(here.is_shown()); // neither screen shown
    set_play_screen_shown(true);
    EXPECT_TRUE(here.is_shown());
    EXPECT_FALSE(there.is_shown());
    set_play_screen_shown(false);
    set_farm_shop_shown(true);
    EXPECT_TRUE(here.is_shown());
    // The same question through the base type must reach the ridge's own answer, because general
    // property code may hold only that type.
    tavik::wendle::RectanglePropertyHolder& base = here;
    EXPECT_TRUE(base.is_shown());
}

TEST_F(RidgeTest, RecordsRoundTripWithAndWithoutAPlant) {
    skin().add_resource_image("root/obstacles/bed", tavik::test::solid_image(1, 1, 0xFFFFFFFFu));
    auto bed = std::make_shared<Ridge>(
        Point{100, 90}, Size{50, 40},
        std::make_shared<Obstacle>(Point{75, 70}, Size{50, 40}, "bed", Point{1, 1}), "bed_9");
    bed->set_in_grid(true);
    game_test::Written out;
    write_ridge(out.stream, *bed);
    auto plant = std::make_shared<Vegetation>();
    plant->reset_to("rose");
    bed->set_vegetation(plant);
    write_ridge(out.stream, *bed);
    ASSERT_TRUE(out.stream.good());

    game_test::Reading in(out.bytes());
    Ridge empty, planted;
    read_ridge(in.stream, empty);
    read_ridge(in.stream, planted);
    ASSERT_TRUE(in.stream.good());
    EXPECT_EQ(empty.vegetation(), nullptr);
    EXPECT_EQ(empty.position(), (Point{100, 90}));
    EXPECT_EQ(empty.dimensions(), (Size{50, 40}));
    EXPECT_TRUE(empty.in_grid());
    EXPECT_EQ(empty.name(), "bed_9");
    ASSERT_TRUE(empty.obstacle());
    EXPECT_EQ(empty.obstacle()->position(), (Point{75, 70}));
    EXPECT_TRUE(empty.obstacle()->image());
    ASSERT_NE(planted.vegetation(), nullptr);
    EXPECT_STREQ(planted.vegetation()->id(), "rose");

    // A cut record fails the stream and leaves the ridge as it was.
    const std::string bytes = out.bytes();
    game_test::Reading cut(bytes.substr(0, bytes.size() - 6));
    Ridge a;
    // The cut falls in the second record. The first read succeeds, the second fails, and the plant
    // it had begun to read must not end up on the ridge.
    read_ridge(cut.stream, a);
    read_ridge(cut.stream, a);
    EXPECT_TRUE(cut.stream.fail());
    EXPECT_EQ(a.vegetation(), nullptr);
}

TEST_F(RidgeTest, RemovingAPlantMarksItRemoved) {
    auto bed = new_bed();
    auto plant = std::make_shared<Vegetation>();
    // The test sets the plant's link back to its bed itself, so that the removal has both
    // directions to clear.
    plant->set_ridge(bed.get());
    bed->set_vegetation(plant);
    EXPECT_EQ(bed->vegetation(), plant.get());
    bed->remove_vegetation();
    EXPECT_EQ(bed->vegetation(), nullptr);
    EXPECT_TRUE(plant->is_removed());
    EXPECT_EQ(plant->ridge(), nullptr);
    bed->remove_vegetation(); // nothing there
}
