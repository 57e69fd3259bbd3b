// A game of "adventure" played to the middle of a day on "location_1" with
// real data: plants that grow, bear, get hungry and are watered, a wave of
// bugs (one killed, one dropping a quest item), the helper at work, lying and
// gathered products and bouquet orders. The saved-game tests and the
// saved-game benchmark share it; it needs the game's factories, the fixture
// data folder as working folder and a test clock behind the stopwatches.
#pragma once
#include <memory>
#include <string>

#include "farm_fixture.h"
#include "game/bugs/Bug.h"
#include "game/bugs/FarmBugs.h"
#include "game/bugs/Helper.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/session/Game.h"
#include "platform/system/random.h"
#include "support/skin_files.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace rich_game {

// The property trees (each the body of <root>).
inline const char* const kCommon = R"(<locations><location_1>
  <farm><ridges><at_start>
    <ridge_1 position="100; 300" dimensions="50; 50"/>
    <ridge_2 position="250; 300" dimensions="50; 50"/>
    <ridge_3 position="400; 300" dimensions="50; 50"/>
  </at_start></ridges></farm>
  <bug_arriver waves_count="1"><arrive_positions pos_1="700; 250" pos_2="700; 350"/>
    <waves><wave.1 delay="2"><group.1 bugs="ant; beetle; ant" delay="1"/></wave.1></waves>
  </bug_arriver>
  <bouquet_set bouquet_count="1"><bouquet.1 bouquet="apple; nut; apple"/></bouquet_set>
</location_1></locations>)";

inline const char* const kLanguage = R"(<common gold_at_start="300" water_at_start="2"
  vegetations_at_start="bush; rose"/>)";

inline const char* const kProducts =
    R"(<products><apple exp="2" price="5"/><nut shooting="true" exp="3" price="7"/></products>)";

inline const char* const kBugs = R"(<bugs><ant life="2" exp="4" click_radius="12" items="bell"/>
  <beetle life="30" exp="6" speed="10"/></bugs>)";

// bush bears quickly and gets hungry; rose grows into tulip.
inline const char* const kVegetation = R"(<vegetations vegetations="bush; rose; tulip">
  <bush min_product_delay="1" max_product_delay="2" hunger_min="6" hunger_max="9" life="40">
    <nodes nodes_count="2"><node_1 offset="0; -20"/><node_2 offset="15; -10"/></nodes>
    <products available_products="2"><product_1 product="apple"/><product_2 product="nut"/></products>
  </bush>
  <rose hunger_min="8" hunger_max="12" min_product_delay="2" max_product_delay="3"
        upgrade="6" upgrade_to_vegetation="tulip" life="40">
    <nodes nodes_count="1"><node_1 offset="0; -20"/></nodes>
    <products available_products="1"><product_1 product="apple"/></products>
  </rose>
  <tulip life="40" hunger_min="20" hunger_max="20"/>
</vegetations>)";

inline std::string tree(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>" + body + "</root>";
}

inline std::shared_ptr<Velk::MemoryImage> picture(int w, int h) {
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = 0xFFFFFFFFu;
    image->BitsChanged();
    return image;
}

// The storages' pictures of "location_1" and the bouquet layout, in the
// language skin.
inline void add_pictures(tavik::test::SkinFiles& skin) {
    farm_test::add_storage_pictures(skin);
    for (const char* id : {"apple", "nut"})
        skin.add_image(std::string("root/products/") + id, picture(10, 8));
    skin.add_position("root/bouquets_screen/bouquet_points/c3/p1", {0, 0});
    skin.add_position("root/bouquets_screen/bouquet_points/c3/p2", {30, 5});
    skin.add_position("root/bouquets_screen/bouquet_points/c3/p3", {12, 40});
}

// Property managers over files written into `folder` (which must exist).
template <class WriteFile> void make_properties(WriteFile&& file) {
    auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
    tavik::wendle::set_property_manager_selecter(selecter);
    selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                        file("common.xml", tree(kCommon)));
    selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                        file("lang.xml", tree(kLanguage)));
    selecter->register_property_manager("product", file("product.xml", tree(kProducts)));
    selecter->register_property_manager("bugs", file("bugs.xml", tree(kBugs)));
    selecter->register_property_manager("vegetation", file("vegetation.xml", tree(kVegetation)));
    selecter->close_files();
}

// Steps the farm of a game on it by `seconds` in frames of 32 ms; each
// frame calls `each` first.
template <class Each> void step(tavik::quorvanel::Farm& farm, float seconds, Each&& each) {
    for (int i = 0; i < static_cast<int>(seconds / 0.032f) && !farm.is_day_over(); ++i) {
        each();
        farm.update(0.032f);
    }
}

// The first living bug of the kind, or null.
inline tavik::quorvanel::Bug* living_bug(tavik::quorvanel::Farm& farm, const std::string& kind) {
    for (const auto& bug : tavik::quorvanel::FarmBugs::of(farm)->bugs())
        if (bug->name() == kind && bug->life() > 0)
            return bug.get();
    return nullptr;
}

// Starts a day of the new game `game` (made by Game("adventure") with the
// properties above) on "location_1" with the helper on the farm and the
// quest item "bell" for bugs to drop.
inline std::shared_ptr<tavik::quorvanel::Farm> start_day(tavik::quorvanel::Game& game) {
    using namespace tavik::quorvanel;
    game.enable_bug_item("bell", 3);
    game.set_helper(std::make_shared<Helper>());
    game.set_current_location("location_1");
    std::shared_ptr<Farm> farm = game.enter_farm();
    farm->reset_field();
    game.start_next_day();
    return farm;
}

// Runs the day for `seconds` (or to its end): the player waters hungry
// plants and presses on an ant until one has died.
inline void play_for(tavik::quorvanel::Farm& farm, float seconds) {
    bool killed = false;
    int presses = 0;
    step(farm, seconds, [&] {
        for (const auto& ridge : farm.ridges())
            if (tavik::quorvanel::Vegetation* plant = ridge->vegetation())
                if (plant->is_hungry())
                    plant->pour(true);
        if (killed || presses > 200)
            return;
        if (tavik::quorvanel::Bug* ant = living_bug(farm, "ant")) {
            ++presses;
            farm.on_select_press({static_cast<int>(ant->position().x),
                                  static_cast<int>(ant->position().y)});
            killed = ant->life() <= 0;
        }
    });
}

// Two shot nuts put on the ground, marked on the field.
inline void drop_nuts(tavik::quorvanel::Farm& farm) {
    using namespace tavik::quorvanel;
    for (const tavik::math::Point2<float> at : {tavik::math::Point2<float>{320, 420},
                                                tavik::math::Point2<float>{480, 380}}) {
        auto nut = std::make_shared<Product>();
        nut->reset_to("nut");
        nut->set_position({static_cast<int>(at.x), static_cast<int>(at.y)});
        Vegetation kind;
        kind.reset_to("bush");
        const int32_t mark = farm.obstacle_grid().add_dynamic_obstacle(
            {static_cast<int>(at.x), static_cast<int>(at.y)}, nut->radius("nut"));
        FlyingProduct lying(mark, nullptr, nut, kind);
        lying.set_position(at);
        farm.add_flying_product(lying);
    }
}

// The rich mid-day game: a day started and played for `seconds`, then two
// nuts on the ground.
inline void play(tavik::quorvanel::Game& game, float seconds) {
    const std::shared_ptr<tavik::quorvanel::Farm> farm = start_day(game);
    play_for(*farm, seconds);
    drop_nuts(*farm);
}

} // namespace rich_game
