// Layouts on the built pack. The farm shop of every location: where each
// button group of the shop stands (by the rules the shop places them with),
// beside the beds, storages and the well it sells, and the screen's buttons.
// Every group and button lies inside the window, no two of them overlap, and
// no group covers a bed, a plant on a bed, a storage or the well that is not
// its own, and the well's own group keeps some air from the well. The
// player list's dialog: its backdrop draws no panel of its own beside the list.
// The quest dialog: every answer of every quest fits between the talker's
// picture and the inner frame of the dialog's roll, and its paging arrows
// and OK stand off the roll's corner knobs. The high scores' column heads
// fit their boxes. The flower stall's prices show whole; the level-up
// dialog's skill names stand clear of their bars and its pictures inside its
// paper; the buy-water panel's lines have room. The farm shop's panels lie on
// parchment like every dialog, their texts dark on it. The day clock's
// weather badge leaves its dial in sight. The skill notice covers nothing
// of the field.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/common/Constants.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/WayMap.h"
#include "game/session/Game.h"
#include "game/shell/Factories.h"
#include "pack_properties.h"
#include "pak_bytes.h"
#include "velk/app/VelkAppBase.h"
#include "velk/images/ImageLib.h"
#include "velk/text/ImageFont.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace {

using tavik::wendle::kCommonPropertyManagerId;
using tavik::wendle::kLangPropertyManagerId;
using tavik::wendle::WendlePropertyHolder;

struct Box {
    std::string what;
    int x = 0, y = 0, w = 0, h = 0;
    // The thing a group belongs to (its bed, storage level or well), which it
    // may touch; empty for the rest.
    std::string owner;
    // A storage's level (from 1) and its kind: a level offered for sale
    // shows with the levels before it, never with the ones after.
    int level = 0;
    std::string storage;
};

// Every bed of a location, installed at the start or offered later, where
// its common properties place it.
struct Bed {
    std::string name; // "at_start bed 1"
    tavik::math::Point2<int> at;
    tavik::math::Dimensions2<int> size;
};
std::vector<Bed> beds_of(const std::string& location) {
    std::vector<Bed> beds;
    for (const char* list : {"at_start", "not_installed"}) {
        const std::string path = "root/locations/" + location + "/farm/ridges/" + list;
        const int count = WendlePropertyHolder(kCommonPropertyManagerId, path).get_int("ridges_count", 0);
        for (int n = 1; n <= count; ++n) {
            WendlePropertyHolder bed(kCommonPropertyManagerId, path + "/ridge_" + std::to_string(n));
            beds.push_back({std::string(list) + " bed " + std::to_string(n), bed.get_position("position", {0, 0}),
                            bed.get_dimensions("dimensions", {0, 0})});
        }
    }
    return beds;
}

