// Item kinds: their records, their data and their effects on the farm.
#include <gtest/gtest.h>

#include "game/farm/Bonus.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/farm/StorageItems.h"
#include "game/farm/Water.h"
#include "game/farm/Well.h"
#include "game/farm/WellItem.h"
#include "game/items/QuestItem.h"
#include "game/items/Weapon.h"
#include "game/saving/GameHolder.h"
#include "game/saving/StreamBindings.h"
#include "game/session/Game.h"
#include "game/session/game_fixture.h"
#include "game/shell/Factories.h"
#include "support/skin_files.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/spots/AnimationSpot.h"

using namespace tavik::quorvanel;
using game_test::hex;
using game_test::Reading;
using game_test::Written;
using tavik::io::Stream;
using Point = tavik::math::Point2<int>;

namespace {

// The berry has no price and the apple has no bonuses, so both given values and defaults can be
// tested.
const char* const kProducts = "<root><products><apple price=\"7\" exp=\"3\" shooting=\"true\" />"
                              "<berry bonuses=\"a; b\" /></products></root>";

class ItemsTest : public game_test::GameTest {
protected:
    // A game on a location without data whose water storage has barrels of
    // capacity 3 and 2 (the second priced 40), the first installed.
    void start(Game& game) {
        holder_ = std::make_shared<GameHolder>();
        holder_->set_game(&game.roles());
        game.fill_catalogue(holder_);
        game.set_current_location("bare_field");
        // This plain pointer is valid only while the game lives, and a later start with another
        // game overwrites it.
        farm_ = game.current_farm().get();
        // Both storages are emptied so that the capacities come only from the levels defined by
        // the tests.
        farm_->water_storage().reset();
        farm_->product_storage().reset();
        farm_->water_storage().add_level_definition("barrel_1", {10, 20}, 30, 3, 15);
        farm_->water_storage().add_level_definition("barrel_2", {40, 20}, 30, 2, 40);
        // Definitions add no capacity by themselves. This installs the first one, giving room for
        // 3, and leaves barrel_2 as the next to buy.
        farm_->water_storage().add_level();
    }
    void add_water(Game& game, int n) {
        for (int i = 0; i < n; ++i)
            game.add_item(std::make_shared<Water>());
    }

    std::shared_ptr<GameHolder> holder_;
    Farm* farm_ = nullptr;
};

} // namespace

TEST_F(ItemsTest, ProductRecordRoundTripsAndReloadsItsData) {
    make_selecter(kProducts);
    Product p;
    p.reset_to("apple");
    EXPECT_EQ(p.buy_price(), 7);
    EXPECT_EQ(p.sell_price(), 7);
    EXPECT_EQ(p.exp(), 3);
    EXPECT_TRUE(p.is_shooting());
    p.set_gathered(true);
    p.set_position({3, -4});
    p.set_bouquet_point({7, 8});
    Written w;
    p.write(w.stream);
    // After the version 1 come the base record with its unset flag, the id, two set flags, the
    // position with -4 as FCFFFFFF, and the bouquet point. Price and exp are not in the record:
    // reading looks them up again by id, which is why they are checked below.
    EXPECT_EQ(w.bytes().substr(21), hex("01000000 00000000 00 05000000") + "apple" +
                                        hex("01 01 03000000 FCFFFFFF 07000000 08000000"));
    Reading r(w.bytes(), Stream::program_mask);
    Product back;
    back.read(r.stream);
    EXPECT_STREQ(back.id(), "apple");
    EXPECT_TRUE(back.is_gathered());
    EXPECT_TRUE(back.has_position());
    EXPECT_EQ(back.position(), (Point{3, -4}));
    EXPECT_EQ(back.bouquet_point(), (Point{7, 8}));
    EXPECT_EQ(back.buy_price(), 7);
    EXPECT_EQ(back.exp(), 3);

    // Version 0 has no bouquet point; a product without data costs 1.
    Written old;
    // The first number is the version. The record ends after the position (1, 2), so a reader that
    // expected a bouquet point here would run out of bytes.
    const std::string record =
        hex("00000000 00000000 00 04000000") + "plum" + hex("00 01 01000000 02000000");
    old.stream.write(record.data(), record.size());
    Reading o(old.bytes(), Stream::program_mask);
    Product plum;
    plum.read(o.stream);
    EXPECT_EQ(plum.position(), (Point{1, 2}));
    EXPECT_EQ(plum.bouquet_point(), (Point{0, 0}));
    EXPECT_EQ(plum.buy_price(), 1);
    EXPECT_EQ(plum.exp(), 1);
    // Looking up the missing price also creates it in the document with its default.
    const auto price = property("product", "root/products/plum", "price");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->effective_value(), "1");

    // A clone has the data but none of the state.
    const auto copy = std::dynamic_pointer_cast<Product>(back.clone());
    EXPECT_EQ(copy->buy_price(), 7);
    EXPECT_FALSE(copy->is_gathered());
    EXPECT_FALSE(copy->has_position());
    EXPECT_EQ(copy->bouquet_point(), (Point{0, 0}));
    // Without a language skin a product has no picture.
    EXPECT_EQ(copy->image("apple"), nullptr);
    EXPECT_EQ(copy->radius("apple"), 25);
}

