// The farm record in the saved game: a farm saved in the middle of a day or
// between days comes back with its moving things marked once each; older
// versions read their own rows; damaged and newer records are refused.
#include "game/bugs/bug_fixture.h"
#include "game/bugs/FarmBugs.h"
#include "game/farm/BugArriver.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/FarmRecord.h"
#include "game/farm/visuals/Controller.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/Well.h"
#include "game/saving/StreamBindings.h"
#include "game/session/record_bytes.h"

#include <limits>

using namespace bug_test;
using tavik::test::le32;

namespace {

class FarmRecordTest : public BugTest {
protected:
    std::string saved(const Farm& f) {
        tavik::test::Output out;
        f.save(out.stream);
        EXPECT_TRUE(out.stream.good());
        return out.bytes();
    }

    std::unique_ptr<Farm> loaded(const std::string& bytes) {
        auto f = std::make_unique<Farm>(&game_->roles(), game_->makers().creatures);
        tavik::test::Input in(bytes, tavik::io::Stream::program_mask);
        f->load(in.stream);
        EXPECT_TRUE(in.stream.good());
        return f;
    }

    // A record of the version from the farm's state, row by row with the
    // element writers; older versions carry their old rows.
    std::string record(int version, Farm& f, float time_left) {
        tavik::test::Output out;
        tavik::io::OStream& s = out.stream;
        tavik::io::write_int32(s, version);
        tavik::io::write_string(s, f.location_name());
        tavik::io::write_float(s, f.day_length());
        tavik::io::write_float(s, time_left);
        tavik::io::write_int32(s, 0);
        tavik::io::write_int32(s, 0);
        if (version < 6) // an old grid of version 1 without dynamic obstacles
            for (int32_t v : {1, 4, 25, 15, 33, 41, 0})
                tavik::io::write_int32(s, v);
        tavik::io::write_int32(s, 0); // no bouquet orders
        tavik::io::write_int32(s, 0);
        write_bug_arriver(s, f.bug_arriver());
        write_inventory(s, f.inventory());
        write_controller_list(s, {});
        write_flying_product_list(s, {});
        write_storage(s, f.water_storage());
        write_storage(s, f.product_storage());
        write_quest_item_map(s, {});
        tavik::io::write_bool(s, f.weather_chosen());
        tavik::io::write_int32(s, weather_index(f.weather_kind()));
        tavik::io::write_string_list(s, f.buy_vegetation_set());
        if (version >= 1)
            tavik::io::write_bool(s, f.can_buy_well());
        if (version >= 3)
            tavik::io::write_bool(s, f.can_buy_water());
        if (version >= 4)
            tavik::io::write_bool(s, f.manual_work());
        tavik::io::write_bool(s, false); // no well
        tavik::io::write_int32(s, 0);    // no bugs
        if (version < 5) {
            // An obstacle over the whole field, and one named "ghost".
            const Obstacle all({0, 0}, {800, 600}, "all", {0, 0});
            tavik::io::write_int32(s, 1);
            write_obstacle(s, all);
            tavik::io::write_int32(s, 1);
            tavik::io::write_string(s, "ghost");
            write_obstacle(s, all);
        }
        const Farm::RidgeList& installed = f.ridges();
        for (const Farm::RidgeList* list : {&installed, &f.offered_ridges(), &f.hidden_ridges()})
            if (list != &f.hidden_ridges() || version >= 2)
                tavik::io::write_container(
                    s, *list, [](tavik::io::OStream& o, const auto& r) { write_ridge(o, *r); });
        return out.bytes();
    }

    // The grid's counters with every dynamic mark taken off.
    static std::vector<int32_t> static_counters(const WayMap& grid) {
        WayMap copy = grid;
        for (const auto& [id, nodes] : grid.dynamic_obstacles())
            copy.remove_dynamic_obstacle(id);
        return counters(copy);
    }