Box box_of(std::string what, int x, int y, int w, int h, std::string owner = {}, int level = 0,
           std::string storage = {}) {
    return {std::move(what), x, y, w, h, std::move(owner), level, std::move(storage)};
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.what << " (" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool inside_window(const Box& b) {
    return b.x >= 0 && b.y >= 0 && b.x + b.w <= 800 && b.y + b.h <= 600;
}

struct Size {
    int w = 0, h = 0;
};

Size picture_size(const std::string& path) {
    const ImageLib::ImagePtr image = ImageLib::GetImage(path, true);
    return image ? Size{image->GetWidth(), image->GetHeight()} : Size{};
}

class LayoutOnPack : public ::testing::Test {
protected:
    void SetUp() override { pack_test::register_pack_property_managers(); }
    void TearDown() override { tavik::wendle::set_property_manager_selecter(nullptr); }
};

TEST_F(LayoutOnPack, EveryShopGroupStandsInsideTheWindowAndClearOfWhatIsNotItsOwn) {
    const std::string shop = "data/game/shop/";
    const Size group = picture_size(shop + "group_buy.png");
    ASSERT_GT(group.w, 0);
    for (const char* other : {"group_cant_buy.png", "group_sell.png"}) {
        const Size s = picture_size(shop + other);
        EXPECT_EQ(s.w, group.w) << other;
        EXPECT_EQ(s.h, group.h) << other;
    }
    // The beds' groups have low pictures of their own, one size for all three.
    const std::string ridges = "root/locations/location_1/shop_control/click_obj_buttons/ridges";
    WendlePropertyHolder bed_pictures(kLangPropertyManagerId, ridges);
    const Size bed_group = picture_size(bed_pictures.get_string("sell_veg_img", "") + ".png");
    ASSERT_GT(bed_group.w, 0);
    for (const char* key : {"buy_veg_img", "cant_buy_veg_img", "buy_rig_img", "cant_buy_rig_img"}) {
        const Size s = picture_size(bed_pictures.get_string(key, "") + ".png");
        EXPECT_EQ(s.w, bed_group.w) << key;
        EXPECT_EQ(s.h, bed_group.h) << key;
    }
    const Size barrel = picture_size("data/game/storages/barrel.png");
    const Size box = picture_size("data/game/storages/box.png");
    ASSERT_GT(barrel.w, 0);
    ASSERT_GT(box.w, 0);
    const int below_bed = WendlePropertyHolder(kCommonPropertyManagerId, "root/common/shop_control/button_offset")
                              .get_int("offset_y", 20);
    // Every plant the shop sells, drawn at a bed's centre plus its offset.
    struct Plant {
        std::string id;
        int dx = 0, dy = 0;
        Size size;
    };
    std::vector<Plant> plants;
    for (const std::string id : {"romashka", "sunbell", "moonpetal", "emberrose_bud", "emberrose", "starcluster"}) {
        const auto offset = WendlePropertyHolder("vegetation", "root/vegetations/" + id).get_offset("image_offset", {0, 0});
        plants.push_back({id, offset.x, offset.y, picture_size("data/vegetations/" + id + ".png")});
        ASSERT_GT(plants.back().size.h, 0) << id;
    }

    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    for (const std::string location : {"location_1", "location_2", "location_3", "location_4"}) {
        SCOPED_TRACE(location);
        tavik::quorvanel::Farm farm(&game.roles(), game.makers().creatures, location);
        std::vector<Box> groups, things;

        // Beds, installed or offered, each with the group that serves it.
        for (const Bed& bed : beds_of(location)) {
            const std::string& name = bed.name;
            things.push_back(box_of(name, bed.at.x, bed.at.y, bed.size.width, bed.size.height, name));
            const int cx = bed.at.x + bed.size.width / 2, cy = bed.at.y + bed.size.height / 2;
            for (const Plant& p : plants)
                things.push_back(box_of("the " + p.id + " on " + name, cx + p.dx, cy + p.dy, p.size.w,
                                        p.size.h, name));
            groups.push_back(box_of("the group of " + name, cx - bed_group.w / 2, cy + below_bed,
                                    bed_group.w, bed_group.h, name));
        }

        // Each storage level after the first is offered with the buy group at
        // its place plus the group's offset; one offer of a storage shows at a time.
        const std::string buttons = "root/locations/" + location + "/shop_control/click_obj_buttons/";
        const auto offset = WendlePropertyHolder(kLangPropertyManagerId, "root/locations/location_1/shop_control/"
                                                                         "click_obj_buttons/product_storage/buy_box")
                                .get_offset("offset", {0, 0});
        std::vector<Box> offers;
        auto storage = [&](tavik::quorvanel::LevelStorage& levels, const char* kind, Size picture) {
            for (int i = 0; i < levels.level_count(); ++i) {
                const auto at = levels.level_position(i);
                const std::string name = std::string(kind) + " " + std::to_string(i + 1);
                things.push_back(box_of(name, at.x, at.y, picture.w, picture.h, name, i + 1, kind));
                if (i > 0)
                    offers.push_back(box_of("the offer of " + name, at.x + offset.x, at.y + offset.y, group.w, group.h,
                                      name, i + 1, kind));
            }
        };
        storage(farm.water_storage(), "barrel", barrel);
        storage(farm.product_storage(), "crate", box);

        // The well, drawn at its place plus its picture's offset.
        const auto well = farm.named_obstacle(farm.well_name());
        ASSERT_NE(well, nullptr);
        const Size well_picture = picture_size(pack_test::manifest_picture("root/obstacles/" + farm.well_name()));
        ASSERT_GT(well_picture.w, 0) << farm.well_name();
        things.push_back(box_of("the well", well->position().x + well->image_offset().x,
                          well->position().y + well->image_offset().y, well_picture.w, well_picture.h, "the well"));

        // The groups at places of their own and the screen's buttons.
        auto placed = [&](const std::string& node, const std::string& owner) {
            const auto at = WendlePropertyHolder(kLangPropertyManagerId, buttons + node).get_position("position", {0, 0});
            groups.push_back(box_of("the group " + node, at.x, at.y, group.w, group.h, owner));
        };
        placed("product_storage/sell_prod", "");
        placed("water_storage/buy_water", "");
        placed("well", "the well");
        // The well's own group stands clear of its foot, with air between
        // them, so its label reads as a sign beside the well.
        const Box well_box = things.back();
        const Box& well_group = groups.back();
        const int air = 4;
        EXPECT_FALSE(overlap(box_of(well_group.what, well_group.x - air, well_group.y - air, well_group.w + 2 * air,
                                    well_group.h + 2 * air),
                             well_box))
            << well_group << " stands within " << air << " pixels of " << well_box;
        for (const char* button : {"to_town", "start_day"}) {
            WendlePropertyHolder b(kLangPropertyManagerId, std::string("root/shop_screen_farm/") + button);
            const auto at = b.get_position("position", {0, 0});
            const auto size = b.get_dimensions("dimensions", {0, 0});
            groups.push_back(box_of(std::string("the button ") + button, at.x, at.y, size.width, size.height, ""));
        }

        // The buy-water panel opens in the middle of the shop, over the
        // beds: its buttons stand clear of every bed group's button.
        WendlePropertyHolder water(kLangPropertyManagerId, "root/controls/buy_water");
        const auto panel = water.get_dimensions("dimensions", {0, 0});
        ASSERT_GT(panel.height, 0);
        for (const char* answer : {"buy", "buy_all", "exit"}) {
            WendlePropertyHolder b(kLangPropertyManagerId, std::string("root/controls/buy_water/") + answer);
            const auto at = b.get_position("position", {0, 0});
            const auto size = b.get_dimensions("dimensions", {0, 0});
            const Box panel_button = box_of(std::string("the buy-water panel's ") + answer,
                                            400 - panel.width / 2 + at.x, 300 - panel.height / 2 + at.y,
                                            size.width, size.height);
            for (const Box& g : groups) {
                if (g.what.rfind("the group of ", 0) != 0)
                    continue;
                for (const char* kind : {"buy_veg", "sell_veg", "buy_ridge"}) {
                    WendlePropertyHolder node(kLangPropertyManagerId, ridges + "/" + kind);
                    const auto in = node.get_position("position", {0, 0});
                    const auto bs = node.get_dimensions("dimensions", {0, 0});
                    const Box button = box_of(g.what + " (" + kind + ")", g.x + in.x, g.y + in.y, bs.width, bs.height);
                    EXPECT_FALSE(overlap(panel_button, button)) << panel_button << " overlaps " << button;
                }
            }
        }

        std::vector<Box> all = groups;
        all.insert(all.end(), offers.begin(), offers.end());
        for (const Box& b : all)
            EXPECT_TRUE(inside_window(b)) << b << " leaves the 800 x 600 window";
        for (const Box& b : things)
            EXPECT_TRUE(inside_window(b)) << b << " leaves the 800 x 600 window";
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                if (all[i].storage.empty() || all[i].storage != all[j].storage) {
                    EXPECT_FALSE(overlap(all[i], all[j])) << all[i] << " overlaps " << all[j];
                }
            }
        // A plant's picture box (with its clear margins) is held only against
        // the beds' groups: they stand between the rows of plants.
        for (const Box& g : all)
            for (const Box& t : things)
                if (g.owner != t.owner && !(g.storage == t.storage && t.level > g.level) &&
                    (t.what.find(" on ") == std::string::npos || g.what.rfind("the group of ", 0) == 0)) {
                    EXPECT_FALSE(overlap(g, t)) << g << " covers " << t;
                }
    }
}