TEST_F(ItemsTest, ProductDataFollowsItsProperties) {
    make_selecter(kProducts);
    Product berry;
    berry.reset_to("berry");
    EXPECT_EQ(berry.bonuses(), (std::vector<std::string>{"a", "b"}));
    // The product is not loaded again after these changes. Its getters have to follow the
    // document.
    property("product", "root/products/berry", "bonuses")->set_value("");
    EXPECT_TRUE(berry.bonuses().empty());
    property("product", "root/products/berry", "price")->set_value("12");
    EXPECT_EQ(berry.buy_price(), 12);
}

TEST_F(ItemsTest, RecordsOfOlderAndNewerVersions) {
    make_selecter();
    // A weapon record of version 0 has no cursor.
    Written w;
    // The flag 01 marks the item as removed, 0000C03F is the float 1.5 and the last number is the
    // price 3. Unlike a product, a weapon keeps the recorded values: loading the club from its
    // data would give an attack of 1. The cursor that the record lacks falls back to attack.
    const std::string record =
        hex("00000000 00000000 01 04000000") + "club" + hex("0000C03F 03000000");
    w.stream.write(record.data(), record.size());
    Reading r(w.bytes(), Stream::program_mask);
    Weapon weapon;
    weapon.read(r.stream);
    EXPECT_EQ(weapon.cursor(), "attack");
    EXPECT_FLOAT_EQ(weapon.attack(), 1.5f);
    EXPECT_EQ(weapon.buy_price(), 3);
    EXPECT_TRUE(weapon.is_removed());

    // A base record of another version still reads the flag.
    Written base;
    // Version 7 is followed by the flag 01. An unfamiliar version must not stop the flag from
    // being read.
    base.stream.write(hex("07000000 01").data(), 5);
    Reading b(base.bytes(), Stream::program_mask);
    Water water;
    water.read(b.stream);
    EXPECT_TRUE(water.is_removed());

    // A well's record round-trips every field.
    WellItem well;
    well.load("well_1");
    Written ww;
    well.write(ww.stream);
    Reading wr(ww.bytes(), Stream::program_mask);
    WellItem back;
    back.read(wr.stream);
    EXPECT_STREQ(back.id(), "well_1");
    EXPECT_EQ(back.pail(), "pail_1");
    EXPECT_EQ(back.pail_height(), 20);
    EXPECT_EQ(back.water_capacity(), 3);
    EXPECT_EQ(back.buy_price(), 100);
}

