// Products on plants, the farm day, field input, reload, bad data and the
// same day from the same seed.
#include <algorithm>

#include "farm_fixture.h"
#include "game/bugs/Bug.h"
#include "game/bugs/FarmBugs.h"
#include "game/common/CursorKind.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/FarmListener.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/farm/Well.h"
#include "game/items/QuestItem.h"
#include "game/shell/Factories.h"
#include "platform/window/msgbox.h"
#include "t/Exception.h"
#include "wendle/properties/PropertyManager.h"

using namespace farm_test;

namespace {

// A quest item lying at p, marked in the grid under its id.
std::shared_ptr<QuestItem> lay_item(Farm& f, const Point& p, const char* id = "key") {
    auto item = std::make_shared<QuestItem>();
    item->set_id(id);
    item->set_position(p);
    // The id from the grid is the item's key in the map, which is how a picked-up item's marks can
    // be found again and freed.
    f.dropped_items()[f.obstacle_grid().add_dynamic_obstacle(p, 20)] = item;
    return item;
}

} // namespace

TEST_F(FarmTest, ProductChoiceFollowsTheProbabilities) {
    const auto trio = plant("trio", 0);
    platform::srand(4242);
    int figs = 0;
    for (int i = 0; i < 10000; ++i) {
        trio->products().spawn_product();
        // The plant is emptied after each spawn, so the new product is found on node 0.
        figs += trio->products().node_products()[0]->id() == std::string("fig");
        trio->products().clear_products();
    }
    // The same draws: node, choice, target angle, spin.
    platform::srand(4242);
    int expected = 0;
    for (int i = 0; i < 10000; ++i) {
        platform::rand();
        // The draw is spread over a total weight of 4, and figs own the upper half. A draw of
        // 20000 gives about 2.44 and is a fig; 10000 gives about 1.22 and is not.
        const float t = static_cast<float>(platform::rand() / 32767.0) * 4.0f;
        expected += t >= 2.0f;
        // The angle and the spin do not affect the choice, but their draws must be used up to keep
        // this loop in step with spawn_product().
        platform::rand();
        platform::rand();
    }
    EXPECT_EQ(figs, expected);
    // With even odds the standard deviation over 10000 tries is 50, so 300 is a wide margin. The
    // exact comparison above is the strict test; this one shows that the odds are really even.
    EXPECT_NEAR(figs, 5000, 300);
}

TEST_F(FarmTest, NodeTablesAndShrinkingNodeLists) {
    const auto mix = plant("mix", 0);
    for (int i = 0; i < 50; ++i) {
        mix->products().spawn_product();
        // Which node fills first is random, but two spawns fill both. Each node has its own table,
        // so plum and apple must sit at their places in all 50 rounds.
        mix->products().spawn_product();
        ASSERT_STREQ(mix->products().node_products()[0]->id(), "plum");
        ASSERT_STREQ(mix->products().node_products()[1]->id(), "apple");
        EXPECT_FALSE(mix->products().has_free_node());
        mix->products().clear_products();
    }
    mix->products().spawn_product();
    mix->products().spawn_product();
    ASSERT_EQ(mix->products().products().size(), 2u);
    // The edit reaches the living plant: node 1 goes and takes its apple along, while the plum on
    // node 0 stays.
    property("vegetation", "root/vegetations/mix/nodes", "nodes_count")->set_value("1");
    EXPECT_EQ(mix->products().nodes().size(), 1u);
    ASSERT_EQ(mix->products().products().size(), 1u);
    EXPECT_STREQ(mix->products().products().front()->id(), "plum");
}

TEST_F(FarmTest, OverlappingProductsNeedRoomUnlessTheyCarryBonuses) {
    // Nine apples leave one place free in a product storage that holds ten.
    for (int i = 0; i < 9; ++i) {
        auto apple = std::make_shared<Product>();
        apple->reset_to("apple");
        game_->add_item(apple);
    }
    const auto twin = plant("twin", 0);
    twin->products().spawn_product();
    twin->products().spawn_product();
    farm().on_select_press({127, 305}); // within both circles
    EXPECT_EQ(count("product"), 10);
    // One press touches both products. The first takes the last place; the second finds none, is
    // reported once and stays on the plant.
    EXPECT_EQ(events_.no_room, 1);
    EXPECT_EQ(twin->products().products().size(), 1u);
    // Only the product that was taken gets a controller for its effect.
    EXPECT_EQ(farm().controllers().size(), 1u);

    const auto jewel = plant("jewel", 1);
    jewel->new_product();
    farm().on_select_press({275, 305});
    EXPECT_FALSE(jewel->has_products()); // taken although full, not stored
    EXPECT_EQ(count("product"), 10);
}