    // Lets a plant drop a product as a plant does: marked at its cell, a
    // drop controller on the farm's list.
    void drop_product(Farm& f, const std::shared_ptr<Vegetation>& plant, Point from, Point to) {
        auto apple = std::make_shared<Product>();
        apple->reset_to("apple");
        apple->set_position(to);
        const int32_t mark = f.obstacle_grid().add_dynamic_obstacle(to, apple->radius("apple"));
        auto controller = std::make_shared<DropProductController>(from, to);
        f.controllers().push_back(controller);
        f.add_flying_product(FlyingProduct(mark, controller, apple, *plant));
    }
};

} // namespace

TEST_F(FarmRecordTest, TheWriterFollowsTheRowsOfVersionSix) {
    using qv_test::f32;
    using qv_test::str;
    const std::string none = game_test::hex("01FFFFFF 00000000 00000000");
    // A ridge of the fixture: centre, size, in the grid, its property path,
    // no plant (two null references), its bed 50 x 50 from the top left
    // corner with the draw priority -10000 and no name.
    auto ridge = [&](int k, int x) {
        return le32(0) + le32(x + 25) + le32(325) + le32(50) + le32(50) + std::string(1, '\1') +
               str("root/locations/location_1/farm/ridges/at_start/ridge_" + std::to_string(k)) +
               none + none + le32(0) + le32(x) + le32(300) + le32(50) + le32(50) + le32(-10000) +
               str("") + le32(0) + le32(0);
    };
    const std::string expected =
        le32(6) + str("location_1") + f32(60) + f32(60) // version, location, day, time left
        + le32(0) + le32(0)                              // the two reserved numbers
        + le32(0) + le32(0)                              // no bouquet orders, set turn 0
        // The bug arriver: versions 2 and 1, no groups, timer 0, key "",
        // wave cursor 0, pests key "", groups done 0, wave index 0.
        + le32(2) + le32(1) + le32(0) + f32(0) + str("") + le32(0) + str("") + le32(0) + le32(0)
        // The inventory: one empty group "product".
        + le32(0) + le32(1) + str("product") + le32(0) + le32(0)
        + le32(0) + le32(0) // controllers: version, none
        + le32(0)           // no lying products
        // The water and the product storage: version 2, last level 0, fill
        // 0, no limit on the levels.
        + le32(2) + le32(0) + f32(0) + le32(0x7FFFFFFF) + le32(2) + le32(0) + f32(0) +
        le32(0x7FFFFFFF) + le32(0)                     // no dropped items
        + std::string(1, '\1') + le32(0)               // weather chosen, kind 0
        + le32(2) + str("rose") + str("tulip")          // plants to buy
        + game_test::hex("01 01 01") + std::string(1, '\0') // well, water, manual work; no well
        + le32(0)                                       // no bugs
        + le32(3) + ridge(1, 100) + ridge(2, 250) + ridge(3, 400) // installed ridges
        + le32(0) + le32(0);                            // none offered or hidden
    EXPECT_EQ(saved(farm()), expected);
}