// The props painted on a farm's field (a stump, a stone, driftwood...) are
// obstacles the pests and the helper walk round, so each stands where its
// farm's picture draws it. Every farm has places of its own for them, and
// none stands on what the player needs: the beds (bought or on offer), the
// storages, the well, the shop's groups, buttons and start tip, the stats
// panel, the clock, or where the pests come in.
TEST_F(LayoutOnPack, EachFarmsPropsStandAtPlacesOfItsOwnClearOfTheField) {
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    const Size group = picture_size("data/game/shop/group_buy.png");
    const Size barrel = picture_size("data/game/storages/barrel.png");
    const Size crate = picture_size("data/game/storages/box.png");
    ASSERT_GT(group.w, 0);
    ASSERT_GT(barrel.w, 0);
    ASSERT_GT(crate.w, 0);
    std::vector<std::pair<std::string, Box>> seen; // every farm's props, by farm
    for (const std::string location : {"location_1", "location_2", "location_3", "location_4"}) {
        SCOPED_TRACE(location);
        tavik::quorvanel::Farm farm(&game.roles(), game.makers().creatures, location);
        std::vector<Box> needed;
        for (const Bed& bed : beds_of(location))
            needed.push_back(box_of(bed.name, bed.at.x, bed.at.y, bed.size.width, bed.size.height));
        const auto storage = [&](tavik::quorvanel::LevelStorage& levels, const char* kind, Size picture) {
            for (int i = 0; i < levels.level_count(); ++i) {
                const auto at = levels.level_position(i);
                needed.push_back(box_of(std::string(kind) + " " + std::to_string(i + 1), at.x, at.y, picture.w,
                                        picture.h));
                if (const auto o = farm.named_obstacle(levels.level(i).object))
                    needed.push_back(box_of(levels.level(i).object, o->position().x, o->position().y,
                                            o->size().width, o->size().height));
            }
        };
        storage(farm.water_storage(), "barrel", barrel);
        storage(farm.product_storage(), "crate", crate);
        const auto well = farm.named_obstacle(farm.well_name());
        ASSERT_NE(well, nullptr);
        const Size well_picture = picture_size(pack_test::manifest_picture("root/obstacles/" + farm.well_name()));
        needed.push_back(box_of("the well", well->position().x + well->image_offset().x,
                                well->position().y + well->image_offset().y, well_picture.w, well_picture.h));
        const std::string buttons = "root/locations/" + location + "/shop_control/click_obj_buttons/";
        for (const char* node : {"water_storage/buy_water", "well", "product_storage/sell_prod"}) {
            const auto at = WendlePropertyHolder(kLangPropertyManagerId, buttons + node).get_position("position", {0, 0});
            needed.push_back(box_of(std::string("the group ") + node, at.x, at.y, group.w, group.h));
        }
        for (const char* node : {"root/shop_screen_farm/to_town", "root/shop_screen_farm/start_day",
                                 "root/shop_screen_farm/show_start_tt", "root/game_screen/item_stat",
                                 "root/game_screen/whether_time_ctrl"}) {
            WendlePropertyHolder n(kLangPropertyManagerId, node);
            const auto at = n.get_position("position", {0, 0});
            const auto size = n.get_dimensions("dimensions", {0, 0});
            ASSERT_GT(size.width, 0) << node;
            needed.push_back(box_of(node, at.x, at.y, size.width, size.height));
        }
        WendlePropertyHolder ways_in(kCommonPropertyManagerId, "root/locations/" + location + "/bug_arriver/arrive_positions");
        for (const char* way : {"pos_1", "pos_2"}) {
            const auto at = ways_in.get_position(way, {0, 0});
            // The pests step in along the field's edge: keep a lane of 50 pixels.
            needed.push_back(box_of(std::string("the way in ") + way, at.x - 25, at.y - 25, 50, 50));
        }

        const ImageLib::ImagePtr picture = ImageLib::GetImage("data/game/farms/" + location + ".png", true);
        ASSERT_NE(picture, nullptr);
        int props = 0;
        for (const auto& o : farm.obstacles()) {
            if (o->name().empty())
                continue;
            ++props;
            const Box prop = box_of("the " + o->name(), o->position().x, o->position().y, o->size().width,
                                    o->size().height);
            EXPECT_TRUE(inside_window(prop)) << prop;
            for (const Box& b : needed)
                EXPECT_FALSE(overlap(prop, b)) << prop << " stands on " << b;
            for (const auto& [other, b] : seen)
                EXPECT_FALSE(prop.x == b.x && prop.y == b.y) << prop << " stands where " << other << " has " << b;
            // What the pests walk round is drawn there: the props' dark
            // outline fills a good part of the box's rows.
            int outlined_rows = 0;
            for (int y = prop.y; y < prop.y + prop.h; ++y) {
                bool outline = false;
                for (int x = prop.x; x < prop.x + prop.w && !outline; ++x) {
                    const uint32_t c = picture->GetBits()[std::size_t(y) * std::size_t(picture->GetWidth()) + std::size_t(x)];
                    outline = (c >> 16 & 0xFF) < 0x50 && (c >> 8 & 0xFF) < 0x40 && (c & 0xFF) < 0x38;
                }
                outlined_rows += outline;
            }
            EXPECT_GE(outlined_rows, prop.h / 2) << prop << ": the picture draws no prop there";
        }
        EXPECT_EQ(props, 2);
        for (const auto& o : farm.obstacles())
            if (!o->name().empty())
                seen.emplace_back(location, box_of(o->name(), o->position().x, o->position().y, o->size().width,
                                                   o->size().height));
    }
}