TEST_F(FarmTest, AFrameThatEndsTheDayStepsNothing) {
    Farm& f = farm();
    const auto tulip = plant("tulip", 0);
    f.update(1.0f);
    f.play_water_effect({10, 10});
    const float left = tulip->hunger_left();
    // The day lasts 60 seconds, so 1 + 59 ends it exactly. Such a frame clears the effects and
    // returns before the plants are stepped, and so the hunger stays where the first second left
    // it.
    f.update(59.0f);
    EXPECT_TRUE(f.is_day_over());
    EXPECT_EQ(f.time_left(), 0.0f);
    EXPECT_TRUE(f.effects().empty());
    EXPECT_EQ(tulip->hunger_left(), left);
}

TEST_F(FarmTest, TheDayStartSoundPlaysOnceAndTheSessionSaves) {
    Farm& f = farm();
    game_->start_next_day();
    EXPECT_EQ(game_->day(), 1);
    // A new day only asks for the sound; the first update afterwards plays it and clears the
    // request.
    EXPECT_TRUE(f.day_start_sound_pending());
    EXPECT_FALSE(f.weather_chosen());
    EXPECT_EQ(session_.save_count(), 1);
    f.update(0.1f);
    EXPECT_FALSE(f.day_start_sound_pending());
    // Saving needs a user in the session, so the count must stay at 1 although another day starts.
    session_.set_user(nullptr);
    game_->start_next_day(); // without a player nothing is saved
    EXPECT_EQ(session_.save_count(), 1);
}

// What a farm tells the view that shows it, in order.
struct ToldView : FarmListener {
    // One entry per call, in call order, lets a single comparison catch wrong values, a wrong
    // order and extra calls. std::to_string writes six decimals, hence "step 58.500000".
    std::vector<std::string> told;
    void on_day_step(float time_left) override {
        told.push_back("step " + std::to_string(time_left));
    }
    void on_weather_chosen(WeatherKind kind) override {
        told.push_back("weather " + std::to_string(weather_index(kind)));
    }
    void on_well_replaced() override { told.push_back("well"); }
    void on_farm_gone() override { told.push_back("gone"); }
};

TEST_F(FarmTest, TheFarmTellsItsViewTheTimeLeftTheWeatherTheWellAndItsEnd) {
    Farm& f = farm();
    ToldView view;
    f.set_listener(&view);
    f.update(1.5f);
    // Far more than the 58.5 seconds left: the listener is told 0, not a negative time.
    f.update(100.0f); // the day ends
    game_->set_day(6);
    game_->start_next_day();
    platform::srand(5);
    const int kind = [] {
        platform::srand(5);
        return platform::rand() % 3;
    }();
    // The prediction has used up the first number, so the seed is set again to let reset_field()
    // draw that same number.
    platform::srand(5);
    f.reset_field();
    f.reset_field(); // chosen already: nothing to tell
    f.install_well("pail_1", 1, 2, 3, 4);
    ASSERT_TRUE(f.well());
    EXPECT_EQ(view.told, (std::vector<std::string>{"step 58.500000", "step 0.000000",
                                                   "weather " + std::to_string(kind), "well"}));
    // The farm outlives the local view and tells its listener when it goes, so the view must be
    // taken off before the test ends.
    f.set_listener(nullptr);
    f.update(1.0f);
    EXPECT_EQ(view.told.size(), 4u);

    {
        // Its own scope makes this farm end while the view is still alive to hear it.
        Farm lone(nullptr, nullptr);
        lone.set_listener(&view);
    }
    EXPECT_EQ(view.told.back(), "gone");
}

