/*
 * Checks the field side of a farm without playing a day. The first test moves a named obstacle
 * between the farm's store of names, its obstacle list and the counters of its grid, and expects
 * the three to agree after each step. The others check what a game keeps for its farms and the
 * state of a plant that stands on no ridge.
 */
#include <gtest/gtest.h>

#include "field_fixture.h"
#include "game/bugs/BugAnimationSelecter.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/session/Game.h"
#include "game/shell/Factories.h"
#include "game/support/fake_game.h"

using namespace tavik::quorvanel;
using Point = tavik::math::Point2<int>;

TEST_F(FieldTest, NamedObstaclesGoOnTheFieldOnce) {
    game_test::FakeGame game;
    Farm farm(game.roles(), nullptr, "bare_field"); // a location without data
    EXPECT_EQ(farm.obstacle_grid().columns(), 33);
    EXPECT_EQ(farm.obstacle_grid().rows(), 41);
    auto shed =
        std::make_shared<Obstacle>(Point{100, 100}, Obstacle::Size{50, 30}, "shed", Point{});
    farm.set_named_obstacle("shed", shed);
    EXPECT_EQ(farm.named_obstacle("shed"), shed);
    EXPECT_EQ(farm.named_obstacle("none"), nullptr);
    EXPECT_TRUE(farm.obstacles().empty()); // kept, not on the field

    farm.add_named_obstacle("shed");
    // A repeated add must not stack: the list stays at one entry and the cell counter at 1, so the
    // single removal below brings it back to 0.
    farm.add_named_obstacle("shed");
    ASSERT_EQ(farm.obstacles().size(), 1u);
    EXPECT_EQ(farm.obstacle_grid().counter(4, 7), 1);
    EXPECT_EQ(farm.obstacle_name(shed.get()), "shed");
    EXPECT_EQ(farm.obstacle_name(nullptr), "");

    farm.add_named_obstacle("unknown"); // only takes an old one off
    EXPECT_FALSE(farm.remove_named_obstacle("unknown"));
    EXPECT_TRUE(farm.remove_named_obstacle("shed"));
    EXPECT_FALSE(farm.remove_named_obstacle("shed"));
    EXPECT_TRUE(farm.obstacles().empty());
    EXPECT_EQ(farm.obstacle_grid().counter(4, 7), 0);
}

TEST_F(FieldTest, GameOwnsTheWeatherAndOneStripCachePerKind) {
    make_properties({}, R"(<?xml version="1.0" encoding="utf-8"?>
<root><common><whether><rain bug_arrive="0.5"/></whether></common></root>)");
    Game game{game_makers()};
    // 0.5 has an exact binary form, so plain equality holds for the float.
    EXPECT_EQ(game.weather().bug_arrive(2), 0.5f);
    BugAnimationSelecter& move = game.bug_animation_selecter("move");
    EXPECT_EQ(&game.bug_animation_selecter("move"), &move);
    EXPECT_EQ(move.name(), "move");
    EXPECT_NE(&game.bug_animation_selecter("stand"), &move);
}

TEST_F(FieldTest, PlantsAreFieldObjectsOfTheirRidge) {
    Vegetation plant;
    // Compiles only while Vegetation derives publicly from VisualObject.
    VisualObject& object = plant;
    EXPECT_EQ(object.draw_order(), 0);
    EXPECT_EQ(plant.game(), nullptr);
}