// The hill farm's hives are drawn where no shop button stands over them:
// none of their gold (the wheat yellow of their straw) lies under the buy
// box of any crate the farm sells, each at its crate's place moved by the
// box's offset.
TEST_F(LayoutOnPack, TheHillFarmsHivesStandClearOfTheCratesBuyBoxes) {
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    const Size group = picture_size("data/game/shop/group_buy.png");
    ASSERT_GT(group.w, 0);
    tavik::quorvanel::Farm farm(&game.roles(), game.makers().creatures, "location_3");
    const ImageLib::ImagePtr picture = ImageLib::GetImage("data/game/farms/location_3.png", true);
    ASSERT_NE(picture, nullptr);
    const auto offset = WendlePropertyHolder(kLangPropertyManagerId,
                                             "root/locations/location_3/shop_control/click_obj_buttons/product_storage/buy_box")
                            .get_position("offset", {0, 0});
    ASSERT_NE(offset.y, 0);
    tavik::quorvanel::LevelStorage& crates = farm.product_storage();
    ASSERT_GT(crates.level_count(), 1);
    for (int i = 0; i < crates.level_count(); ++i) {
        const auto at = crates.level_position(i);
        const Box box = box_of("the buy box of crate " + std::to_string(i + 1), at.x + offset.x, at.y + offset.y,
                               group.w, group.h);
        int gold = 0;
        for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, 600); ++y)
            for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, 800); ++x)
                gold += (picture->GetBits()[std::size_t(y) * std::size_t(picture->GetWidth()) + std::size_t(x)] &
                         0xFFFFFF) == 0xE8C65A;
        EXPECT_EQ(gold, 0) << box << ": a hive stands behind it";
    }
}

// The day's clock: its weather badge stands where the clock's node makes
// room for it (at the control's right edge), and none of its drawn pixels
// lies on a drawn pixel of the dial, whose marks it would hide; the whole
// control stays inside the window.
TEST_F(LayoutOnPack, TheWeatherBadgeLeavesTheDialInSight) {
    WendlePropertyHolder node(kLangPropertyManagerId, "root/game_screen/whether_time_ctrl");
    const auto at = node.get_position("position", {0, 0});
    const auto size = node.get_dimensions("dimensions", {0, 0});
    EXPECT_TRUE(inside_window(box_of("the clock", at.x, at.y, size.width, size.height)));
    const ImageLib::ImagePtr dial = ImageLib::GetImage("data/game/whether_time_ctrl/back.png", true);
    ASSERT_NE(dial, nullptr);
    const int dw = dial->GetWidth(), dh = dial->GetHeight();
    for (const char* kind : {"normal", "sun", "rain"}) {
        const std::string path = std::string("data/game/whether_time_ctrl/") + kind + ".png";
        const ImageLib::ImagePtr badge = ImageLib::GetImage(path, true);
        ASSERT_NE(badge, nullptr) << path;
        const int bw = badge->GetWidth(), bh = badge->GetHeight();
        const int left = size.width - bw;
        EXPECT_GE(left, 0) << path << " is wider than the clock";
        int covered = 0;
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                const int dx = left + x;
                if (dx < 0 || dx >= dw || y >= dh)
                    continue;
                const uint32_t b = badge->GetBits()[std::size_t(y) * std::size_t(bw) + std::size_t(x)];
                const uint32_t d = dial->GetBits()[std::size_t(y) * std::size_t(dw) + std::size_t(dx)];
                if ((b >> 24) > 0 && (d >> 24) > 0)
                    ++covered;
            }
        EXPECT_EQ(covered, 0) << path << " covers " << covered << " pixels of the dial";
    }
}