TEST_F(FarmTest, ResetChoosesTheWeatherOnceFromDayFiveAndFreesTheField) {
    Farm& f = farm();
    game_->set_day(3);
    game_->start_next_day(); // day 4
    platform::srand(99);
    f.reset_field();
    EXPECT_EQ(f.weather_kind(), WeatherKind::normal);
    // If the reset had drawn a number, this would be the second one after the seed and not the
    // first.
    const int untouched = platform::rand();
    platform::srand(99);
    EXPECT_EQ(platform::rand(), untouched); // no draw at day 4

    game_->start_next_day(); // day 5
    platform::srand(5);
    const int expected = [] {
        platform::srand(5);
        return platform::rand() % 3;
    }();
    platform::srand(5);
    f.reset_field();
    EXPECT_EQ(weather_index(f.weather_kind()), expected);
    // The number after the reset has to be the second of the sequence, which proves that the
    // weather used exactly one.
    const int next = platform::rand();
    platform::srand(5);
    platform::rand();
    EXPECT_EQ(platform::rand(), next); // one draw only
    f.reset_field();                   // chosen already: no second draw
    EXPECT_EQ(weather_index(f.weather_kind()), expected);

    lay_item(f, {500, 200});
    const auto bush = plant("bush", 1);
    game_->set_bug_item_count("key", 1);
    f.drop_bug_items({"key"}, {600, 250});
    auto nut = std::make_shared<Product>();
    nut->reset_to("nut");
    bush->drop_product({275, 305}, nut);
    ASSERT_EQ(f.flying_products().size(), 1u);
    // The laid item, the item dropped for a bug and the falling nut each hold one mark in the
    // grid. The reset must free the marks along with the lists, or the cells would stay blocked by
    // nothing.
    EXPECT_EQ(f.obstacle_grid().dynamic_obstacles().size(), 3u);
    f.reset_field();
    EXPECT_TRUE(f.obstacle_grid().dynamic_obstacles().empty());
    EXPECT_TRUE(f.dropped_items().empty());
    EXPECT_TRUE(f.flying_products().empty());
    EXPECT_TRUE(f.controllers().empty());
}

TEST_F(FarmTest, AFallingProductWithoutCellsIsLostWithoutADraw) {
    const auto bush = plant("bush", 0);
    auto nut = std::make_shared<Product>();
    nut->reset_to("nut");
    platform::srand(11);
    bush->drop_product({125, 0}, nut); // far above its ridge: no rows
    EXPECT_TRUE(farm().flying_products().empty());
    // Getting the first number after the seed shows that the lost product drew none. A stray draw
    // would shift the random choices that follow it.
    const int next = platform::rand();
    platform::srand(11);
    EXPECT_EQ(platform::rand(), next);
}

TEST_F(FarmTest, ManualWorkOffStillTakesDroppedItems) {
    Farm& f = farm();
    f.set_manual_work(false);
    user_->mark_shown("first_vegetation_dead"); // no sparing in long steps
    const auto tulip = plant("tulip", 0);
    tulip->update(25.0f);
    ASSERT_TRUE(tulip->is_hungry());
    // Water is at hand, so the plant can stay thirsty only because manual work is off.
    add_water(1);
    lay_item(f, {125, 360});
    // The press is 15 pixels from the item at (125, 360), within its reach, and on the plant as
    // well. The item is taken; the plant gets nothing.
    f.on_select_press({125, 345}); // on the plant and on the item
    EXPECT_TRUE(f.dropped_items().empty());
    EXPECT_EQ(events_.taken, 1);
    EXPECT_TRUE(tulip->is_hungry());
    EXPECT_EQ(f.inventory().count_of(Water()), 1);
    EXPECT_EQ(f.cursor_kind_at({125, 345}), CursorKind::none);
}

// A thirsty plant's bloom: while water is left a click there pours, and the
// cursor shows the pour (the watering tip lets only a pour through); without
// water it shows the pick the click then makes.
TEST_F(FarmTest, AThirstyPlantsBloomShowsThePourWhileWaterIsLeft) {
    Farm& f = farm();
    const auto rose = plant("rose", 0);
    rose->new_product();
    starve(*rose);
    ASSERT_TRUE(rose->is_hungry());
    const Point bloom = rose->products().node_point(0, rose->plant_point());
    // Makes sure that the point really is on the bloom, since otherwise the cursor checks below
    // could pass for the plant alone.
    ASSERT_NE(rose->products().hover(bloom, rose->plant_point()), 0);
    EXPECT_EQ(f.cursor_kind_at(bloom), CursorKind::gather_product);
    add_water(1);
    EXPECT_EQ(f.cursor_kind_at(bloom), CursorKind::pour);
    f.on_select_press(bloom);
    EXPECT_FALSE(rose->is_hungry());
    EXPECT_EQ(f.inventory().count_of(Water()), 0);
    // The press used the water and did not pick: the product is still there for a second click.
    EXPECT_TRUE(rose->has_products());
}