TEST_F(FarmRecordTest, AFarmSavedMidDayComesBackWithItsMovingThingsMarkedOnce) {
    skin_files_->add_image("root/products/apple", solid_image(10, 10, 0xFF00FF00u));
    Farm& f = farm();
    const auto rose = plant("rose", 0);
    f.update(1.0f);
    f.create_bug("ant", {500, 150});
    f.create_bug("plain", {700, 450});
    ASSERT_EQ(FarmBugs::of(f)->bugs().size(), 2u);
    FarmBugs::of(f)->bugs().front()->hit(0.5f);
    for (int i = 0; i < 3; ++i)
        f.update(0.1f);
    drop_product(f, rose, {100, 280}, {150, 345});
    f.update(2.0f); // the first product lands
    for (const FlyingProduct& lying : f.flying_products())
        lying.draw_order();                       // a draw lets the landed drop go
    drop_product(f, rose, {100, 280}, {75, 390}); // the second is still falling
    game_->set_bug_item_count("key", 1);
    f.drop_bug_items({"key"}, {500, 200});
    ASSERT_EQ(f.flying_products().size(), 2u);
    ASSERT_TRUE(f.flying_products().front().has_landed());
    ASSERT_FALSE(f.flying_products().back().has_landed());
    ASSERT_EQ(f.dropped_items().size(), 1u);
    ASSERT_FALSE(f.controllers().empty());
    const std::vector<int32_t> static_before = static_counters(f.obstacle_grid());

    const std::string bytes = saved(f);
    const auto back = loaded(bytes);
    EXPECT_EQ(back->location_name(), "location_1");
    EXPECT_FLOAT_EQ(back->time_left(), f.time_left());
    ASSERT_EQ(FarmBugs::of(*back)->bugs().size(), 2u);
    for (auto a = FarmBugs::of(f)->bugs().begin(), b = FarmBugs::of(*back)->bugs().begin();
         a != FarmBugs::of(f)->bugs().end(); ++a, ++b) {
        EXPECT_EQ((*b)->name(), (*a)->name());
        EXPECT_FLOAT_EQ((*b)->life(), (*a)->life());
        EXPECT_EQ((*b)->position(), (*a)->position());
    }
    ASSERT_EQ(back->flying_products().size(), 2u);
    EXPECT_EQ(back->flying_products().front().position(), f.flying_products().front().position());
    ASSERT_EQ(back->dropped_items().size(), 1u);
    EXPECT_EQ(back->dropped_items().begin()->second->id(), std::string("key"));
    // The item lies where its drop was going.
    Point target;
    for (const auto& c : f.controllers())
        if (auto* drop = dynamic_cast<DropBugItemController*>(c.get()))
            target = drop->target();
    EXPECT_EQ(back->dropped_items().begin()->second->position(), target);
    EXPECT_EQ(back->controllers().size(), f.controllers().size());
    EXPECT_EQ(static_counters(back->obstacle_grid()), static_before);

    // The falling product lies on its cell after its first draw.
    VisualObjectList drawn;
    back->gather_field_objects(drawn);
    for (VisualObject* o : drawn)
        o->draw_order();
    EXPECT_EQ(back->flying_products().back().position(), (tavik::math::Point2<float>{75, 390}));
    EXPECT_TRUE(back->flying_products().back().has_landed());

    back->update(0.05f);
    EXPECT_TRUE(back->controllers().empty());
    // Every living bug, lying product and dropped item has one mark of its
    // own, and there is no other.
    std::set<int32_t> ids;
    for (const auto& bug : FarmBugs::of(*back)->bugs())
        ids.insert(bug->walker().mark_id());
    for (const auto& lying : back->flying_products())
        ids.insert(lying.mark_id());
    for (const auto& [id, item] : back->dropped_items())
        ids.insert(id);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(-1), 0u);
    const auto& marks = back->obstacle_grid().dynamic_obstacles();
    EXPECT_EQ(marks.size(), 5u);
    for (int32_t id : ids)
        EXPECT_EQ(marks.count(id), 1u) << id;
    EXPECT_EQ(static_counters(back->obstacle_grid()), static_before);
}

// A plant that died before the save stands withered where it stood when the
// day is resumed, until that day ends; a plant that is alive leaves none.
TEST_F(FarmRecordTest, AWitheredPlantStandsAgainInAFarmLoadedMidDay) {
    user_->mark_shown("first_vegetation_dead");
    Farm& f = farm();
    plant("tulip", 0);
    const auto rose = plant("rose", 1);
    rose->damage(100.0f);
    f.update(0.5f);
    ASSERT_EQ(ridge(1).vegetation(), nullptr);
    ASSERT_EQ(f.effects().size(), 1u);

    const auto back = loaded(saved(f));
    ASSERT_EQ(back->effects().size(), 1u);
    const EffectsObject& withered = *back->effects().front();
    EXPECT_EQ(withered.name(), "vegetation_die");
    // The ridge's position: the plant has no picture in this fixture.
    EXPECT_EQ(withered.interpolators().start(), (tavik::math::Point2<float>{275, 325}));
    EXPECT_NE(back->ridges().front()->vegetation(), nullptr);
    EXPECT_EQ(back->ridges().back()->vegetation(), nullptr);

    // It stays while the day runs and is saved again with the farm.
    back->update(1.0f);
    EXPECT_EQ(back->effects().size(), 1u);
    EXPECT_EQ(loaded(saved(*back))->effects().size(), 1u);
    // The day's end clears it, and the field's reset drops its record.
    back->update(back->time_left());
    EXPECT_TRUE(back->effects().empty());
    back->reset_field();
    EXPECT_TRUE(loaded(saved(*back))->effects().empty());
}