TEST_F(ItemsTest, WaterAndWaterStorageFollowTheBarrels) {
    make_selecter();
    Game game{game_makers()};
    start(game);
    // This item is never added. It only serves to ask about its kind, since is_full looks at the
    // farm's storage and not at the item.
    const Water water;
    add_water(game, 2);
    EXPECT_FALSE(water.is_full(&game.roles()));
    add_water(game, 1);
    EXPECT_TRUE(water.is_full(&game.roles()));
    EXPECT_EQ(farm_->inventory().count_of(water), 3);

    // The bonus adds nothing while the storage is full.
    BonusCreator& bonuses = game.bonuses();
    bonuses.create("add_water")->apply(&game.roles());
    // Creating and applying the bonus is allowed at 3 of 3, but the count must not pass the
    // capacity.
    EXPECT_EQ(farm_->inventory().count_of(water), 3);

    const auto storage = game.item_creator().create("water_storage");
    // The price is that of the next barrel to install, barrel_2. Once it is installed no level is
    // left, so the same item costs 0 and reports itself full.
    EXPECT_EQ(storage->buy_price(), 40);
    EXPECT_FALSE(storage->is_full(&game.roles()));
    int calls = 0;
    farm_->inventory().add_listener([&](const InventoryManager&) { ++calls; });
    game.add_item(storage);
    // Adding the storage item installs barrel_2, so the capacity is 3 + 2 = 5.
    EXPECT_EQ(farm_->water_capacity(), 5);
    EXPECT_EQ(storage->buy_price(), 0);
    EXPECT_TRUE(storage->is_full(&game.roles()));
    EXPECT_EQ(calls, 2); // the new barrel, then the item filed

    // Unknown bonus names are skipped; the storage now takes more.
    apply_product_bonuses(&game.roles(), {"nope", "add_water"});
    EXPECT_EQ(farm_->inventory().count_of(water), 4);
    // Four of the five places are taken: 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ(farm_->water_storage().fill(), 0.8f);
}