TEST_F(FarmTest, DroppedItemsAreHitBelowTwentyPixels) {
    Farm& f = farm();
    lay_item(f, {500, 100});
    // The offsets 19 and 6 give 361 + 36 = 397, just under 20 * 20 = 400. Offsets 12 and 16 give
    // exactly 400 and miss, so the limit itself is outside.
    EXPECT_EQ(f.cursor_kind_at({519, 106}), CursorKind::gather_product); // 19.9 px
    EXPECT_EQ(f.cursor_kind_at({512, 116}), CursorKind::none); // exactly 20 px
    // The press must use the same limit as the cursor, or a click would take an item for which no
    // hand was shown.
    f.on_select_press({512, 116});
    EXPECT_EQ(f.dropped_items().size(), 1u);
    f.on_select_press({519, 106});
    EXPECT_TRUE(f.dropped_items().empty());
    EXPECT_EQ(game_->inventory().find_group("quest_item")->count(), 1);
}

TEST_F(FarmTest, SetRidgesInstallsPlantedRidgesFirst) {
    Farm& f = farm();
    const auto a = plant("rose", 0);
    // The plant is also put into the inventory, so that its purge can be seen when its ridge is
    // taken away at the end.
    f.inventory().add(a);
    // The ridges are noted by address before the calls below move them between the installed,
    // offered and hidden lists.
    Ridge* A = &ridge(0);
    Ridge* B = &ridge(1);
    Ridge* C = &ridge(2);
    const auto ids = [](const Farm::RidgeList& list) {
        std::vector<Ridge*> v;
        for (const auto& r : list)
            v.push_back(r.get());
        return v;
    };
    // The first number is how many ridges are installed, the second how many are offered. The
    // planted A takes the first installed place, and the offered C does not block the grid.
    f.set_ridges(2, 1);
    EXPECT_EQ(ids(f.ridges()), (std::vector<Ridge*>{A, B}));
    EXPECT_EQ(ids(f.offered_ridges()), (std::vector<Ridge*>{C}));
    EXPECT_TRUE(f.hidden_ridges().empty());
    EXPECT_TRUE(f.obstacle_grid().is_free(f.obstacle_grid().world_to_cell(425, 325)));
    f.set_ridges(1, 0);
    EXPECT_EQ(ids(f.ridges()), (std::vector<Ridge*>{A}));
    EXPECT_TRUE(f.offered_ridges().empty());
    EXPECT_EQ(ids(f.hidden_ridges()), (std::vector<Ridge*>{B, C}));
    // Asking for more than the three ridges there are is refused as a whole instead of being cut
    // down to three.
    f.set_ridges(5, 0); // more than exist: nothing changes
    EXPECT_EQ(ids(f.ridges()), (std::vector<Ridge*>{A}));
    f.set_ridges(0, 0);
    EXPECT_TRUE(f.ridges().empty());
    EXPECT_EQ(ids(f.hidden_ridges()), (std::vector<Ridge*>{A, B, C}));
    // With no installed ridge left even the planted one is hidden, and its plant is marked
    // removed, unlinked from the ridge and purged from the inventory.
    EXPECT_TRUE(a->is_removed());
    EXPECT_EQ(A->vegetation(), nullptr);
    EXPECT_EQ(f.inventory().count_of(*a), 0); // purged
}

TEST_F(FarmTest, PlantingNeedsAnEmptyRidge) {
    Farm& f = farm();
    EXPECT_FALSE(f.plant_random_ridge(nullptr));
    std::vector<std::shared_ptr<Vegetation>> plants;
    for (int i = 0; i < 3; ++i) {
        plants.push_back(std::make_shared<Vegetation>());
        plants.back()->reset_to("tulip");
        EXPECT_TRUE(f.plant_random_ridge(plants.back()));
    }
    auto extra = std::make_shared<Vegetation>();
    // The three ridges are full, so a fourth plant is turned down just as a null one is.
    EXPECT_FALSE(f.plant_random_ridge(extra));
    EXPECT_EQ(f.planted_ridge_count(), 3);
    // The ridge is chosen at random, so the test checks that plant and ridge point at each other
    // and not which ridge it was.
    for (const auto& p : plants)
        EXPECT_EQ(p->ridge()->vegetation(), p.get());
    EXPECT_FALSE(f.has_empty_ridge());
    plants[1]->mark_removed();
    // A plant marked as removed no longer holds its ridge: the ridge counts as empty and can be
    // taken.
    EXPECT_TRUE(f.take_empty_ridge());
    EXPECT_EQ(f.planted_ridge_count(), 2);
}

