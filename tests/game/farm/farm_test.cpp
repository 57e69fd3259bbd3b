// The farm built from its location, plants through a day, watering and
// products.
#include <algorithm>

#include "farm_fixture.h"
#include "game/bugs/Bug.h"
#include "game/bugs/FarmBugs.h"
#include "game/bugs/Helper.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/farm/Well.h"
#include "game/session/TutorialManager.h"
#include "velk/graphics/Graphics.h"

using namespace farm_test;

namespace {

// A destination that records the colour of every plain image draw.
class Recorder : public Velk::MemoryImage {
public:
    struct Draw {
        Velk::Image* image;
        int x, y;
        Velk::Color color;
    };
    // Stores the call and paints nothing, so the screen's own pixels stay as they were. The source
    // rectangle and the last argument are dropped, which means a test can check image, place,
    // colour and order, but not clipping.
    void BlitImage(Velk::Image* image, int x, int y, const Velk::Rect&, const Velk::Color& color,
                   int) override {
        draws.push_back({image, x, y, color});
    }
    // In call order, and it grows until a test clears it. The image pointers are borrowed, so
    // compare them while the images still exist.
    std::vector<Draw> draws;
};

// True when the tutorial waits under "farm_location_1".
bool queued(Game& game, const std::string& id) {
    // The result is false both when nothing waits under the key and when other tutorials do. The
    // end check has to come first, since the list is reached through the iterator.
    const auto& q = game.tutorials().queued();
    const auto it = q.find("farm_location_1");
    return it != q.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

} // namespace

TEST_F(FarmTest, BuildsFromTheLocationData) {
    Farm& f = farm();
    EXPECT_FLOAT_EQ(f.day_length(), 60.0f);
    EXPECT_FLOAT_EQ(f.time_left(), 60.0f);
    ASSERT_EQ(f.installed_ridge_count(), 3);
    EXPECT_TRUE(f.offered_ridges().empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ridge(i).name(),
                  "root/locations/location_1/farm/ridges/at_start/ridge_" + std::to_string(i + 1));
        // The centres are 125, 275 and 425 on the row y = 325, the same order as ridge_1 to
        // ridge_3.
        const Point centre{125 + 150 * i, 325};
        EXPECT_EQ(ridge(i).position(), centre);
        EXPECT_FALSE(f.obstacle_grid().is_free(f.obstacle_grid().world_to_cell(centre)));
        EXPECT_EQ(ridge(i).obstacle()->draw_priority(), -10000);
    }
    EXPECT_EQ(f.water_storage().installed_count(), 1);
    EXPECT_EQ(f.product_storage().installed_count(), 1);
    EXPECT_EQ(f.water_capacity(), 10);
    EXPECT_EQ(f.product_capacity(), 10);
    // Finding an obstacle by its name does not prove that it stands on the field, so the result is
    // also looked up in the farm's obstacle list.
    const auto on_field = [&](const std::string& name) {
        const auto o = f.named_obstacle(name);
        return std::find(f.obstacles().begin(), f.obstacles().end(), o) != f.obstacles().end();
    };
    EXPECT_TRUE(on_field("barrel_1"));
    EXPECT_TRUE(on_field("box_1"));
    EXPECT_FALSE(on_field("well_1"));
    EXPECT_FALSE(f.obstacle_grid().is_free(f.obstacle_grid().world_to_cell(60, 510)));
    EXPECT_EQ(f.buy_vegetation_set(), (std::list<std::string>{"rose", "tulip"}));
    EXPECT_EQ(f.well_name(), "well_1");
    EXPECT_EQ(f.pail_name(), "pail_1");
    EXPECT_TRUE(f.weather_chosen());
    EXPECT_EQ(count("product"), 0);

    // A click on a hanging product with room stores it.
    const auto rose = plant("rose", 0);
    rose->new_product();
    ASSERT_TRUE(rose->has_products());
    // The point is 20 above the centre of ridge 0. The rose is freshly planted and not hungry, so
    // the click goes to the product and not to watering.
    f.on_select_press({125, 305});
    EXPECT_EQ(count("product"), 1);
    EXPECT_FALSE(rose->has_products());
    EXPECT_EQ(events_.harvest, 1);
}