TEST_F(ItemsTest, ProductsNeedRoomAndBonusProductsAreNeverStored) {
    make_selecter(kProducts);
    Game game{game_makers()};
    start(game);
    // The box is defined but not installed, so the capacity is still 0 and products count as full
    // until the storage item is added.
    farm_->product_storage().add_level_definition("box_1", {0, 0}, 10, 2, 0);
    const Product probe;
    EXPECT_TRUE(probe.is_full(&game.roles())); // no box installed
    const auto box = game.item_creator().create("product_storage");
    game.add_item(box);
    EXPECT_EQ(farm_->product_capacity(), 2);
    EXPECT_TRUE(box->is_full(&game.roles()));
    EXPECT_EQ(box->buy_price(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(probe.is_full(&game.roles()));
        auto apple = std::make_shared<Product>();
        apple->reset_to("apple");
        game.add_item(apple);
    }
    EXPECT_TRUE(probe.is_full(&game.roles()));

    auto berry = std::make_shared<Product>();
    berry->reset_to("berry");
    // Empties the full box first. Otherwise the berry could be missing for lack of room and not
    // because it carries bonuses.
    farm_->inventory().reset_group("product");
    game.add_item(berry);
    EXPECT_EQ(farm_->inventory().find_group("product")->count(), 0);

    // Other bonuses act on the plants of the farm's (unplanted) ridges.
    apply_product_bonuses(&game.roles(), {"pour_all", "new_product_all"});
    // The ridges have no plants, so both bonuses must pass over them without failing and without
    // planting anything.
    EXPECT_EQ(farm_->planted_ridge_count(), 0);
}

TEST_F(ItemsTest, WellsInstallThemselvesOnTheCurrentFarm) {
    make_selecter();
    Game game{game_makers()};
    start(game);
    // The well's pieces as the location's named obstacles.
    const auto named = [](Farm* farm, const std::string& name, int x) {
        auto o = std::make_shared<Obstacle>(Point{x, 10}, Obstacle::Size{20, 20}, name, Point{});
        // A named obstacle is only known to the farm by its name. It joins the obstacle list when
        // a well that uses the name is installed.
        farm->set_named_obstacle(name, o);
        return o;
    };
    const auto well = named(farm_, "well_1", 100);
    const auto pail = named(farm_, "pail_1", 200);
    game.add_item(game.item_creator().create("well_1"));
    EXPECT_EQ(farm_->obstacles(), (std::list<std::shared_ptr<Obstacle>>{well, pail}));
    // Installing the well also blocks its place on the grid: the point (110, 15) lies on the
    // obstacle put at (100, 10) with a size of 20 by 20.
    EXPECT_FALSE(farm_->obstacle_grid().is_free(farm_->obstacle_grid().world_to_cell(110, 15)));
    const auto well_control = [](Farm* farm) {
        const Well* c = farm->well();
        return c ? c->pail() + " " + std::to_string(c->delay()) + " " +
                       std::to_string(c->fill_time()) + " " + std::to_string(c->water_capacity()) +
                       " " + std::to_string(c->pail_height())
                 : std::string("none");
    };
    EXPECT_EQ(well_control(farm_), "pail_1 10 10 3 20");
    // Kept only to compare addresses later, to see that the second well made a new control.
    const Well* installed = farm_->well();
    // A second well of the same id replaces the first.
    game.add_item(game.item_creator().create("well_1"));
    // Still one well and one pail: the replaced well's obstacles were taken out before the new
    // ones were put in.
    EXPECT_EQ(farm_->obstacles().size(), 2u);
    EXPECT_EQ(farm_->inventory().count_of(WellItem()), 0); // an empty id is not held
    // Counting goes by id, so the probe has to be loaded before it can match the held well.
    WellItem like;
    like.load("well_1");
    EXPECT_EQ(farm_->inventory().count_of(like), 1);

    // Saved because start points farm_ at the second game's farm.
    Farm* first = farm_;
    Game other{game_makers()};
    start(other);
    const auto well_2 = named(other.current_farm().get(), "well_2", 300);
    other.add_item(other.item_creator().create("well_2"));
    EXPECT_NE(first->well(), installed); // replaced
    EXPECT_EQ(other.current_farm()->obstacles(), (std::list<std::shared_ptr<Obstacle>>{well_2}));
    // This well has no pail, so the text begins with a space and only one obstacle was installed.
    EXPECT_EQ(well_control(other.current_farm().get()), " 4 6 1 0");
}

TEST_F(ItemsTest, PicturesAndIconsWithoutASkin) {
    make_selecter();
    Game game{game_makers()};
    start(game);
    const auto water = game.item_creator().create("water");
    // Without a language skin an icon is an empty spot.
    ASSERT_NE(water->create_icon(), nullptr);
    EXPECT_FALSE(water->create_icon()->has_image());
    {
        // With one, each kind takes the picture of its own skin path.
        tavik::test::SkinFiles skin(dir_ + "/skin");
        // The widths 3, 5 and 7 identify the pictures. The fence takes the one at upgrade_farm,
        // while the sword has a path of its own.
        skin.add_image("root/shop_items/water", tavik::test::solid_image(3, 2, 0xFF0000FFu));
        skin.add_image("root/shop_items/upgrade_farm", tavik::test::solid_image(5, 2, 0xFF0000FFu));
        skin.add_image("root/shop_items/simple_sword", tavik::test::solid_image(7, 2, 0xFF0000FFu));
        EXPECT_EQ(water->create_icon()->dimensions().width, 3);
        EXPECT_EQ(game.item_creator().create("fence")->create_icon()->dimensions().width, 5);
        EXPECT_EQ(game.item_creator().create("simple_sword")->create_icon()->dimensions().width, 7);
    }
    QuestItem item;
    item.set_id("amulet");
    // Unlike the water item, which gives an empty spot without a skin, a quest item gives no icon
    // at all, so callers must expect null.
    EXPECT_EQ(item.create_icon(), nullptr);
    EXPECT_FALSE(item.is_listed());
    EXPECT_FALSE(item.is_farm_item());
    // No language skin: the quest item draws nothing.
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(4, 4);
    // All pixels start at 0, so any of the 16 that differs after the call was drawn by the item.
    image->Clear();
    Velk::Graphics g(image.get());
    item.draw(g);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image->GetBits()[i], 0u);
}
