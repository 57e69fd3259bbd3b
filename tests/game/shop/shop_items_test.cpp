/*
 * Exercises the items the farm shop offers (storage boxes, barrels, the well and ridges) against a
 * live game with small solid-colour pictures. A test takes an item from create_shop_item, which
 * clones a catalogue prototype and refreshes it, or builds one directly and calls refresh itself.
 * It then drives the item as a shop would: hit_test and the mouse calls choose a place, buy spends
 * the game's money and changes the farm, and update or refresh brings the item back in line with
 * the farm. Marks, skills and money live in the shared game_, so a test sets them before the step
 * that reads them. The fixtures build on one another, and those for the well and the ridges
 * replace game_ once their own pictures are in the skin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/farm_play_fixture.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/Water.h"
#include "game/farm/WellItem.h"
#include "game/items/InventoryManager.h"
#include "game/items/Skills.h"
#include "game/shell/Factories.h"
#include "game/shop/ShopItems.h"
#include "velk/graphics/Graphics.h"

using namespace tavik::quorvanel;
using tavik::test::pixel;
using tavik::test::solid_image;
using Point = tavik::math::Point2<int>;

namespace {

// Colour words hold alpha, red, green and blue from the top byte down, so kRed is opaque with only
// its red byte set.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Looks the key up with find, so a key that has no queue yet answers false just like an id missing
// from an existing queue.
bool queued(Game& game, const std::string& key, const std::string& id) {
    const auto& queues = game.tutorials().queued();
    const auto found = queues.find(key);
    return found != queues.end() &&
           std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

// Opaque white lets a test read opacity back from a pixel: the more transparent a drawing is, the
// higher the channels rise that its own colour leaves at 0.
std::shared_ptr<Velk::MemoryImage> white_canvas() {
    return solid_image(800, 600, 0xFFFFFFFFu);
}

// Each channel within one step of the expected word.
void expect_near_colour(uint32_t actual, uint32_t expected) {
    for (int shift : {0, 8, 16, 24}) {
        // Signed ints keep the difference right when the actual channel is the smaller one.
        // Blending at a fractional opacity may land one step off, say 0x65 for 0x66, which an
        // exact comparison would reject.
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), 1) << std::hex << actual << " vs " << expected;
    }
}

class ShopItemsTest : public FarmPlayTest {
protected:
    void SetUp() override {
        FarmPlayTest::SetUp();
        // The ridge hit tests count on this radius of 10: their points lie just inside and just
        // outside that distance from a place's centre.
        properties(R"(<common><ridges_shop_nodes><props click_radius="10"/></ridges_shop_nodes>
                      </common>)",
                   "");
    }

    void set_skill(const std::string& name, float value) {
        tavik::test::set_skill_value(game_->skills(), name, value);
    }
};

TEST_F(ShopItemsTest, CatalogueHoldsOnePrototypePerKindAndShopMakesRefreshedClones) {
    make_farm();
    const Game::ShopItems& items = game_->shop_items();
    std::vector<std::string> kinds;
    for (const auto& [name, item] : items) {
        kinds.push_back(name);
        EXPECT_EQ(item->kind(), name);
        EXPECT_EQ(item->game(), game_.get());
    }
    // Iterating the catalogue gives the kinds in alphabetical order, and the comparison depends on
    // that order as well as on the names. A new kind has to be added here at its sorted place.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"product_storage", "ridges", "water_storage", "well"}));

    // A clone, refreshed: the prototype itself shows nothing.
    const std::shared_ptr<ShopItem> box = create_shop_item(game_.get(), "product_storage");
    ASSERT_TRUE(box);
    EXPECT_NE(box, items.at("product_storage"));
    // (A skin without the text answers its path.)
    EXPECT_EQ(box->name(), L"root/item_names/@box");
    EXPECT_EQ(items.at("product_storage")->name(), L"");
    // A kind without a prototype gives a null pointer, so callers must check the result before
    // using it.
    EXPECT_EQ(create_shop_item(game_.get(), "fence"), nullptr);

    // This location has no well: nothing to offer, and no error.
    game_->set_mark("shop_well");
    const std::shared_ptr<ShopItem> well = create_shop_item(game_.get(), "well");
    EXPECT_FALSE(well->is_available(game_.get()));
    EXPECT_FALSE(well->hit_test({0, 0}));
}

// Traced cases: 21 x 0.5 is 10.5 and pays 11, while 52 x 0.2 is 10.4 and pays 10. A half goes up
// towards the larger number even below zero, so -2.5 becomes -2 and not -3. NaN and infinity give
// 0, while finite products outside the range of int stop at its nearest limit.
TEST_F(ShopItemsTest, PricesApplyTheSkillAndRoundHalfUp) {
    make_farm();
    struct Case {
        const char* skill;
        float value;
        int base;
        int expected;
    } cases[] = {{"buy_goods", 0.5f, 21, 11}, // 10.5
                 {"buy_goods", 0.2f, 52, 10}, // 10.4
                 {"sell_goods", 1.25f, 7, 9}, // 8.75
                 {"sell_goods", 1.0f, 0, 0},
                 // A damaged skill value never reaches an undefined conversion.
                 {"buy_goods", std::numeric_limits<float>::quiet_NaN(), 10, 0},
                 {"sell_goods", std::numeric_limits<float>::infinity(), 10, 0},
                 {"sell_goods", 1e30f, 10, std::numeric_limits<int>::max()},
                 {"buy_goods", -1e30f, 10, std::numeric_limits<int>::min()},
                 {"sell_goods", -0.25f, 10, -2}}; // -2.5 rounds up
    for (const Case& c : cases) {
        set_skill(c.skill, c.value);
        // The skill's name also picks the function under test, so a case needs no separate field
        // for buying or selling.
        const int price = std::string(c.skill) == "buy_goods" ? buy_price(*game_, c.base)
                                                              : sell_price(*game_, c.base);
        EXPECT_EQ(price, c.expected) << c.skill << " " << c.value << " x " << c.base;
    }
}

// Skill factors are written with two decimals and kept in floats: a price
// rounds as the decimals say, halves up (10 at 0.95 is 9.5, so 10), for every
// factor and price the game's tables can give.
TEST_F(ShopItemsTest, PricesRoundAsTheFactorsDecimalsSay) {
    make_farm();
    int wrong = 0;
    for (const bool buying : {true, false})
        for (int hundredths = 1; hundredths <= 300 && wrong < 5; ++hundredths) {
            // As the skills make it: a delta from 1 (1 - 0.05 is 0.95).
            const float factor = 1.0f - float(100 - hundredths) / 100.0f;
            set_skill(buying ? "buy_goods" : "sell_goods", factor);
            for (int base = 0; base <= 2000; ++base) {
                // The exact result in whole numbers: base x hundredths / 100 plus a half, rounded
                // down, with both sides doubled to avoid fractions. 10 at 95 gives (1900 + 100) /
                // 200 = 10, and 10 at 94 gives (1880 + 100) / 200 = 9. The largest product, 2000 x
                // 300 x 2, fits easily in an int.
                const int expected = (base * hundredths * 2 + 100) / 200;
                const int price = buying ? buy_price(*game_, base) : sell_price(*game_, base);
                if (price != expected) {
                    ADD_FAILURE() << (buying ? "buying " : "selling ") << base << " at "
                                  << hundredths << "/100 gives " << price << ", not "
                                  << expected;
                    // Limits the output when rounding breaks broadly. The count is tested between
                    // factors, so the current factor still runs through its base prices, and it is
                    // shared by both directions: five failures while buying also skip the selling
                    // pass.
                    ++wrong;
                }
            }
        }
}

// Adds one ridge whose position, (110, 110), differs from its bed's corner, (100, 100), and whose
// picture is shifted by (2, 3). The three different numbers show which of them a node's centre and
// drawing are built from.
class RidgeNodeTest : public ShopItemsTest {
protected:
    void SetUp() override {
        ShopItemsTest::SetUp();
        skin().add_image("root/obstacles/red_bed", solid_image(20, 20, kRed));
        ridge_ = std::make_unique<Ridge>(
            Point{110, 110}, Ridge::Size{20, 20},
            std::make_shared<Obstacle>(Point{100, 100}, Obstacle::Size{20, 20}, "red_bed",
                                       Point{2, 3}),
            "bed");
    }
    std::unique_ptr<Ridge> ridge_;
};

TEST_F(RidgeNodeTest, HitTestIsTheTruncatedDistanceBelowTheRadius) {
    ShopRidgeNode node(ridge_.get(), 5, false);
    // The bed's corner plus the picture's offset plus half its size: 100 + 2 + 10 = 112 and 100 +
    // 3 + 10 = 113.
    EXPECT_EQ(node.center(), (Point{112, 113}));
    struct Case {
        Point p;
        bool hit;
    } cases[] = {{{122, 113}, false}, {{121, 113}, true},  {{102, 113}, false},
                 {{118, 121}, false}, {{118, 120}, true}, {{112, 113}, true}};
    // The distance must be strictly below the radius. (118, 121) is 6 and 8 away, exactly 10, and
    // misses; (118, 120) is 6 and 7 away, about 9.2, and hits.
    for (const Case& c : cases)
        EXPECT_EQ(node.hit_test(c.p), c.hit) << c.p.x << "," << c.p.y;

    // The radius follows its property at once.
    set_property(tavik::wendle::kCommonPropertyManagerId, "root/common/ridges_shop_nodes/props",
                 "click_radius", "11");
    EXPECT_TRUE(node.hit_test({122, 113}));

    // A bed without a picture is centred on the ridge, not on the corner.
    Ridge bare(Point{50, 60}, Ridge::Size{20, 20}, std::make_shared<Obstacle>(), "bare");
    ShopRidgeNode bare_node(&bare, 0, false);
    EXPECT_EQ(bare_node.center(), (Point{50, 60}));
    EXPECT_TRUE(bare_node.hit_test({55, 60}));
    // Tells the two possible centres apart: (5, 5) is about 7 from the origin and would hit with
    // radius 11 if the empty bed's corner were used, but it is about 71 from (50, 60).
    EXPECT_FALSE(bare_node.hit_test({5, 5}));
}

TEST_F(RidgeNodeTest, NotInstalledPlaceIsFadedUntilHovered) {
    ShopRidgeNode node(ridge_.get(), 5, false);
    auto canvas = white_canvas();
    {
        Velk::Graphics g(canvas.get());
        node.draw_ridge(&g);
    }
    // Red at 0.6 opacity over white: red stays at 255, while green and blue keep 0.4 x 255 = 102,
    // which is 0x66.
    expect_near_colour(pixel(*canvas, 112, 113), 0xFFFF6666u);
    EXPECT_EQ(pixel(*canvas, 101, 102), 0xFFFFFFFFu); // the offset moves the picture

    node.set_hovered();
    canvas = white_canvas();
    {
        Velk::Graphics g(canvas.get());
        node.draw_ridge(&g);
    }
    EXPECT_EQ(pixel(*canvas, 112, 113), kRed);

    ShopRidgeNode installed(ridge_.get(), 5, true);
    canvas = white_canvas();
    {
        Velk::Graphics g(canvas.get());
        installed.draw_ridge(&g);
    }
    // An installed place is drawn at full strength without being hovered. (102, 103) is the
    // picture's first pixel, the bed's corner (100, 100) moved by the offset (2, 3).
    EXPECT_EQ(pixel(*canvas, 102, 103), kRed);
}

class StorageItemTest : public ShopItemsTest {
protected:
    // Each call makes a new clone, already refreshed from the game as it stands. Tests call it
    // again after changing a mark or a limit, because an item's offer is worked out when it
    // refreshes. The cast gives null if the catalogue holds another class under this kind.
    std::shared_ptr<ProductStorageShopItem> box_item() {
        return std::dynamic_pointer_cast<ProductStorageShopItem>(
            create_shop_item(game_.get(), "product_storage"));
    }
};

TEST_F(StorageItemTest, BoxIsOfferedOnlyWithTheMarkAndBelowTheLimit) {
    Farm& farm = make_farm();
    ProductStorage& storage = farm.product_storage();
    ASSERT_EQ(storage.installed_count(), 1);

    auto item = box_item();
    // Without the mark the installed box is still listed, but there is no offer and therefore no
    // icon. Code that reads offered() or icon() has to allow for null.
    EXPECT_EQ(item->offered(), nullptr);
    EXPECT_EQ(item->icon(), nullptr);
    EXPECT_EQ(item->installed().size(), 1u);
    EXPECT_FALSE(queued(*game_, "shop_field_farm", "box"));

    game_->set_mark("shop_box");
    item = box_item();
    ASSERT_NE(item->offered(), nullptr);
    EXPECT_EQ(item->offered()->position(), (Point{650, 60}));
    EXPECT_EQ(item->price(), 200);
    ASSERT_TRUE(item->icon());
    EXPECT_EQ(item->icon()->GetWidth(), 2);
    EXPECT_EQ(item->icon()->GetHeight(), 4);
    EXPECT_TRUE(queued(*game_, "shop_field_farm", "box"));

    // The limit reached: nothing offered, though the mark is there.
    storage.set_max_levels(1);
    item = box_item();
    EXPECT_EQ(item->offered(), nullptr);
    EXPECT_EQ(item->icon(), nullptr);
}

TEST_F(StorageItemTest, BuyingABoxInstallsItAndTheNextFrameOffersTheNext) {
    Farm& farm = make_farm();
    game_->set_mark("shop_box");
    set_skill("buy_goods", 0.5f);
    auto item = box_item();
    ASSERT_EQ(item->price(), 100);

    // One coin short: buy returns without touching the money or the storage. The next purchase,
    // with exactly the price in hand, goes through, so the comparison includes equality.
    game_->set_money(99);
    item->buy();
    EXPECT_EQ(game_->money(), 99);
    EXPECT_EQ(farm.product_storage().installed_count(), 1);

    game_->set_money(100);
    item->buy();
    EXPECT_EQ(game_->money(), 0);
    EXPECT_EQ(farm.product_storage().installed_count(), 2);
    // Still the old offer until the next update.
    EXPECT_EQ(item->offered()->position(), (Point{650, 60}));
    // The purchase changes the storage at once, but the item keeps its old offer until update
    // reads the storage again. A step of zero seconds is enough for that, since the refresh does
    // not depend on elapsed time.
    item->update(0.0f);
    EXPECT_EQ(item->installed().size(), 2u);
    ASSERT_NE(item->offered(), nullptr);
    EXPECT_EQ(item->offered()->position(), (Point{700, 60}));
    // The new price also has the 0.5 factor applied, so the second offer costs more than the first
    // one's 100.
    EXPECT_EQ(item->price(), 150);
}

// An item made bare, with no control of the shop anywhere, still knows
// what the player can afford and what buying does.
TEST_F(StorageItemTest, ABareItemKnowsWhatIsAffordableAndBuys) {
    Farm& farm = make_farm();
    game_->set_mark("shop_box");
    ProductStorageShopItem boxes(game_.get());
    WaterStorageShopItem barrels(game_.get());
    // Items built directly skip the refresh that create_shop_item does, so the test has to call it
    // before it reads a price or an offer.
    boxes.refresh();
    barrels.refresh();
    ASSERT_EQ(boxes.price(), 200);

    game_->set_money(199);
    EXPECT_FALSE(boxes.affordable());
    boxes.buy();
    EXPECT_EQ(farm.product_storage().installed_count(), 1);
    // No products held: nothing to sell; the barrels have room for water.
    EXPECT_FALSE(boxes.second_offer_open());
    EXPECT_TRUE(barrels.second_offer_open());

    game_->set_money(200);
    EXPECT_TRUE(boxes.affordable());
    boxes.buy();
    EXPECT_EQ(game_->money(), 0);
    EXPECT_EQ(farm.product_storage().installed_count(), 2);
    boxes.update(0.0f);
    EXPECT_EQ(boxes.installed().size(), 2u);
    // The money is spent and update has moved the item on to the next offer, so affordable is
    // answered for that box and not for the one just bought.
    EXPECT_FALSE(boxes.affordable());
}

TEST_F(StorageItemTest, InstalledBoxesReactFromDayOneAndTheOfferFillsOnHover) {
    make_farm();
    game_->set_mark("shop_box");
    auto item = box_item();
    const Point box{600, 60}, offer{651, 61}, outside{640, 60};

    EXPECT_FALSE(item->hit_test(box));
    EXPECT_TRUE(item->hit_test(offer));
    EXPECT_FALSE(item->hit_test(outside));
    // The same point over an installed box misses before this and hits after it, with no refresh
    // between: hit_test asks the game for the day on each call. The offer reacts on either day.
    game_->set_day(1);
    EXPECT_TRUE(item->hit_test(box));
    item->on_mouse_move(box);
    EXPECT_EQ(item->cursor_kind(), CursorKind::buy);
    item->on_mouse_move(outside);
    EXPECT_EQ(item->cursor_kind(), CursorKind::normal);

    // Enter the offer: 0.75 -> 1 in 0.1 s; the ratio follows at 4 per unit.
    EXPECT_FLOAT_EQ(item->hover_value(), 0.75f);
    item->on_mouse_move(offer);
    EXPECT_TRUE(item->update(0.05f));
    EXPECT_NEAR(item->hover_value(), 0.875f, 1e-4);
    // The ratio measures progress above the resting value: (0.875 - 0.75) x 4 = 0.5, so it reaches
    // 1 just when the hover value does.
    EXPECT_NEAR(item->offered()->ratio(), 0.5f, 1e-3);
    // Leaving goes back at 2 s per unit: 0.25 s from 0.875.
    item->mouse_leave();
    item->update(0.125f);
    // 0.125 s at 2 s per unit takes off 0.0625, from 0.875 to 0.8125. The remaining 0.0625 needs
    // another 0.125 s, so the 0.2 s step that follows overshoots and must stop at exactly 0.75.
    // After that update returns false, as nothing moves any more.
    EXPECT_NEAR(item->hover_value(), 0.8125f, 1e-4);
    item->update(0.2f);
    EXPECT_FLOAT_EQ(item->hover_value(), 0.75f);
    EXPECT_FALSE(item->update(0.1f));
}

TEST_F(StorageItemTest, FullBarrelIsNeverHovered) {
    Farm& farm = make_farm();
    auto item = std::dynamic_pointer_cast<WaterStorageShopItem>(
        create_shop_item(game_.get(), "water_storage"));
    const Point barrel{50, 460};
    for (int i = 0; i < 3; ++i)
        game_->add_item(std::make_shared<Water>());
    item->update(0.0f);
    EXPECT_TRUE(item->hit_test(barrel));
    EXPECT_FALSE(item->water_on_sale()); // no player has seen its tutorial
    EXPECT_FALSE(item->wants_water_panel());

    // Fills up to whatever the capacity is instead of adding a fixed number. The loop ends only
    // because is_full takes the water just added into account.
    while (!Water().is_full(&game_->roles()))
        game_->add_item(std::make_shared<Water>());
    // Lets the item take in the new amount before the hit test. The same barrel point that hit
    // with three waters now misses.
    item->update(0.0f);
    EXPECT_EQ(farm.water_capacity(), 10);
    EXPECT_FALSE(item->hit_test(barrel));
}

// The pictures and the pail's position go into the skin before a new Game is made, so the farm is
// set up with them present. That game replaces the one from the base fixture, so marks, money and
// skills must be set after this SetUp has run.
class WellItemTest : public ShopItemsTest {
protected:
    void SetUp() override {
        ShopItemsTest::SetUp();
        skin().add_image("root/obstacles/well_1", solid_image(40, 40, kBlue));
        skin().add_image("root/pail_1/pail", solid_image(10, 10, kGreen));
        skin().add_image("root/pail_1/water", solid_image(10, 10, kGreen));
        skin().add_image("root/pail_1/mask", solid_image(10, 10, 0xFFFFFFFFu));
        skin().add_position("root/game_screen/well_ctrl/pail_1", {350, 510});
        game_ = std::make_unique<Game>(game_makers());
        game_->set_current_location("location_1");
    }

    std::shared_ptr<WellShopItem> well_item() {
        return std::dynamic_pointer_cast<WellShopItem>(create_shop_item(game_.get(), "well"));
    }
};

TEST_F(WellItemTest, OfferedWithTheMarkAndItsIconShowsWellAndPail) {
    auto item = well_item();
    // One item is asked three times without a refresh, and its answer follows the game each time:
    // it needs both the mark and the farm's permission to buy a well, and losing either one
    // withdraws the offer.
    EXPECT_FALSE(item->is_available(game_.get()));
    game_->set_mark("shop_well");
    EXPECT_TRUE(item->is_available(game_.get()));
    EXPECT_TRUE(queued(*game_, "shop_location_1", "well"));
    game_->current_farm()->set_can_buy_well(false);
    EXPECT_FALSE(item->is_available(game_.get()));

    EXPECT_EQ(item->price(), 100);
    EXPECT_FALSE(item->is_owned());
    EXPECT_EQ(item->cursor_kind(), CursorKind::buy);
    ASSERT_TRUE(item->icon());
    // The cast is unchecked and holds only while the icon is composed into a MemoryImage, which
    // the pixel reads below need.
    auto* icon = static_cast<Velk::MemoryImage*>(item->icon().get());
    // The icon is the box around both pictures: the well spans x 300 to 339 and the pail x 350 to
    // 359, so 60 wide, and the pail's rows lie within the well's 40. Space covered by neither,
    // such as (55, 35) below the pail, stays fully transparent.
    EXPECT_EQ(icon->GetWidth(), 60);
    EXPECT_EQ(icon->GetHeight(), 40);
    expect_near_colour(pixel(*icon, 5, 5), kBlue);
    expect_near_colour(pixel(*icon, 55, 15), kGreen);
    EXPECT_EQ(pixel(*icon, 55, 35) >> 24, 0u);

    // Opaque pixels of the well or of the pail.
    EXPECT_TRUE(item->hit_test({300, 500}));
    EXPECT_TRUE(item->hit_test({339, 539}));
    EXPECT_FALSE(item->hit_test({340, 500}));
    EXPECT_TRUE(item->hit_test({355, 515}));
    EXPECT_FALSE(item->hit_test({299, 500}));
}

// Every farm's icon holds its whole well and its pail as they stand on the
// farm, whichever side of the well the pail stands on: the 40 x 40 well at
// (300, 500) on the first farm, at (360, 520) on the river farm; the
// 10 x 10 pail at (350, 510) on both.
TEST_F(WellItemTest, EveryFarmsIconHoldsTheWholeWellAndItsPail) {
    struct Case {
        const char* location;
        int width, height;
        int well_x, well_y; // the well's top left corner in the icon
        int pail_x, pail_y;
    };
    // On the river farm the pail at (350, 510) lies up and left of the well at (360, 520), so the
    // pail sets the icon's origin. The well then starts at (10, 10), and its far edge at (400,
    // 560) makes the icon 50 x 50.
    for (const Case& c : {Case{"location_1", 60, 40, 0, 0, 50, 10}, Case{"river_farm", 50, 50, 10, 10, 0, 0}}) {
        SCOPED_TRACE(c.location);
        game_->set_current_location(c.location);
        game_->set_mark("shop_well");
        auto item = well_item();
        ASSERT_TRUE(item->is_available(game_.get()));
        ASSERT_TRUE(item->icon());
        auto* icon = static_cast<Velk::MemoryImage*>(item->icon().get());
        ASSERT_EQ(icon->GetWidth(), c.width);
        ASSERT_EQ(icon->GetHeight(), c.height);
        // The well's four corners and the pail's.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{0, 39}, std::pair{39, 39}})
            expect_near_colour(pixel(*icon, c.well_x + x, c.well_y + y), kBlue);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{9, 9}})
            expect_near_colour(pixel(*icon, c.pail_x + x, c.pail_y + y), kGreen);
    }
}

TEST_F(WellItemTest, BoughtWellIsOpaqueOwnedAndItsPailStillFills) {
    game_->set_mark("shop_well");
    auto item = well_item();
    EXPECT_FLOAT_EQ(item->alpha(), 0.5f);
    game_->set_money(99);
    item->buy();
    EXPECT_FALSE(item->is_owned());
    EXPECT_EQ(game_->money(), 99);

    game_->set_money(100);
    item->buy();
    EXPECT_TRUE(item->is_owned());
    EXPECT_EQ(game_->money(), 0);
    EXPECT_EQ(item->cursor_kind(), CursorKind::normal);
    // A separate item loaded with the same id serves as the search key: it finds the right
    // inventory and counts the wells equal to it, without needing the bought object.
    WellItem like;
    like.load("well_1");
    EXPECT_EQ(game_->inventory_manager(like).count_of(like), 1);
    // With plenty of money a second buy must still change nothing, so ownership is what stops it
    // here and not the price.
    game_->set_money(500);
    item->buy();
    EXPECT_EQ(game_->money(), 500);

    auto canvas = white_canvas();
    {
        Velk::Graphics g(canvas.get());
        item->draw(&g);
    }
    // Drawn before any hover, the bought well is already solid blue. At the earlier alpha of 0.5
    // the white canvas would lift red and green to about half.
    expect_near_colour(pixel(*canvas, 310, 510), kBlue);

    item->mouse_enter();
    EXPECT_TRUE(item->update(0.05f));
    EXPECT_NEAR(item->pail_value(), 0.5f, 1e-3);
    EXPECT_FLOAT_EQ(item->alpha(), 1.0f);

    // A fresh item sees the well in the inventory.
    EXPECT_TRUE(well_item()->is_owned());
}


class RidgesItemTest : public ShopItemsTest {
protected:
    void SetUp() override {
        ShopItemsTest::SetUp();
        properties(R"(<common><ridges_shop_nodes><props click_radius="10"/></ridges_shop_nodes>
                      </common>
                      <locations><location_1><farm><ridges><at_start>
                        <ridge_1 position="100; 300" dimensions="50; 50" image="bed"/>
                        <ridge_2 position="250; 300" dimensions="50; 50" image="bed"/>
                        <ridge_3 position="400; 300" dimensions="50; 50" image="bed"/>
                      </at_start></ridges></farm></location_1></locations>)",
                   "", "", "", R"(<vegetations><rose price_sell="1234" price_buy="30"/>
                                  </vegetations>)");
        skin().add_image("root/obstacles/bed", solid_image(50, 50, kRed));
        skin().add_image("root/obstacles/ridge_00", solid_image(30, 20, kGreen));
        game_ = std::make_unique<Game>(game_makers());
        game_->set_current_location("location_1");
        // One ridge installed and two on offer, which accounts for the three ridges in the
        // properties. The node counts in the tests below rest on this split.
        game_->current_farm()->set_ridges(1, 2);
    }

    Farm& farm() { return *game_->current_farm(); }

    std::shared_ptr<RidgesShopItem> ridges_item() {
        return std::dynamic_pointer_cast<RidgesShopItem>(
            create_shop_item(game_.get(), "ridges"));
    }

    // A fresh plant for each call, because a planted one stays attached to its ridge. Its prices
    // come from the properties above: 30 to buy and 1234 to sell.
    std::shared_ptr<Vegetation> rose() {
        auto plant = std::make_shared<Vegetation>();
        plant->reset_to("rose");
        return plant;
    }
};

TEST_F(RidgesItemTest, PlacesAreTheInstalledRidgesThenTheOfferedOnesWithTheMark) {
    auto item = ridges_item();
    ASSERT_EQ(item->nodes().size(), 1u);
    EXPECT_TRUE(item->nodes()[0]->is_installed());
    EXPECT_FALSE(queued(*game_, "shop_location_1", "new_ridge"));

    game_->set_mark("shop_ridges");
    item = ridges_item();
    ASSERT_EQ(item->nodes().size(), 3u);
    EXPECT_FALSE(item->nodes()[1]->is_installed());
    EXPECT_EQ(item->nodes()[1]->ridge(), farm().offered_ridges().front().get());
    EXPECT_EQ(item->price(), 40);
    EXPECT_EQ(item->nodes()[2]->price(), 40);
    ASSERT_TRUE(item->icon());
    EXPECT_EQ(item->icon()->GetWidth(), 30);
    EXPECT_TRUE(queued(*game_, "shop_location_1", "new_ridge"));
}

TEST_F(RidgesItemTest, MoneyEqualToThePriceBuysARidgeAndLeavesNothing) {
    game_->set_mark("shop_ridges");
    auto item = ridges_item();
    // Copied as a point and not kept as a node, because buying rebuilds the nodes and would leave
    // a pointer to one dangling.
    const Point offered = item->nodes()[1]->center();
    ASSERT_TRUE(item->hit_test(offered));
    item->mouse_enter();
    EXPECT_EQ(item->cursor_kind(), CursorKind::buy);

    game_->set_money(39);
    item->buy();
    EXPECT_EQ(farm().installed_ridge_count(), 1);
    game_->set_money(40);
    item->buy();
    EXPECT_EQ(game_->money(), 0);
    EXPECT_EQ(farm().installed_ridge_count(), 2);
    EXPECT_EQ(item->hovered(), nullptr);
    ASSERT_EQ(item->nodes().size(), 3u);
    EXPECT_TRUE(item->nodes()[1]->is_installed());
}

// Actions name ridges: a refresh that rebuilds every place leaves them
// working on the new places, and a ridge without a place does nothing.
TEST_F(RidgesItemTest, ABareItemBuysTheHoveredRidgeAndPlantsOnlyWhatIsAffordable) {
    game_->set_mark("shop_ridges");
    RidgesShopItem item(game_.get());
    item.refresh();
    ASSERT_EQ(item.nodes().size(), 3u);
    game_->set_money(39);
    EXPECT_FALSE(item.ridge_affordable());
    // More than a query: a hit also makes that place the current one, which buy then acts on. The
    // failed purchase at 39 keeps the choice, so the next buy works without another hit test.
    ASSERT_TRUE(item.hit_test(item.nodes()[1]->center()));
    item.buy();
    EXPECT_EQ(farm().installed_ridge_count(), 1);

    game_->set_money(40);
    EXPECT_TRUE(item.ridge_affordable());
    item.buy();
    EXPECT_EQ(farm().installed_ridge_count(), 2);
    EXPECT_EQ(game_->money(), 0);
    // The places were made again: both installed beds, one still offered.
    ASSERT_EQ(item.nodes().size(), 3u);
    EXPECT_TRUE(item.nodes()[1]->is_installed());
}

TEST_F(RidgesItemTest, ActionsFindTheCurrentPlaceOfTheirRidge) {
    game_->set_mark("shop_ridges");
    game_->set_mark("shop_vegetation");
    auto item = ridges_item();
    Ridge* bed = farm().ridges().front().get();
    Ridge* offered = farm().offered_ridges().back().get();
    ASSERT_TRUE(item->hit_test(item->nodes()[2]->center()));
    item->refresh(); // frees the places the pointer had chosen
    game_->set_money(1000);
    // The refresh dropped the chosen place, so buy has nothing to act on and leaves the 1000
    // alone, even though the ridge is still on offer.
    item->buy();
    EXPECT_EQ(game_->money(), 1000);

    item->plant_seed(rose(), bed);
    EXPECT_EQ(game_->money(), 970);
    EXPECT_TRUE(game_->has_mark("first_vegetation"));
    ASSERT_NE(bed->vegetation(), nullptr);
    EXPECT_EQ(bed->vegetation()->ridge(), bed);
    // What a place's price means depends on its ridge: with a plant it is the plant's selling
    // price, and without one it is the price of a ridge, 40, which returns once the rose is sold.
    EXPECT_EQ(item->node_of(bed)->price(), 1234);
    item->plant_seed(rose(), bed); // planted already
    item->plant_seed(rose(), offered); // not installed
    EXPECT_EQ(game_->money(), 970);
    EXPECT_EQ(offered->vegetation(), nullptr);

    ASSERT_TRUE(item->hit_test(item->node_of(bed)->center()));
    EXPECT_EQ(item->cursor_kind(), CursorKind::sell);
    // The cursor reads the mark on each call, so it changes without a refresh. The mark governs
    // only the cursor here: sell_plant below still completes the sale with it reset.
    game_->reset_mark("shop_vegetation");
    EXPECT_EQ(item->cursor_kind(), CursorKind::normal);

    Ridge stranger;
    item->sell_plant(&stranger);
    EXPECT_EQ(game_->money(), 970);
    item->sell_plant(bed);
    EXPECT_EQ(game_->money(), 970 + 1234);
    EXPECT_EQ(bed->vegetation(), nullptr);
    EXPECT_EQ(item->node_of(bed)->price(), 40);
}

TEST_F(RidgesItemTest, NotInstalledPlacesAreDrawnFadedUnderThePlants) {
    game_->set_mark("shop_ridges");
    auto item = ridges_item();
    auto canvas = white_canvas();
    {
        Velk::Graphics g(canvas.get());
        item->draw(&g);
    }
    const Point installed = item->nodes()[0]->center();
    const Point offered = item->nodes()[1]->center();
    // The installed ridge shows pure red, while the offered one is blended at 0.6 as in the
    // single-node test, so the item passes each place's installed state on to its drawing.
    EXPECT_EQ(pixel(*canvas, installed.x, installed.y), kRed);
    expect_near_colour(pixel(*canvas, offered.x, offered.y), 0xFFFF6666u);
}

} // namespace