// The skill-up notice shows for seconds during the day: it stands where it
// hides nothing the player works with on any farm: no bed nor the plants
// that grow up from it, no storage, the well, a prop, a node anyone walks
// on, the stats panel or the clock.
TEST_F(LayoutOnPack, TheSkillNoticeCoversNothingOfTheField) {
    WendlePropertyHolder node(kLangPropertyManagerId, "root/game_screen/special_skill_up");
    const auto at = node.get_position("position", {0, 0});
    const auto size = node.get_dimensions("dimensions", {0, 0});
    const Box notice = box_of("the skill notice", at.x, at.y, size.width, size.height);
    ASSERT_GT(notice.w, 0);
    EXPECT_TRUE(inside_window(notice)) << notice;
    for (const char* panel : {"root/game_screen/item_stat", "root/game_screen/whether_time_ctrl"}) {
        WendlePropertyHolder n(kLangPropertyManagerId, panel);
        const auto p = n.get_position("position", {0, 0});
        const auto d = n.get_dimensions("dimensions", {0, 0});
        EXPECT_FALSE(overlap(notice, box_of(panel, p.x, p.y, d.width, d.height))) << notice << " covers " << panel;
    }
    int tallest_plant = 0;
    for (const char* kind : {"romashka", "sunbell", "moonpetal", "starcluster", "emberrose_bud", "emberrose"}) {
        const Size plant = picture_size(std::string("data/vegetations/") + kind + ".png");
        EXPECT_GT(plant.h, 0) << kind;
        tallest_plant = std::max(tallest_plant, plant.h);
    }
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    for (const std::string location : {"location_1", "location_2", "location_3", "location_4"}) {
        SCOPED_TRACE(location);
        tavik::quorvanel::Farm farm(&game.roles(), game.makers().creatures, location);
        for (const Bed& bed : beds_of(location)) {
            const Box grown = box_of(bed.name + " with its plant", bed.at.x, bed.at.y - tallest_plant, bed.size.width,
                                     bed.size.height + tallest_plant);
            EXPECT_FALSE(overlap(notice, grown)) << notice << " covers " << grown;
        }
        std::vector<std::shared_ptr<const tavik::quorvanel::Obstacle>> things;
        for (const auto& o : farm.obstacles())
            if (!o->name().empty())
                things.push_back(o);
        for (tavik::quorvanel::LevelStorage* levels :
             {static_cast<tavik::quorvanel::LevelStorage*>(&farm.water_storage()),
              static_cast<tavik::quorvanel::LevelStorage*>(&farm.product_storage())})
            for (int i = 0; i < levels->level_count(); ++i)
                if (const auto o = farm.named_obstacle(levels->level(i).object))
                    things.push_back(o);
        if (const auto well = farm.named_obstacle(farm.well_name()))
            things.push_back(well);
        EXPECT_GE(things.size(), 5u) << "the props, the storages and the well";
        for (const auto& o : things) {
            // Where it stands, and its picture drawn from its offset.
            const Box thing = box_of("the " + o->name(), o->position().x, o->position().y, o->size().width,
                                     o->size().height);
            const Box drawn = box_of("the picture of the " + o->name(), o->position().x + o->image_offset().x,
                                     o->position().y + o->image_offset().y, o->size().width, o->size().height);
            EXPECT_FALSE(overlap(notice, thing)) << notice << " covers " << thing;
            EXPECT_FALSE(overlap(notice, drawn)) << notice << " covers " << drawn;
        }
        const tavik::quorvanel::WayMap& map = farm.obstacle_grid();
        int walked_under = 0;
        for (int cx = 0; cx < map.columns(); ++cx)
            for (int cy = 0; cy < map.rows(); ++cy) {
                const auto p = map.cell_to_world(cx, cy);
                walked_under += map.is_free(cx, cy) && overlap(notice, box_of("a node", p.x, p.y, 1, 1));
            }
        EXPECT_EQ(walked_under, 0) << notice << " covers nodes the helper and the pests walk on";
    }
}

// Whoever walks the field (the helper, the pests) keeps to it: no free node
// of a farm's way map lies above the tops of its far hills (y 285 on every
// farm's picture), the pests' two ways in are open, and from each a way
// leads to a node beside every bed.
TEST_F(LayoutOnPack, NoOneWalksInTheSkyAndThePestsReachEveryBed) {
    const int hilltops = 285;
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    for (const std::string location : {"location_1", "location_2", "location_3", "location_4"}) {
        SCOPED_TRACE(location);
        tavik::quorvanel::Farm farm(&game.roles(), game.makers().creatures, location);
        const tavik::quorvanel::WayMap& map = farm.obstacle_grid();
        for (int cx = 0; cx < map.columns(); ++cx)
            for (int cy = 0; cy < map.rows(); ++cy)
                if (map.is_free(cx, cy)) {
                    EXPECT_GE(map.cell_to_world(cx, cy).y, hilltops) << "a free node at column " << cx;
                }
        const std::string arrivals = "root/locations/" + location + "/bug_arriver/arrive_positions";
        WendlePropertyHolder ways_in(kCommonPropertyManagerId, arrivals);
        for (const char* way : {"pos_1", "pos_2"}) {
            const auto from = map.world_to_cell(ways_in.get_position(way, {0, 0}));
            ASSERT_TRUE(map.is_free(from)) << way;
            for (const Bed& bed : beds_of(location)) {
                // The node just below the bed's front edge.
                const auto to = map.world_to_cell(bed.at.x + bed.size.width / 2, bed.at.y + bed.size.height + 15);
                tavik::quorvanel::WayMap::Path route;
                EXPECT_TRUE(tavik::quorvanel::find_path(route, map, from, to)) << way << " to " << bed.name;
            }
        }
    }
}

