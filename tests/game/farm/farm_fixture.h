// A game on "location_1" of the fixture folder with property files of its
// own: three ridges, plant kinds, products and one bug kind, a session with
// a player, and helpers to plant, step and read the farm.
#pragma once
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "field_fixture.h"
#include "game/context/GameEventsListener.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Water.h"
#include "game/items/InventoryGroup.h"
#include "game/items/Skills.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/AppSessionScreens.h"
#include "game/shell/Factories.h"
#include "platform/system/random.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "wendle/App.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace farm_test {

using namespace tavik::quorvanel;
using Point = tavik::math::Point2<int>;

// The ridges stand 150 apart and are 50 wide, which leaves 100 free between neighbours.
inline const char* const kCommon = R"(<?xml version="1.0" encoding="utf-8"?>
<root><locations><location_1><farm><ridges><at_start>
  <ridge_1 position="100; 300" dimensions="50; 50"/>
  <ridge_2 position="250; 300" dimensions="50; 50"/>
  <ridge_3 position="400; 300" dimensions="50; 50"/>
</at_start></ridges></farm></location_1></locations></root>)";

// rose: one node 20 px above the ridge centre, apples, grows into tulip.
inline const char* const kVegetation = R"(<?xml version="1.0" encoding="utf-8"?>
<root><vegetations>
  <rose hunger_min="25" hunger_max="70" min_product_delay="2" max_product_delay="4"
        upgrade="10" upgrade_to_vegetation="tulip" life="8">
    <nodes nodes_count="1"><node_1 offset="0; -20"/></nodes>
    <products available_products="1"><product_1 product="apple"/></products>
  </rose>
  <tulip life="12" hunger_min="40" hunger_max="40"/>
  <trio><nodes nodes_count="1"><node_1/></nodes>
    <products available_products="3"><product_1 product="apple"/><product_2 product="pear"/>
      <product_3 product="fig" probability="2"/></products></trio>
  <mix><nodes nodes_count="2"><node_1 available_products="1"><product_1 product="plum"/></node_1>
      <node_2 offset="100; 0"/></nodes>
    <products available_products="1"><product_1 product="apple"/></products></mix>
  <twin><nodes nodes_count="2"><node_1 offset="0; -20"/><node_2 offset="5; -20"/></nodes>
    <products available_products="1"><product_1 product="apple"/></products></twin>
  <jewel><nodes nodes_count="1"><node_1 offset="0; -20"/></nodes>
    <products available_products="1"><product_1 product="gem"/></products></jewel>
  <bush min_product_delay="1" max_product_delay="3" hunger_min="20" hunger_max="30">
    <nodes nodes_count="2"><node_1 offset="0; -20"/><node_2 offset="15; -10"/></nodes>
    <products available_products="2"><product_1 product="apple"/><product_2 product="nut"/></products>
  </bush>
  <neg><nodes nodes_count="-3"/><products available_products="-2"/></neg>
</vegetations></root>)";

// Every product named in kVegetation has an entry here, so the two texts have to change together.
// The bonus of gem is defined in none of these texts.
inline const char* const kProducts = R"(<?xml version="1.0" encoding="utf-8"?>
<root><products><apple exp="2"/><pear/><fig/><plum/><gem bonuses="unknown_bonus"/>
  <nut shooting="true" exp="3"/></products></root>)";

// The default bug text of make_managers, which accepts another in its place;
// register_farm_property_managers uses this one without a choice.
inline const char* const kBugs = R"(<?xml version="1.0" encoding="utf-8"?>
<root><bugs><ant life="2" exp="4" click_radius="10"/></bugs></root>)";

// Counts the events the farm raises.
struct Events : GameEventsListener {
    // The counts only grow. Googletest builds a new fixture object for each test, so they start
    // from zero there; to measure one action inside a test, compare the values before and after
    // it.
    int no_water = 0, no_room = 0, harvest = 0, hunger = 0, starved = 0, taken = 0;
    void on_no_water(Vegetation*) override { ++no_water; }
    void on_no_room(Vegetation*, Product*) override { ++no_room; }
    void on_product_harvest(Vegetation*, Product*) override { ++harvest; }
    void on_vegetation_hunger(Vegetation*) override { ++hunger; }
    void on_vegetation_starved(Vegetation*) override { ++starved; }
    void on_bug_item_taken(QuestItem*, const Inventory&) override { ++taken; }
};

// Members are built in the order of their declaration, before SetUp runs. The game is held by
// pointer because it has to wait until SetUp has installed the property managers.
class FarmTest : public game_test::GameTest {
protected:
    // The order matters: the managers come first, so that the game and its location are built over
    // this fixture's texts. The session, the player and the listener are in place before the
    // location is set, so events raised while it loads are counted too.
    void SetUp() override {
        GameTest::SetUp();
        make_managers();
        game_ = std::make_unique<Game>(game_makers());
        game_->set_session(&session_);
        session_.set_user(user_);
        game_->events().add_listener(&events_);
        game_->set_current_location("location_1");
    }

    // The game goes first, while the session, the player and the listener it was given still
    // exist, and the base class cleans up last. Resetting skin_files_ does nothing when the test
    // made none.
    void TearDown() override {
        game_.reset();
        skin_files_.reset();
        GameTest::TearDown();
    }