TEST_F(FarmTest, ReloadRegistersLyingThingsUnderFreshIds) {
    // An untouched farm of the same location supplies the grid without lying things, to which the
    // expected marks are added below.
    Farm fresh(&game_->roles(), game_->makers().creatures, "location_1");
    Farm& f = farm();
    // As a read record leaves them: ids from another grid.
    auto item = std::make_shared<QuestItem>();
    item->set_id("key");
    item->set_position({300, 150});
    // The ids 7, 3 and 5 mean nothing in this grid. After the reload the numbering starts at 0,
    // with dropped items before flying products.
    f.dropped_items()[7] = item;
    const auto rose = plant("rose", 0);
    const std::vector<Point> places{{200, 150}, {400, 150}};
    for (int i = 0; i < 2; ++i) {
        auto apple = std::make_shared<Product>();
        apple->reset_to("apple");
        apple->set_position(places[static_cast<std::size_t>(i)]);
        f.add_flying_product(FlyingProduct(i == 0 ? 3 : 5, nullptr, apple, *rose));
    }
    f.reload();
    ASSERT_EQ(f.dropped_items().size(), 1u);
    EXPECT_EQ(f.dropped_items().begin()->first, 0);
    EXPECT_EQ(f.flying_products().front().mark_id(), 1);
    EXPECT_EQ(f.flying_products().back().mark_id(), 2);
    // Working on a copy leaves the fresh farm alone. Items are marked with a radius of 20 and
    // products with 25, and the counters must match cell for cell.
    WayMap expected = fresh.obstacle_grid();
    expected.add_dynamic_obstacle({300, 150}, 20);
    for (const Point& p : places)
        expected.add_dynamic_obstacle(p, 25);
    EXPECT_EQ(counters(f.obstacle_grid()), counters(expected));

    game_->set_bug_item_count("gem", 1);
    f.drop_bug_items({"gem"}, {600, 250});
    ASSERT_EQ(f.dropped_items().size(), 2u);
    EXPECT_EQ(f.dropped_items().at(0), item);
    // Ids 0 to 2 are in use, so the next one is 3. Had the old keys been kept, a new id could meet
    // one of them and replace its item.
    EXPECT_TRUE(f.dropped_items().count(3));
}

TEST_F(FarmTest, BadLocationDataBuildsWhatItCan) {
    for (const char* location : {"nowhere", "no_farm"}) {
        Farm f(&game_->roles(), game_->makers().creatures, location);
        // Without usable farm data the day falls back to 10 seconds, and obstacles and barrels
        // stay empty.
        EXPECT_FLOAT_EQ(f.day_length(), 10.0f) << location;
        EXPECT_TRUE(f.obstacles().empty());
        EXPECT_EQ(f.water_storage().level_count(), 0);
        EXPECT_EQ(f.installed_ridge_count(), 3); // ridges come from the properties
        f.play_water_effect({1, 1});             // no barrel: no effect
        EXPECT_TRUE(f.effects().empty());
    }
    Farm odd(&game_->roles(), game_->makers().creatures, "odd_farm");
    EXPECT_FLOAT_EQ(odd.time_left(), 12.0f);
    ASSERT_EQ(odd.obstacles().size(), 2u);
    EXPECT_EQ(odd.obstacles().front()->position(), (Point{100, 0}));
    // An obstacle without height is kept in the list, not skipped, so code that walks the
    // obstacles has to cope with a zero size.
    EXPECT_EQ(odd.obstacles().front()->size(), (Obstacle::Size{40, 0}));
    EXPECT_EQ(odd.obstacles().back()->position(), (Point{2147483647, -5}));

    const auto neg = plant("neg", 0);
    EXPECT_TRUE(neg->products().nodes().empty());
    EXPECT_TRUE(neg->products().plant_products().empty());
}