// The list box draws its own face and border; the dialog's backdrop around
// it is the dialog's plain face, with no second panel peeking out.
TEST_F(LayoutOnPack, ThePlayerListStandsAloneOnItsDialog) {
    const ImageLib::ImagePtr back = ImageLib::GetImage("data/select_user/select_user.png", true);
    ASSERT_NE(back, nullptr);
    WendlePropertyHolder list(kLangPropertyManagerId, "root/select_user/list_box");
    const int x = list.get_int("list_box_x", 0), y = list.get_int("list_box_y", 0);
    const int w = list.get_int("list_box_width", 0), h = list.get_int("list_box_height", 0);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    const int width = back->GetWidth();
    const uint32_t* bits = back->GetBits();
    const uint32_t face = bits[std::size_t(y + h / 2) * std::size_t(width) + std::size_t(x / 2)];
    // A ring of 12 pixels around the list.
    int stray = 0;
    for (int v = y - 12; v < y + h + 12; ++v)
        for (int u = x - 12; u < x + w + 12; ++u) {
            const bool in_list = u >= x && u < x + w && v >= y && v < y + h;
            if (in_list || u < 0 || v < 0 || u >= width || v >= back->GetHeight())
                continue;
            const uint32_t shown = bits[std::size_t(v) * std::size_t(width) + std::size_t(u)];
            if (shown != face && stray++ < 3)
                ADD_FAILURE() << "(" << u << ", " << v << ") beside the list shows " << std::hex << shown
                              << ", not the dialog's " << face;
        }
}

// The answers stand centred on the dialog's answer line, one line each.
TEST_F(LayoutOnPack, EveryQuestAnswerFitsBesideTheTalker) {
    WendlePropertyHolder dialog(kLangPropertyManagerId, "root/quest_dialog");
    const int middle = dialog.get_position("buttons_down_line", {0, 0}).x;
    WendlePropertyHolder talker(kLangPropertyManagerId, "root/quest_dialog/talker");
    const int talker_right = talker.get_position("position", {0, 0}).x + talker.get_dimensions("dimensions", {0, 0}).width;
    // The roll stands in the middle of the window; its inner frame lies 28
    // pixels in from its edges.
    const Size roll = picture_size("data/main_menu/dialog_roll.png");
    ASSERT_GT(roll.w, 0);
    const int frame_right = (800 + roll.w) / 2 - 28;
    Velk::VelkAppBase app;
    Velk::ImageFont body(&app, "data/fonts/body.txt");
    ASSERT_GT(body.StringWidth(L"Harvest"), 0);
    int answers = 0;
    for (int n = 1; n <= 4; ++n) {
        const std::string file = "xml/locations/location_" + std::to_string(n) + "_quests.xml";
        pugi::xml_document doc;
        const std::string bytes = pack_test::pak_bytes(file);
        ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size())) << file;
        for (const pugi::xpath_node& found : doc.select_nodes("//answer[@text]")) {
            const std::string text = found.node().attribute("text").value();
            const int half = body.StringWidth(std::wstring(text.begin(), text.end())) / 2 + 1;
            EXPECT_GE(middle - half, talker_right + 4) << file << ": \"" << text << "\" touches the talker";
            EXPECT_LE(middle + half, frame_right) << file << ": \"" << text << "\" leaves the roll's frame";
            ++answers;
        }
    }
    EXPECT_GT(answers, 10);
}

// The roll's corner knobs are drawn in their own colour: no button of the
// dialog stands on a pixel of it.
TEST_F(LayoutOnPack, TheQuestDialogsButtonsStandOffTheRollsKnobs) {
    const ImageLib::ImagePtr roll = ImageLib::GetImage("data/main_menu/dialog_roll.png", true);
    ASSERT_NE(roll, nullptr);
    const int rw = roll->GetWidth(), rh = roll->GetHeight();
    const int left = (800 - rw) / 2, top = (600 - rh) / 2;
    const uint32_t* bits = roll->GetBits();
    const auto at = [&](int x, int y) { return bits[std::size_t(y) * std::size_t(rw) + std::size_t(x)] & 0xffffffu; };
    const uint32_t knob = at(14, 30); // the top left knob's middle
    ASSERT_NE(knob, at(rw / 2, rh / 2)) << "the knob and the face share a colour";
    for (const char* name : {"prev", "next", "ok"}) {
        WendlePropertyHolder button(kLangPropertyManagerId, std::string("root/quest_dialog/") + name);
        const auto p = button.get_position("position", {0, 0});
        const auto d = button.get_dimensions("dimensions", {0, 0});
        ASSERT_GT(d.width, 0) << name;
        int on_knob = 0;
        for (int y = p.y; y < p.y + d.height; ++y)
            for (int x = p.x; x < p.x + d.width; ++x) {
                const int u = x - left, v = y - top;
                if (u >= 0 && v >= 0 && u < rw && v < rh && at(u, v) == knob)
                    ++on_knob;
            }
        EXPECT_EQ(on_knob, 0) << name << " covers " << on_knob << " pixels of a knob";
    }
}

TEST_F(LayoutOnPack, TheHighScoresColumnHeadsFitTheirBoxes) {
    Velk::VelkAppBase app;
    Velk::ImageFont body(&app, "data/fonts/body.txt");
    const std::string texts = pack_test::pak_bytes("xml/en/en.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(texts.data(), texts.size()));
    const pugi::xml_node headers = doc.select_node("/root/headers").node();
    const struct {
        const char* box;
        const char* text;
    } heads[] = {{"player_header", "highscore_player_header"},
                 {"day_header", "highscore_day_header"},
                 {"money_header", "highscore_money_header"}};
    std::vector<Box> boxes;
    for (const auto& head : heads) {
        const std::string text = headers.attribute(head.text).value();
        ASSERT_FALSE(text.empty()) << head.text;
        WendlePropertyHolder box(kLangPropertyManagerId, std::string("root/highscores/") + head.box);
        const auto p = box.get_position("position", {0, 0});
        const auto d = box.get_dimensions("dimensions", {0, 0});
        EXPECT_LE(body.StringWidth(std::wstring(text.begin(), text.end())), d.width)
            << "\"" << text << "\" is wider than its box " << head.box;
        boxes.push_back(box_of(head.box, p.x, p.y, d.width, d.height));
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t k = i + 1; k < boxes.size(); ++k)
            EXPECT_FALSE(overlap(boxes[i], boxes[k])) << boxes[i] << " and " << boxes[k];
    EXPECT_EQ(std::string(headers.attribute("highscore_money_header").value()), "Coins earned");
}

} // namespace