    // Only the plant and bug texts can be replaced. Calling it again installs a new selecter with
    // all five managers instead of changing the old one.
    void make_managers(const std::string& vegetation = kVegetation,
                       const std::string& bugs = kBugs) {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            file("common.xml", kCommon));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            file("lang.xml", ""));
        selecter->register_property_manager("product", file("product.xml", kProducts));
        selecter->register_property_manager("vegetation", file("vegetation.xml", vegetation));
        selecter->register_property_manager("bugs", file("bugs.xml", bugs));
        selecter->close_files();
    }

    // Looks the farm up on each call, so it follows a change of location. There is no null check:
    // a current location with a farm must be set, as SetUp does.
    Farm& farm() { return *game_->current_farm(); }
    // Counts from zero in the order of the farm's own container, without a range check: kCommon's
    // three ridges allow 0 to 2. The first star reads the iterator, the second the pointer stored
    // there.
    Ridge& ridge(int i) { return **std::next(farm().ridges().begin(), i); }

    // The plant gets its kind before it meets the ridge, then the two are linked both ways: the
    // ridge receives the shared pointer, the plant a plain pointer back. The returned pointer
    // keeps the plant alive for the test even if the ridge lets go of it.
    std::shared_ptr<Vegetation> plant(const std::string& id, int ridge_index) {
        auto p = std::make_shared<Vegetation>();
        p->reset_to(id);
        Ridge& r = ridge(ridge_index);
        r.set_vegetation(p);
        p->set_ridge(&r);
        return p;
    }

    // Steps the plant alone until it is hungry.
    static void starve(Vegetation& p) {
        // The limit of 200 steps keeps a plant that never gets hungry from hanging the test; it
        // lies well above 70, the largest hunger_max in kVegetation. The loop can end without
        // hunger, so a test that depends on it should check is_hungry.
        for (int i = 0; i < 200 && !p.is_hungry(); ++i)
            p.update(1.0f);
    }

    // Each unit is a Water object of its own; zero or a negative n adds nothing.
    void add_water(int n) {
        for (int i = 0; i < n; ++i)
            game_->add_item(std::make_shared<Water>());
    }

    // Gives -1 when the inventory has no such group, which keeps that case apart from a group that
    // is there but holds 0.
    int count(const char* kind) {
        InventoryGroup* group = farm().inventory().find_group(kind);
        return group ? group->count() : -1;
    }

    // Sets a skill value through its saved record.
    void set_skill(const std::string& name, float value) {
        // The value is read back because it was set indirectly. A failed ASSERT leaves only this
        // helper, not the calling test, and it needs the helper to return void.
        tavik::test::set_skill_value(game_->skills(), name, value);
        ASSERT_FLOAT_EQ(game_->skills().value(name), value);
    }

    // Copies the grid column by column, so cell (x, y) lands at x * rows + y: with 41 rows, (4, 7)
    // is entry 171. Two such copies compare with ==, which shows whether any cell changed in
    // between.
    static std::vector<int32_t> counters(const WayMap& grid) {
        std::vector<int32_t> v;
        for (int x = 0; x < grid.columns(); ++x)
            for (int y = 0; y < grid.rows(); ++y)
                v.push_back(grid.counter(x, y));
        return v;
    }

    qv_test::LayerApp app_;
    // Takes app_ in its initializer, so app_ must stay declared above it.
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    std::shared_ptr<User> user_ = std::make_shared<User>("Ann", "0");
    Events events_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<tavik::test::SkinFiles> skin_files_;
};

// Installs a property manager selecter with the farm's five managers (common,
// language, products, vegetation, bugs), their files written into `dir` with
// the given name prefix, and closes the files as the program does after
// loading them.
// The storage pictures of "location_1"'s farm, which a new game builds.
inline void add_storage_pictures(tavik::test::SkinFiles& skin) {
    // Gives ids such as root/product_storage/box_1/mask. Together with the barrel loop that makes
    // six pictures of 2 by 4.
    for (const char* part : {"storage", "content", "mask"})
        skin.add_image(std::string("root/product_storage/box_1/") + part,
                       tavik::test::solid_image(2, 4, 0xFFFFFFFFu));
    for (const char* part : {"barrel", "water", "mask"})
        skin.add_image(std::string("root/water_storage/barrel_1/") + part,
                       tavik::test::solid_image(2, 4, 0xFFFFFFFFu));
}

// The day screen's clock pictures, plain white.
inline void add_clock_pictures(tavik::test::SkinFiles& skin) {
    // The spelling "whether" belongs to the picture ids and must stay as it is.
    for (const char* name :
         {"back", "fore", "small_back", "small_fore", "pointer", "normal", "sun", "rain"})
        skin.add_image(std::string("root/whether_time_ctrl/") + name,
                       tavik::test::solid_image(10, 10, 0xFFFFFFFFu));
}

// Does the work of make_managers for code outside the FarmTest fixture. The language text comes
// from the caller and is written as it stands, so it has to be a whole file.
inline std::shared_ptr<tavik::wendle::PropertyManagerSelecter> register_farm_property_managers(
    const std::string& dir, const std::string& language, const std::string& prefix = "") {
    auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
    tavik::wendle::set_property_manager_selecter(selecter);
    const struct {
        const char* id;
        std::string text;
    } managers[] = {{tavik::wendle::kCommonPropertyManagerId, kCommon},
                    {tavik::wendle::kLangPropertyManagerId, language},
                    {"product", kProducts},
                    {"vegetation", kVegetation},
                    {"bugs", kBugs}};
    // With dir "out", prefix "a_" and id "bugs" the file is out/a_bugs.xml, so different prefixes
    // keep two sets apart in one folder. The folder must exist already, since ofstream creates
    // none.
    for (const auto& m : managers) {
        const std::string file = dir + "/" + prefix + m.id + ".xml";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the manager is registered on it.
        std::ofstream(file) << m.text;
        selecter->register_property_manager(m.id, file);
    }
    selecter->close_files();
    return selecter;
}

} // namespace farm_test