TEST_F(FarmRecordTest, AFarmSavedBetweenDaysSavesToTheSameBytesAfterLoading) {
    Farm& f = farm();
    plant("rose", 1);
    f.reset_field();
    const std::string bytes = saved(f);
    EXPECT_EQ(saved(*loaded(bytes)), bytes);
}

TEST_F(FarmRecordTest, OlderVersionsReadTheirOwnRows) {
    Farm& f = farm();
    f.set_ridges(2, 0); // one ridge goes into hiding
    ASSERT_EQ(f.hidden_ridges().size(), 1u);
    f.set_can_buy_well(false);
    f.set_can_buy_water(false);
    f.set_manual_work(false);
    const auto fresh =
        std::make_unique<Farm>(&game_->roles(), game_->makers().creatures, "location_1");

    // Version 1: can_buy_well read, the two later switches stay true, no
    // hidden ridges.
    const auto v1 = loaded(record(1, f, 30.0f));
    EXPECT_FALSE(v1->can_buy_well());
    EXPECT_TRUE(v1->can_buy_water());
    EXPECT_TRUE(v1->manual_work());
    EXPECT_TRUE(v1->hidden_ridges().empty());
    EXPECT_EQ(v1->ridges().size(), 2u);

    // Version 4: the old grid, obstacles and named obstacles are read and
    // dropped; the obstacles come from the location only.
    const auto v4 = loaded(record(4, f, 30.0f));
    EXPECT_FALSE(v4->can_buy_water());
    EXPECT_FALSE(v4->manual_work());
    EXPECT_EQ(v4->hidden_ridges().size(), 1u);
    EXPECT_EQ(v4->obstacles().size(), fresh->obstacles().size());
    EXPECT_FALSE(v4->named_obstacle("ghost"));
    EXPECT_TRUE(v4->named_obstacle("well_1"));
    EXPECT_EQ(v4->obstacle_grid().counter(16, 5), 0);
    EXPECT_EQ(static_counters(v4->obstacle_grid()), static_counters(f.obstacle_grid()));

    // A day shorter than the time left is stretched to it.
    const auto long_day = loaded(record(6, f, 100.0f));
    EXPECT_FLOAT_EQ(long_day->time_left(), 100.0f);
    EXPECT_FLOAT_EQ(long_day->day_length(), 100.0f);
    EXPECT_FLOAT_EQ(loaded(record(6, f, 30.0f))->day_length(), 60.0f);
}

TEST_F(FarmRecordTest, AWellIsWrittenAfterItsFlagAndReadBack) {
    Farm& f = farm();
    f.install_well("pail_1", 3, 10, 5, 40);
    f.update(4.0f);
    const std::string bytes = saved(f);
    const auto back = loaded(bytes);
    ASSERT_TRUE(back->well());
    EXPECT_EQ(back->well()->pail(), "pail_1");
    EXPECT_EQ(back->well()->fill_time(), 10);
    EXPECT_FLOAT_EQ(back->well()->elapsed(), 4.0f);
    EXPECT_TRUE(back->named_obstacle("well_1"));
    EXPECT_EQ(saved(*back), bytes);
}