TEST_F(FarmTest, BugsWithoutDataTakeTheDefaultsAndAreHitOnTheField) {
    std::vector<std::string> boxes;
    platform::set_message_box_hook(
        [&](HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
            // Any box raised while the bugs are made would be noted here, and the answer IDOK
            // keeps the test from waiting for a click.
            boxes.push_back(text + "|" + caption + "|" + std::to_string(flags) + "|" +
                            std::to_string(owner == nullptr));
            return platform::IDOK;
        });
    farm().create_bug("ghost", {300, 20});
    farm().create_bug("ant", {10, 20});
    // The hook holds a reference to the local boxes, so it has to be removed before that list goes
    // out of scope.
    platform::set_message_box_hook(nullptr);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(FarmBugs::of(farm())->bugs().size(), 2u);
    // The name ghost has no data of its own, so this is the default life.
    EXPECT_FLOAT_EQ(FarmBugs::of(farm())->bugs().front()->life(), 5.0f);
    const auto ant = FarmBugs::of(farm())->bugs().back();
    EXPECT_EQ(farm().cursor_kind_at({15, 20}), CursorKind::attack);
    EXPECT_TRUE(farm().bug_tutorial_requested());
    farm().on_select_press({15, 20});
    farm().on_select_press({15, 20});
    // Two presses kill the ant, but it stays in the list until the next farm step removes it;
    // until then it can still be pressed.
    EXPECT_TRUE(ant->is_removable());
    EXPECT_EQ(game_->experience(), 4);
    // Pressed again before the next farm step (as when the helper killed
    // it): the death is not counted twice.
    farm().on_select_press({15, 20});
    EXPECT_EQ(game_->experience(), 4);
    farm().simulate(0.1f);
    ASSERT_EQ(FarmBugs::of(farm())->bugs().size(), 1u);
    EXPECT_EQ(FarmBugs::of(farm())->bugs().front()->name(), "ghost");
}

TEST_F(FarmTest, PlantRecordsRoundTripAndRefuseBadCounts) {
    const auto rose = plant("rose", 0);
    rose->new_product();
    rose->update(3.0f);
    tavik::test::Output out;
    rose->write(out.stream);
    Vegetation back;
    {
        tavik::test::Input in(out.bytes());
        back.read(in.stream);
        ASSERT_FALSE(in.stream.fail());
    }
    EXPECT_STREQ(back.id(), "rose");
    EXPECT_FLOAT_EQ(back.hunger_left(), rose->hunger_left());
    EXPECT_FLOAT_EQ(back.product_timer(), rose->product_timer());
    ASSERT_EQ(back.products().node_products().size(), 1u);
    EXPECT_STREQ(back.products().node_products()[0]->id(), "apple");
    // Both lists must share one product after reading. Two copies would drift apart as soon as one
    // of them changed.
    EXPECT_EQ(back.products().products().front(), back.products().node_products()[0]);

    const std::string truncated = out.bytes().substr(0, out.bytes().size() - 5);
    Vegetation cut;
    tavik::test::Input in(truncated, tavik::io::Stream::program_mask);
    EXPECT_THROW(cut.read(in.stream), tavik::io::Failure);

    // Neither a negative count nor one with no data behind it may be taken as a size to read or
    // reserve.
    for (const int32_t bad : {-1, 1000000}) {
        tavik::test::Input counts(tavik::test::le32(1) + tavik::test::le32(bad));
        ProductOnVegetation products(rose.get());
        read_products(counts.stream, products);
        EXPECT_TRUE(counts.stream.fail()) << bad;
    }
}

TEST_F(FarmTest, AKindGoneFromTheDataLoadsWithTheDefaultsAndNoNodes) {
    std::string bytes;
    {
        const auto rose = plant("rose", 0);
        rose->new_product();
        tavik::test::Output out;
        rose->write(out.stream);
        bytes = out.bytes();
        // The game goes before the property data is replaced, so nothing of it is left looking at
        // the old trees.
        game_.reset();
    }
    make_managers("<root/>");
    Vegetation gone;
    tavik::test::Input in(bytes);
    gone.read(in.stream);
    EXPECT_FALSE(in.stream.fail());
    EXPECT_STREQ(gone.id(), "rose");
    EXPECT_FLOAT_EQ(gone.life_max(), 10.0f);
    EXPECT_EQ(gone.upgrade_to(), "");
    EXPECT_TRUE(gone.products().nodes().empty());
    // The record holds an apple, but the kind has no nodes any more, so there is no place to put
    // it and it is dropped without failing the stream.
    EXPECT_TRUE(gone.products().node_products().empty());
}