namespace {

// The widest a text of the language file's attribute gets with its
// placeholder given each of the values.
int widest(Velk::Font& font, const std::string& pattern, const std::string& placeholder,
           const std::vector<std::string>& values) {
    int most = 0;
    for (const std::string& value : values) {
        std::string text = pattern;
        text.replace(text.find(placeholder), placeholder.size(), value);
        most = std::max(most, font.StringWidth(std::wstring(text.begin(), text.end())));
    }
    return most;
}

std::string language_text(const char* xpath) {
    static const std::string texts = pack_test::pak_bytes("xml/en/en.xml");
    pugi::xml_document doc;
    if (!doc.load_buffer(texts.data(), texts.size()))
        return {};
    return doc.select_node(xpath).attribute().value();
}

// A line of a string spot starts 10 pixels right of the spot and is cut at
// its right edge.
constexpr int kSpotMargin = 10;
// The least air between a text and what stands beside it on its line.
constexpr int kTextGap = 6;

} // namespace

// The flower stall's sale slots: a crop's count and its price each ("12
// each") show whole in their spots, for every price up to 99.
TEST_F(LayoutOnPack, TheStallsCountsAndPricesShowWhole) {
    Velk::VelkAppBase app;
    Velk::ImageFont body(&app, "data/fonts/body.txt");
    const std::string pattern = language_text("/root/shop_screen_farm/sell_prod/@price");
    ASSERT_NE(pattern.find("%price%"), std::string::npos);
    const std::string base = "root/shop_screen_farm/sell_products/";
    const int slot = WendlePropertyHolder(kLangPropertyManagerId, base + "slots/slot_1")
                         .get_dimensions("dimensions", {0, 0}).width;
    for (const char* spot : {"count_text", "price_text"}) {
        WendlePropertyHolder holder(kLangPropertyManagerId, base + spot);
        const auto p = holder.get_position("position", {0, 0});
        const auto d = holder.get_dimensions("dimensions", {0, 0});
        const int needed = std::string(spot) == "price_text"
                               ? widest(body, pattern, "%price%", {"12", "48", "99"})
                               : body.StringWidth(L"999");
        EXPECT_LE(kSpotMargin + needed, d.width) << spot << " cuts its text";
        EXPECT_LE(p.x + d.width, slot) << spot << " leaves its slot";
    }
}