TEST_F(FarmRecordTest, NewerAndDamagedRecordsAreRefused) {
    Farm& f = farm();
    f.create_bug("ant", {500, 150});
    const std::string good = saved(f);
    {
        Farm newer(&game_->roles(), game_->makers().creatures);
        tavik::test::Input in(le32(7) + good.substr(4), tavik::io::Stream::program_mask);
        try {
            newer.load(in.stream);
            ADD_FAILURE() << "a newer record was read";
        } catch (const tavik::io::IOVersionException& e) {
            EXPECT_STREQ(e.what(), "Attempt to load a newer version (7) of io-block Farm. The "
                                   "maximum supported loadable version: 6");
        }
        EXPECT_EQ(in.stream.tell(), 4);
        EXPECT_TRUE(newer.location_name().empty());
    }
    // The bouquet count follows the location and the four numbers.
    const std::size_t count_at = 4 + 4 + f.location_name().size() + 16;
    for (int32_t count : {-3, 1000000}) {
        std::string bad = good;
        bad.replace(count_at, 4, le32(count));
        Farm broken(&game_->roles(), game_->makers().creatures);
        tavik::test::Input in(bad, tavik::io::Stream::program_mask);
        EXPECT_THROW(broken.load(in.stream), tavik::io::Failure) << count;
    }
    for (std::size_t n = 0; n < good.size(); n += 13) {
        Farm cut(&game_->roles(), game_->makers().creatures);
        tavik::test::Input in(good.substr(0, n));
        cut.load(in.stream);
        EXPECT_TRUE(in.stream.fail()) << n;
        tavik::test::Input raising(good.substr(0, n), tavik::io::Stream::program_mask);
        Farm cut2(&game_->roles(), game_->makers().creatures);
        EXPECT_THROW(cut2.load(raising.stream), tavik::io::Failure) << n;
    }
}

// Positions, sizes and kinds are checked as they are read: a bug off in
// the distance or a weather kind outside its table fails the record, where
// it used to reach a float-to-int cast or throw at the first farm step.
TEST_F(FarmRecordTest, PositionsAndKindsOutsideTheFieldOrTableFailTheRecord) {
    Farm& f = farm();
    f.create_bug("ant", {500, 150});
    const std::string good = saved(f);
    // The bug: version, name, life, then its walker: version, x, y, mark.
    const std::size_t bug_at = good.find(qv_test::str("ant"));
    ASSERT_NE(bug_at, std::string::npos);
    const std::size_t x_at = bug_at + 7 + 4 + 4;
    ASSERT_EQ(good.substr(x_at, 8), qv_test::f32(500) + qv_test::f32(150));
    // The weather kind comes before the location's plants to buy.
    const std::string to_buy = le32(2) + qv_test::str("rose") + qv_test::str("tulip");
    ASSERT_NE(good.find(to_buy), std::string::npos);
    const std::size_t weather_at = good.find(to_buy) - 4;
    ASSERT_EQ(good.substr(weather_at, 4), le32(weather_index(f.weather_kind())));
    const std::size_t time_at = 4 + 4 + f.location_name().size() + 4;
    struct Case {
        const char* name;
        std::size_t at;
        std::string bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"bug x NaN", x_at, qv_test::f32(nan)},
        {"bug x 1e9", x_at, qv_test::f32(1e9f)},
        {"bug y -infinity", x_at + 4, qv_test::f32(-std::numeric_limits<float>::infinity())},
        {"weather kind 3", weather_at, le32(3)},
        {"weather kind -1", weather_at, le32(-1)},
        {"time left NaN", time_at, qv_test::f32(nan)},
        {"time left -1", time_at, qv_test::f32(-1)},
        {"location in another folder", 8, "../ation_1"},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        Farm broken(&game_->roles(), game_->makers().creatures);
        tavik::test::Input in(bad, tavik::io::Stream::program_mask);
        EXPECT_THROW(broken.load(in.stream), tavik::io::Failure) << c.name;
        Farm quiet(&game_->roles(), game_->makers().creatures);
        tavik::test::Input plain(bad);
        quiet.load(plain.stream);
        EXPECT_TRUE(plain.stream.fail()) << c.name;
    }
    // The unchanged record still loads and steps.
    loaded(good)->update(0.1f);
}