TEST_F(FarmTest, FieldObjectsComeInTheFarmsOrderAndRidgesSortBeneathPlants) {
    Farm& f = farm();
    const auto rose = plant("rose", 2);
    f.install_well("pail_1", 1, 2, 3, 4);
    f.add_flying_product(FlyingProduct());
    // The bug is put on the list directly, so the test holds the very pointer that the gathered
    // list must contain.
    auto bug = std::make_shared<Bug>("ant", tavik::math::Point2<float>{5, 5}, &f);
    FarmBugs::of(f)->bugs().push_back(bug);
    f.play_water_effect({400, 100});
    game_->set_helper(std::make_shared<Helper>());
    VisualObjectList objects;
    f.gather_field_objects(objects);

    // Pointers are compared, so each entry must be the same object at the same place in the list,
    // not merely an equal one.
    std::vector<VisualObject*> expected{f.well()};
    for (const auto& o : f.obstacles())
        expected.push_back(o.get());
    for (int i = 0; i < 3; ++i)
        expected.push_back(ridge(i).obstacle().get());
    expected.push_back(rose.get());
    expected.push_back(&f.flying_products().front());
    expected.push_back(bug.get());
    expected.push_back(f.effects().front().get());
    expected.push_back(game_->helper().get());
    expected.push_back(&f.water_storage());
    expected.push_back(&f.product_storage());
    EXPECT_EQ(std::vector<VisualObject*>(objects.begin(), objects.end()), expected);

    sort_by_draw_order(objects);
    // Gives the index in the sorted list. An object that is absent would get the list's size, an
    // index past every real one.
    const auto at = [&](VisualObject* o) {
        return std::distance(objects.begin(), std::find(objects.begin(), objects.end(), o));
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(at(ridge(i).obstacle().get()), at(rose.get()));
}

TEST_F(FarmTest, HungerPeriodsTurnHungryAtHalfAndSpareTheFirstDeathOnce) {
    // A fixed seed makes the random period repeatable; the checks below still accept any length
    // from 25 to 70.
    platform::srand(7);
    const auto rose = plant("rose", 0);
    rose->update(0.5f);
    const float total = rose->hunger_total();
    EXPECT_GE(total, 25.0f);
    EXPECT_LE(total, 70.0f);
    // Keeps the value from just before the step that turned the plant hungry, so the two checks
    // after the loop enclose the threshold. With a total of 50, for example, 25.0 is not yet
    // hungry and the next step, to 24.5, is.
    float before = rose->hunger_left();
    while (!rose->is_hungry()) {
        before = rose->hunger_left();
        rose->update(0.5f);
    }
    EXPECT_LT(rose->hunger_left(), total * 0.5f);
    EXPECT_GE(before, total * 0.5f);
    EXPECT_EQ(events_.hunger, 1);

    // About to starve while the player never saw the lesson: told instead.
    do
        rose->update(0.5f);
    while (rose->hunger_left() > 0.0f && !rose->is_dead());
    EXPECT_FALSE(rose->is_dead());
    EXPECT_EQ(rose->hunger_left(), 0.0f);
    EXPECT_TRUE(queued(*game_, "first_vegetation_dead"));
    rose->update(0.5f); // a new period
    EXPECT_GE(rose->hunger_total(), 25.0f);
    EXPECT_FALSE(rose->is_hungry());

    // Once seen, the plant dies at the period's end and leaves its ridge in
    // that frame.
    user_->mark_shown("first_vegetation_dead");
    // Stops with at most 0.5 s left, so the next step uses up the period. That step goes through
    // the farm, because the ridge must be emptied as well as the plant killed.
    while (rose->hunger_left() > 0.5f)
        rose->update(0.5f);
    farm().simulate(0.5f);
    EXPECT_TRUE(rose->is_dead());
    EXPECT_EQ(events_.starved, 1);
    EXPECT_EQ(ridge(0).vegetation(), nullptr);
    EXPECT_TRUE(rose->is_removed());
}

TEST_F(FarmTest, WithoutAPlayerTheFirstDeathIsNotSpared) {
    session_.set_user(nullptr);
    const auto tulip = plant("tulip", 0);
    // The two steps add up to the tulip's whole period of 40 s, and the second one ends it.
    tulip->update(39.5f);
    tulip->update(0.5f);
    EXPECT_TRUE(tulip->is_dead());
    EXPECT_FALSE(queued(*game_, "first_vegetation_dead"));
    EXPECT_TRUE(queued(*game_, "water"));
}

TEST_F(FarmTest, TheRedOverlayShowsFromThreeQuartersAndStaysBelow192) {
    user_->mark_shown("first_vegetation_dead"); // no sparing in long steps
    const auto tulip = plant("tulip", 0);       // a period of exactly 40 s
    skin_files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
    auto picture = tavik::test::solid_image(4, 4, 0x80112233u);
    skin_files_->add_image("root/vegetations/tulip", picture);
    skin_files_->add_image("root/waterpot", tavik::test::solid_image(2, 2, 0xFFFFFFFFu));
    Recorder screen;
    screen.Create(800, 600);
    // Clears the record before drawing and returns a copy, so a result kept by the caller is not
    // changed by a later draw.
    const auto draw = [&] {
        screen.draws.clear();
        Velk::Graphics g(&screen);
        tulip->draw(&g);
        return screen.draws;
    };
    tulip->update(9.9f); // 30.1 s left: less than three quarters passed
    EXPECT_EQ(draw().size(), 1u);
    EXPECT_FALSE(tulip->hunger_overlay());

    tulip->update(22.1f); // 8 s left
    const auto draws = draw();
    ASSERT_EQ(draws.size(), 3u); // picture, overlay, waterpot
    EXPECT_EQ(draws[1].image, tulip->hunger_overlay().get());
    EXPECT_EQ(draws[1].color, (Velk::Color(255, 255, 255, 38)));
    EXPECT_EQ(draws[1].x, 125);
    // The overlay keeps the picture's alpha, 0x80, and replaces its colour with pure red, so it
    // covers the plant's shape and no more.
    EXPECT_EQ(tavik::test::pixel(*tulip->hunger_overlay(), 1, 1), 0x80FF0000u);
    // Half the pot's width of 2 is taken from the centre: 125 - 1 = 124.
    EXPECT_EQ(draws[2].x, 124); // the waterpot centred on the ridge
    // Each step stops 0.01 s short of the period's end at the latest, because reaching it would
    // kill the plant. With 0.3 s left the step is 0.29, which leaves 0.01 and ends the loop.
    for (float left = tulip->hunger_left(); left > 0.05f; left = tulip->hunger_left()) {
        tulip->update(std::min(0.5f, left - 0.01f));
        for (const auto& d : draw()) {
            // The overlay is picked out by its image, as the limit on alpha does not apply to the
            // picture or the waterpot.
            if (d.image == tulip->hunger_overlay().get()) {
                EXPECT_LE(d.color.alpha, 191);
            }
        }
    }
}

TEST_F(FarmTest, WateringTakesOneWaterAndGathersNothing) {
    Farm& f = farm();
    const auto rose = plant("rose", 0);
    rose->new_product();
    starve(*rose);
    ASSERT_TRUE(rose->is_hungry());
    add_water(2);
    f.on_select_press({125, 305}); // on the plant and on its product
    EXPECT_EQ(f.inventory().count_of(Water()), 1);
    EXPECT_FALSE(rose->is_hungry());
    EXPECT_TRUE(rose->poured_by_player());
    EXPECT_TRUE(rose->has_products());
    EXPECT_EQ(count("product"), 0);

    // Without water: the no-water event, and the product is gathered.
    f.inventory().remove(Water(), 1);
    game_->purge_removed_items();
    starve(*rose);
    f.on_select_press({125, 305});
    ASSERT_TRUE(rose->is_hungry());
    EXPECT_EQ(events_.no_water, 1);
    EXPECT_FALSE(rose->has_products());
    EXPECT_EQ(count("product"), 1);

    // Watering a plant that is not hungry changes nothing.
    const auto tulip = plant("tulip", 1);
    tulip->update(1.0f);
    tulip->pour(false);
    // One second off the 40 s period; a watering that took effect would have started the period
    // afresh.
    EXPECT_FLOAT_EQ(tulip->hunger_left(), 39.0f);
    EXPECT_FALSE(tulip->poured_by_player());
}

TEST_F(FarmTest, EnoughWateringsTurnThePlantIntoItsNextKind) {
    set_skill("grow_up", 4.0f);
    const auto rose = plant("rose", 0);
    rose->new_product();
    for (int i = 0; i < 3; ++i) {
        // Checked before each watering, so the first two must leave no upgrade pending and the
        // third must bring it.
        EXPECT_TRUE(rose->pending_upgrade().empty()) << i;
        starve(*rose);
        rose->pour(true);
    }
    // The counter may run below zero; it is not cut off there.
    EXPECT_FLOAT_EQ(rose->upgrade_left(), -2.0f);
    EXPECT_EQ(rose->pending_upgrade(), "tulip");
    // Filed while the plant is still a rose, so that the change of kind has an old entry to move.
    // Watering only notes the next kind, and the farm's step below carries it out on the same
    // object.
    farm().inventory().add(rose);
    farm().simulate(0.01f);
    EXPECT_STREQ(rose->id(), "tulip");
    EXPECT_FLOAT_EQ(rose->life(), 12.0f);
    EXPECT_FALSE(rose->has_products());
    EXPECT_TRUE(rose->products().nodes().empty());
    const auto& items = farm().inventory().find_group("vegetation")->items();
    // Either no entry or an empty one is accepted for the old kind. The count is tested first
    // because at() throws on a missing key.
    EXPECT_TRUE(items.count("rose") == 0 || items.at("rose").empty()); // re-filed
    EXPECT_EQ(items.at("tulip").size(), 1u);
}