// The level-up dialog: every skill's name stands clear of its bar, and the
// girl's and the helper's pictures stand whole inside the dialog's paper,
// their drawings clear of their pictures' edges.
TEST_F(LayoutOnPack, TheLevelUpRowsAndPicturesStandClearOfEachOther) {
    Velk::VelkAppBase app;
    Velk::ImageFont small(&app, "data/fonts/small.txt");
    const std::string root = "root/level_up/";
    const auto name_at = WendlePropertyHolder(kLangPropertyManagerId, root + "skill_name")
                             .get_position("position", {0, 0});
    for (const char* skill : {"farmer", "trader", "fighter", "helper_attack", "helper_product", "helper_pour"}) {
        const std::string name = language_text((std::string("/root/skill_names/@") + skill).c_str());
        ASSERT_FALSE(name.empty()) << skill;
        const int bar = WendlePropertyHolder(kLangPropertyManagerId, root + "progresses/" + skill + "/progress")
                            .get_position("position", {0, 0}).x;
        EXPECT_LE(name_at.x + small.StringWidth(std::wstring(name.begin(), name.end())) + kTextGap, bar)
            << "\"" << name << "\" touches its bar";
    }
    // The paper lies 16 pixels in from the dialog picture's edges.
    const Size back = picture_size("data/game/level_up/level_up_back.png");
    ASSERT_GT(back.w, 0);
    for (const char* who : {"girl", "helper"}) {
        const auto at = WendlePropertyHolder(kLangPropertyManagerId, root + who).get_position("position", {0, 0});
        for (const std::string look : {"", "_highlight"}) {
            const std::string path = "data/game/level_up/" + std::string(who) + look + ".png";
            const ImageLib::ImagePtr picture = ImageLib::GetImage(path, true);
            ASSERT_NE(picture, nullptr) << path;
            const int w = picture->GetWidth(), h = picture->GetHeight();
            EXPECT_GE(at.x, 16) << path;
            EXPECT_LE(at.x + w, back.w - 16) << path << " runs under the dialog's frame";
            EXPECT_LE(at.y + h, back.h - 16) << path;
            // The drawing's outline (dark and opaque) never reaches the
            // picture's left or right edge: nothing of it is cut off.
            int cut = 0;
            for (int y = 0; y < h; ++y)
                for (int x : {0, 1, w - 2, w - 1}) {
                    const uint32_t p = picture->GetBits()[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                    if ((p >> 24) > 200 && (p & 0xff) < 80)
                        ++cut;
                }
            EXPECT_EQ(cut, 0) << path << ": the drawing is cut at its picture's side";
        }
    }
}

// The buy-water panel: its lines stand a few pixels apart (the water and
// the coins side by side, each whole in its spot), the last one clear of the
// buttons, and the buttons off the panel's edge.
TEST_F(LayoutOnPack, TheBuyWaterPanelsLinesHaveRoom) {
    Velk::VelkAppBase app;
    Velk::ImageFont body(&app, "data/fonts/body.txt");
    const std::string base = "root/controls/buy_water/";
    const auto box = [&base](const char* name) {
        WendlePropertyHolder holder(kLangPropertyManagerId, base + name);
        const auto p = holder.get_position("position", {0, 0});
        const auto d = holder.get_dimensions("dimensions", {0, 0});
        return box_of(name, p.x, p.y, d.width, d.height);
    };
    const auto panel = WendlePropertyHolder(kLangPropertyManagerId, "root/controls/buy_water")
                           .get_dimensions("dimensions", {0, 0});
    const int line = body.GetHeight();
    const Box desc = box("desc"), water = box("water"), money = box("money"), price = box("water_price"),
              buy = box("buy");
    EXPECT_GE(water.y - (desc.y + desc.h), 4) << "the water crowds the description";
    EXPECT_EQ(money.y, water.y) << "the water and the coins share a line";
    EXPECT_GE(money.x - (water.x + water.w), 0) << water << " and " << money;
    EXPECT_GE(price.y - (water.y + line), 4) << "the price crowds the line above it";
    EXPECT_GE(buy.y - (price.y + line), 12) << "the price crowds the buttons";
    EXPECT_GE(panel.height - (buy.y + buy.h), 8) << "the buttons sit on the panel's edge";
    EXPECT_LE(money.x + money.w, panel.width - 10) << money;
    const struct {
        Box spot;
        const char* attr;
        const char* placeholder;
        const char* value;
    } lines[] = {{water, "water", "%current%", "99"}, {money, "money", "%money%", "99,999"}};
    for (const auto& l : lines) {
        std::string text = language_text((std::string("/root/buy_water/@") + l.attr).c_str());
        ASSERT_NE(text.find(l.placeholder), std::string::npos) << l.attr;
        text.replace(text.find(l.placeholder), std::string(l.placeholder).size(), l.value);
        if (const std::size_t total = text.find("%total%"); total != std::string::npos)
            text.replace(total, 7, "99");
        EXPECT_LE(kSpotMargin + body.StringWidth(std::wstring(text.begin(), text.end())), l.spot.w)
            << "\"" << text << "\" is cut by its spot";
    }
}

namespace {

// The relative luminance of an sRGB colour (0 black, 1 white) and the
// contrast of two of them (1 to 21), as readability guides measure them.
double luminance(const Velk::Color& c) {
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}
double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

// The farm shop's panels (the buy-water panel, the buy and sell panels on
// the same frame, the seed balloon) lie on parchment: where a frame's middle
// piece is stretched under the panel, its picture is pale and opaque, and
// every ink written on it stands out: the buy-water panel's from the pack,
// the others' from the code (the faded ink of a seed that cannot be bought
// and the pointed seed's frame by 3 at least, as large or non-text marks).
TEST_F(LayoutOnPack, TheShopPanelsWriteDarkOnTheirParchment) {
    struct Ink {
        std::string what;
        Velk::Color colour;
        double least;
    };
    std::vector<Ink> inks = {{"the panels' ink", tavik::quorvanel::kPanelInk, 4.5},
                             {"the faded ink", tavik::quorvanel::kPanelFadedInk, 3.0},
                             {"the pointed seed's frame", tavik::quorvanel::kPanelPointed, 3.0},
                             {"the refused seed's blink", tavik::quorvanel::kPanelRefused, 4.5}};
    for (const char* line : {"title", "desc", "water", "money", "water_price"}) {
        const std::string path = std::string("root/controls/buy_water/") + line;
        const Velk::Color none(255, 0, 255, 0); // an alpha no colour of the pack has
        const Velk::Color colour = WendlePropertyHolder(kLangPropertyManagerId, path).get_color("color", none);
        ASSERT_NE(colour.alpha, 0) << path << " has no colour";
        inks.push_back({path, colour, 4.5});
    }
    const struct {
        const char* node;
        const char* picture;
    } frames[] = {{"root/buy_shop_item_screen/rubber_back", "data/game/shop/rubber_back.png"},
                  {"root/buy_shop_item_screen/buy_veg_baloon", "data/tutorial/seed_baloon.png"}};
    for (const auto& [node, picture] : frames) {
        const ImageLib::ImagePtr image = ImageLib::GetImage(picture, true);
        ASSERT_TRUE(image) << picture;
        WendlePropertyHolder border(kCommonPropertyManagerId, std::string(node) + "/border");
        const int left = int(border.get_float("left", 0)), right = int(border.get_float("right", 0));
        const int top = int(border.get_float("top", 0)), bottom = int(border.get_float("bottom", 0));
        ASSERT_LT(left, image->GetWidth() - right) << node;
        ASSERT_LT(top, image->GetHeight() - bottom) << node;
        const int x = (left + image->GetWidth() - right) / 2, y = (top + image->GetHeight() - bottom) / 2;
        const uint32_t pixel = image->GetBits()[y * image->GetWidth() + x];
        ASSERT_EQ(pixel >> 24, 0xFFu) << picture << " is not opaque under the panel";
        const double paper = luminance(Velk::Color(pixel));
        EXPECT_GE(paper, 0.7) << picture << " is dark under the panel";
        for (const Ink& ink : inks)
            EXPECT_GE(contrast(paper, luminance(ink.colour)), ink.least)
                << ink.what << " on " << picture;
    }
}