namespace {

std::string fmt(float v) {
    std::ostringstream s;
    // Hexadecimal output keeps every bit of the float, so two runs that differ in the last bit do
    // not look equal, as they could in rounded decimals.
    s << std::hexfloat << v;
    return s.str();
}

} // namespace

// Two headless days with scripted clicks end in equal states.
class SameSeedTest : public FarmTest {
protected:
    std::string run(uint32_t seed) {
        // Each run gets a new game, so no plant, stored item or grid mark from the run before can
        // affect it.
        game_ = std::make_unique<Game>(game_makers());
        game_->set_session(&session_);
        game_->set_current_location("location_1");
        // The seed is set after the game is built, so the sequence starts at the same point
        // whatever building it may have drawn.
        platform::srand(seed);
        Farm& f = farm();
        for (int i = 0; i < 3; ++i) {
            auto bush = std::make_shared<Vegetation>();
            bush->reset_to("bush");
            f.plant_random_ridge(bush);
        }
        add_water(5);
        f.reset_field();
        game_->start_next_day();
        for (int frame = 0; !f.is_day_over(); ++frame) {
            // True at frames 50, 147, 244 and so on. The remainders by 3 are 2, 0 and 1, so the
            // clicks go round all three ridges.
            if (frame % 97 == 50) {
                const Point centre = ridge(frame % 3).position();
                // The first click is 20 pixels above the ridge's centre and the second on the
                // centre, both at fixed frames, so they are the same in each run.
                f.on_select_press({centre.x, centre.y - 20});
                f.on_select_press(centre);
            }
            if (frame % 211 == 100 && !f.flying_products().empty()) {
                const auto& p = f.flying_products().front().position();
                f.on_select_press({static_cast<int>(p.x), static_cast<int>(p.y)});
            }
            // A fixed step instead of real time is what makes the days comparable.
            f.update(0.032f);
        }
        std::ostringstream state;
        for (const auto& r : f.ridges()) {
            const Vegetation* p = r->vegetation();
            if (!p) {
                state << "empty;";
                continue;
            }
            state << p->id() << fmt(p->hunger_left()) << fmt(p->hunger_total())
                  << fmt(p->product_timer()) << fmt(p->life()) << p->is_hungry() << p->is_dead();
            // An empty node is written as a dash, so the same product on another node gives a
            // different text.
            for (const auto& product : p->products().node_products())
                state << (product ? product->id() : "-");
            state << ";";
        }
        for (const auto& lying : f.flying_products())
            state << fmt(lying.position().x) << fmt(lying.position().y) << lying.mark_id()
                  << lying.product()->position().x << "," << lying.product()->position().y << ";";
        state << count("product") << "," << f.inventory().count_of(Water()) << ";";
        // The grid counters are included because a mark left behind would not show in the plants
        // or products.
        for (const int32_t c : counters(f.obstacle_grid()))
            state << c;
        return state.str();
    }
};

TEST_F(SameSeedTest, TheSameSeedGivesTheSameDay) {
    const std::string first = run(12345);
    const std::string second = run(12345);
    EXPECT_EQ(first, second);
    // Another seed must give another text; otherwise the equality above could hold merely because
    // the state records nothing random.
    EXPECT_NE(run(54321), first);
}

// Two blooms ripening while the flower tip waits: the balloon pointed at
// the second bloom while only picking the first closed the tip.
TEST_F(FarmTest, TheFlowerTipPointsAtTheBloomItsHintHolds) {
    const auto first = plant("rose", 0);
    const auto second = plant("rose", 1);
    first->new_product();
    // One second of growth for the first bloom comes before the second plant has any, so the hint
    // settles on the first plant.
    first->products().update(1.0f);
    second->new_product();
    second->products().update(1.0f);
    ASSERT_EQ(game_->hint_vegetation(), first.get());
    ASSERT_EQ(first->products().products().size(), 1u);
    // The two blooms must be at different places, or the check of the anchor could not tell which
    // one the tip points at.
    ASSERT_NE(first->products().products().front()->position(),
              second->products().products().front()->position());
    EXPECT_EQ(game_->tutorials().anchors().at("farm_location_1").at("flower"),
              first->products().products().front()->position());
}
