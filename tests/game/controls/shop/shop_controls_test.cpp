// The farm shop's panels, button groups and shop panel: the buy panel's
// layout and keys, the seed strip's blink, the buy-water panel, the fading
// groups, the ridges item's groups and seed balloon, and the shop panel's
// items and growing panels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/controls/FieldPanels.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/shop/ControlsHolder.h"
#include "game/controls/shop/RidgesShopItemControls.h"
#include "game/controls/shop/SellShopVegetation.h"
#include "game/controls/shop/ShopItemControls.h"
#include "game/controls/ShopControl.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/farm_play_fixture.h"
#include "game/farm/Storages.h"
#include "game/farm/Water.h"
#include "game/items/InventoryManager.h"
#include "game/log_text.h"
#include "game/shell/Factories.h"
#include "t/Log.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"

using namespace tavik::quorvanel;
using tavik::test::solid_image;
using Point = tavik::math::Point2<int>;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;

class ShopControlsTest : public FarmPlayTest {
protected:
    void SetUp() override {
        FarmPlayTest::SetUp();
        properties(R"(<common><ridges_shop_nodes><props click_radius="10"/></ridges_shop_nodes>
                      </common>
                      <locations><shop_farm><farm><ridges><at_start>
                        <ridge_1 position="100; 300" dimensions="50; 50" image="bed"/>
                        <ridge_2 position="250; 300" dimensions="50; 50" image="bed"/>
                        <ridge_3 position="400; 300" dimensions="50; 50" image="bed"/>
                      </at_start></ridges></farm></shop_farm></locations>)",
                   R"(<controls><buy_water dimensions="300; 200"/></controls>)", "", "",
                   R"(<vegetations><rose price_sell="1234" price_buy="30"/>
                      <tulip price_buy="500"/></vegetations>)");
        for (const char* font : {"root/font/default", "root/font/default_text",
                                 "root/font/buy_vegetation", "root/button/normal/font",
                                 "root/button/normal/active_font", "root/button/normal/disabled_font",
                                 "root/button/shop/font", "root/level/font", "root/shop_large/font",
                                 "root/shop_medium/font"})
            skin().add_sys_font(font, "Sans", 12);
        const std::string panel = "root/buy_shop_item_screen/";
        skin().add_position(panel + "image_rect", {10, 10});
        skin().add_attribute(panel + "image_rect", "dimensions", "50,50");
        skin().add_position(panel + "item_name_text", {0, 70});
        skin().add_position(panel + "item_price_text", {0, 90});
        skin().add_position(panel + "item_desc_text", {70, 10});
        skin().add_attribute(panel + "item_desc_text", "dimensions", "120,40");
        skin().add_image("root/obstacles/bed", solid_image(50, 50, kRed));
        skin().add_image("root/obstacles/ridge_00", solid_image(30, 20, kRed));
        skin().add_image("root/vegetations/rose", solid_image(20, 30, kRed));
        skin().add_image("root/vegetations/tulip", solid_image(20, 30, kRed));
        for (const char* part : {"back", "fore", "small_back", "small_fore", "pointer"})
            skin().add_image(std::string("root/whether_time_ctrl/") + part,
                             solid_image(4, 4, kRed));
        tavik::wendle::skin()->set_text("root/delimiter/@text", L",");
        tavik::wendle::skin()->set_text("root/shop_screen_farm/price/@text", L"%price%");
        tavik::wendle::skin()->set_text("root/shop_screen_farm/sell_item_price/@text", L"%price%");
        tavik::wendle::skin()->set_text("root/shop_screen_farm/buy_item_price/@text", L"%price%");
        tavik::wendle::skin()->set_text("root/button/water_price/@label", L"%price%");
        tavik::wendle::skin()->set_text("root/buy_water/@water", L"%current%/%total%");
        game_ = std::make_unique<Game>(game_makers());
        game_->set_current_location("shop_farm");
        farm().set_ridges(1, 2);
        root_.set_dimensions({800, 600});
        tavik::wendle::set_screen_size(800, 600); // the window
    }

    Farm& farm() { return *game_->current_farm(); }

    void press(tavik::wendle::Control& control) {
        tavik::wendle::SelectPressEvent e(&input_, false);
        control.handle_event(e);
    }
    void move(tavik::wendle::Control& control, Point p) {
        input_.set_position(p);
        tavik::wendle::PositionEvent e(&input_, {0, 0});
        control.handle_event(e);
    }
    void key(tavik::wendle::Control& control, int code) {
        tavik::wendle::KeyPressEvent e(&input_, code);
        EXPECT_TRUE(bool(control.handle_event(e)));
    }
    static void click(tavik::wendle::BasicButton& b) {
        b.set_selected(true);
        b.set_selected(false);
    }

    tavik::wendle::Input input_;
    tavik::wendle::Control root_;
};

// The standard buy panel.

TEST_F(ShopControlsTest, BuyPanelSqueezesAWideIconAndWiresEnterOnlyWithABuyAction) {
    int bought = 0, cancelled = 0;
    BuyShopItemControl panel(solid_image(100, 40, kRed), L"Box", L"50", L"A box.");
    // Squeezed to the rectangle's width, centred in its height.
    EXPECT_EQ(panel.icon_rect(), (BuyShopItemControl::Rect{10, 15, 50, 40}));
    BuyShopItemControl small(solid_image(20, 10, kRed), L"Box", L"50", L"");
    EXPECT_EQ(small.icon_rect(), (BuyShopItemControl::Rect{25, 30, 20, 10}));

    EXPECT_FALSE(panel.buy_button().is_visible());
    panel.set_on_cancel([&] { ++cancelled; });
    key(panel, 13);
    EXPECT_EQ(bought, 0);
    key(panel, 27);
    EXPECT_EQ(cancelled, 1);
    // Every event it takes is handled: the panel is modal.
    tavik::wendle::SelectPressEvent e(&input_, false);
    EXPECT_TRUE(bool(panel.handle_event(e)));

    panel.set_on_buy([&] { ++bought; });
    EXPECT_TRUE(panel.buy_button().is_visible());
    key(panel, 13);
    EXPECT_EQ(bought, 1);
    // The buttons sit a quarter and three quarters across, 10 below the text.
    const int right = panel.dimensions().width;
    EXPECT_EQ(panel.buy_button().position().x + panel.buy_button().dimensions().width / 2,
              right / 4);
    EXPECT_EQ(panel.cancel_button().position().x + panel.cancel_button().dimensions().width / 2,
              (right / 4) * 3);
}

// The seed strip.

TEST_F(ShopControlsTest, UnaffordableSeedBlinksTwiceAndAStaleSeedIsLeftOut) {
    farm().add_buy_vegetation("rose");
    farm().add_buy_vegetation("no_such_plant");
    farm().add_buy_vegetation("tulip");
    game_->set_money(100);
    std::vector<std::string> chosen;
    BuyVegetationControl strip(
        &farm(), [&](std::shared_ptr<Vegetation> seed) { chosen.push_back(seed->id()); }, {});
    ASSERT_EQ(strip.entries().size(), 2u);
    EXPECT_TRUE(strip.entries()[0].affordable);
    EXPECT_FALSE(strip.entries()[1].affordable);
    EXPECT_EQ(strip.entries()[1].price, 500);
    root_.add_control(&strip);

    // A press on the tulip: no purchase, the labels blink.
    const auto& tulip = strip.entries()[1];
    move(strip, {tulip.x + 1, tulip.top + 1});
    ASSERT_EQ(strip.hovered(), 1);
    press(strip);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(strip.is_blinking());
    std::vector<bool> red;
    for (int i = 0; i < 20 && strip.update(0.075f); ++i) {
        red.push_back(strip.blink_count() % 2 == 1 && strip.is_blinking());
        if (i == 0)
            press(strip); // a second press during the blink does not restart it
    }
    EXPECT_FALSE(strip.is_blinking());
    EXPECT_EQ(red, (std::vector<bool>{false, true, false, false}));

    move(strip, {strip.entries()[0].x + 1, strip.entries()[0].top + 1});
    press(strip);
    EXPECT_EQ(chosen, (std::vector<std::string>{"rose"}));
    strip.remove_from_parent();
}

// The buy-water panel.

TEST_F(ShopControlsTest, BuyAllBuysWhatFitsThenClosesAndAFreeWaterCostsOne) {
    const Water like;
    InventoryManager& inventory = game_->inventory_manager(like);
    const int capacity = farm().water_capacity();
    ASSERT_GE(capacity, 3);
    while (inventory.count_of(like) < capacity - 3)
        game_->add_item(std::make_shared<Water>());
    BuyWaterControl probe(game_.get(), [] {});
    const int price = probe.water_price();
    game_->set_money(price * 5);
    int bought = 0, closed = 0;
    BuyWaterControl panel(game_.get(), [&] { ++bought; });
    panel.set_on_close([&] { ++closed; });
    EXPECT_TRUE(panel.buy_all_button().is_enabled());
    click(panel.buy_all_button());
    EXPECT_EQ(inventory.count_of(like), capacity);
    EXPECT_EQ(game_->money(), price * 2);
    EXPECT_EQ(bought, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(panel.buy_button().is_enabled());

    // A skill that brings the price to nothing still charges 1.
    tavik::test::set_skill_value(game_->skills(), "buy_goods", 0.0f);
    EXPECT_EQ(probe.water_price(), 1);
    EXPECT_EQ(probe.price_text(), L"1");
}

// The fading button group.

TEST_F(ShopControlsTest, GroupMovedTwiceWhileFadingLandsAtTheLastTarget) {
    ShopButtonCtrl group;
    root_.add_control(&group);
    group.set_position({0, 0});
    group.move_to({100, 0});
    group.update(0.05f);
    EXPECT_TRUE(group.has_snapshot());
    group.move_to({200, 50}); // still fading out
    group.update(0.075f);     // 0.125 s: out, moved
    EXPECT_EQ(group.position(), (Point{200, 50}));
    EXPECT_FLOAT_EQ(group.opacity(), 0.0f);
    for (int i = 0; i < 5; ++i)
        group.update(0.025f);
    EXPECT_FLOAT_EQ(group.opacity(), 1.0f);
    EXPECT_FALSE(group.has_snapshot());
    EXPECT_EQ(group.position(), (Point{200, 50}));
    group.remove_from_parent();
}

// A group's picture has a clear margin and a faint shadow under its plate: a
// balloon keeps off the plate only, and may stand right under it (the well's
// tip found no place where one pixel row of shadow stood in its way).
TEST_F(ShopControlsTest, AGroupKeepsBalloonsOffWhatShowsOfItsPicture) {
    std::vector<uint32_t> bits(130 * 28, 0);
    for (int y = 1; y < 26; ++y)
        for (int x = 1; x < 129; ++x)
            bits[std::size_t(y * 130 + x)] = 0xFFB8902Eu;
    for (int y = 26; y < 28; ++y)
        for (int x = 2; x < 128; ++x)
            bits[std::size_t(y * 130 + x)] = 0x402B2118u;
    auto picture = std::make_shared<Velk::MemoryImage>();
    picture->SetBits(bits.data(), 130, 28, true);
    ControlsHolder group;
    root_.add_control(&group);
    group.set_background(picture);
    group.fit_to_background();
    group.set_position({570, 373});
    const auto boxes = [&] {
        std::vector<std::pair<Point, tavik::math::Dimensions2<int>>> out;
        for (const BalloonObstacle& o : objects_drawn_under(root_))
            out.push_back({o.box.position, o.box.dimensions});
        return out;
    };
    EXPECT_EQ(boxes(), (std::vector<std::pair<Point, tavik::math::Dimensions2<int>>>{{{571, 374}, {128, 25}}}));
    // Without a picture the whole group counts.
    group.set_background(nullptr);
    EXPECT_EQ(boxes(), (std::vector<std::pair<Point, tavik::math::Dimensions2<int>>>{{{570, 373}, {130, 28}}}));
    group.remove_from_parent();
}

// The shop panel and the ridges item.

class ShopPanelTest : public ShopControlsTest {
protected:
    std::unique_ptr<ShopControl> make_shop() {
        return std::make_unique<ShopControl>(&root_, game_.get());
    }
    void step(ShopControl& shop, float dt = 0.01f) {
        shop.update(dt);
        // Time passes for a panel's growth only between draws.
        auto canvas = solid_image(800, 600, 0);
        Velk::Graphics g(canvas.get());
        shop.on_draw(g);
    }
};

TEST_F(ShopPanelTest, ItemsFollowTheLocationListLessTheUnavailableOnes) {
    auto shop = make_shop();
    std::vector<std::string> kinds;
    for (const auto& item : shop->items())
        kinds.push_back(item->kind());
    // The well is listed but not offered without its mark.
    EXPECT_EQ(kinds, (std::vector<std::string>{"ridges", "water_storage", "product_storage"}));
    ASSERT_NE(shop->ridges_controls(), nullptr);

    // A purchase changes the money only: the items stay. A sale also
    // changes the money earned: they are made anew.
    const std::shared_ptr<ShopItem> first = shop->items()[0]; // kept: no address reuse
    game_->set_money(game_->money() + 10);
    game_->add_money(-5);
    shop->on_activated();
    EXPECT_EQ(shop->items()[0], first);

    // The earlier item wins where two overlap: the barrel under the ridge.
    const Point centre = shop->ridges_controls()->item().nodes()[0]->center();
    farm().water_storage().set_level_position(0, {centre.x - 1, centre.y - 1});
    farm().water_storage().rebuild_pictures();
    game_->add_money(1); // a sale: both the money and the money earned change
    shop->on_activated();
    EXPECT_NE(shop->items()[0], first);
    EXPECT_EQ(shop->item_at(centre), shop->items()[0].get());
}

TEST_F(ShopPanelTest, BoxPanelGrowsOutOfTheClickAndBuysOnlyWhenAffordable) {
    game_->set_mark("shop_box");
    game_->set_money(49);
    auto shop = make_shop();
    ShopItem* boxes = shop->items()[2].get();
    ASSERT_EQ(boxes->kind(), "product_storage");
    auto* storage_item = static_cast<ProductStorageShopItem*>(boxes);
    ASSERT_NE(storage_item->offered(), nullptr);
    tavik::test::set_skill_value(game_->skills(), "buy_goods", 0.5f); // 100 -> 50
    storage_item->refresh();
    ASSERT_EQ(boxes->price(), 50);

    shop->open_item_panel(boxes, {700, 500});
    auto* panel = dynamic_cast<BuyShopItemControl*>(shop->open_panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->buy_button().is_visible());
    key(*panel, 13);
    EXPECT_EQ(farm().product_storage().installed_count(), 1);
    key(*panel, 27);
    EXPECT_EQ(shop->open_panel(), nullptr);

    game_->set_money(50);
    shop->open_item_panel(boxes, {700, 500});
    tavik::wendle::Tooltip* frame = shop->panel_frame();
    EXPECT_FALSE(frame->is_visible());
    step(*shop, 0.1f);
    EXPECT_FALSE(frame->is_visible());
    step(*shop, 0.1f); // past 0.15 s
    EXPECT_TRUE(frame->is_visible());
    EXPECT_EQ(frame->position(), (Point{(800 - frame->dimensions().width) / 2,
                                        (600 - frame->dimensions().height) / 2}));
    panel = dynamic_cast<BuyShopItemControl*>(shop->open_panel());
    ASSERT_NE(panel, nullptr);
    key(*panel, 13);
    EXPECT_EQ(game_->money(), 0);
    EXPECT_EQ(farm().product_storage().installed_count(), 2);
    step(*shop);
    EXPECT_EQ(storage_item->price(), 150); // the next box, at its own price
}

TEST_F(ShopPanelTest, APurchaseReachesTheControlsOfTheShownItemOnly) {
    game_->set_mark("shop_box");
    game_->set_money(1000);
    auto shop = make_shop();
    ProductStorageShopItemControls* boxes = shop->product_storage_controls();
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(shop->controls_of(&boxes->item()), boxes);
    const ShopButtonGroup& buy = boxes->buy_group();
    ASSERT_TRUE(buy.price);
    EXPECT_EQ(buy.price->spot()->text(), L"100");

    // The storage takes the purchase in at its next update; its Buy group
    // then names the next box's price.
    boxes->item().buy();
    EXPECT_EQ(buy.price->spot()->text(), L"100");
    step(*shop);
    EXPECT_EQ(farm().product_storage().installed_count(), 2);
    EXPECT_EQ(buy.price->spot()->text(), L"300");

    // An item kept past a rebuild (a sale changes the money earned) tells
    // the controls made for it no more: they are gone.
    const std::shared_ptr<ShopItem> kept = shop->items()[2];
    ASSERT_EQ(kept->kind(), "product_storage");
    game_->add_money(1);
    shop->on_activated();
    ASSERT_NE(shop->items()[2], kept);
    EXPECT_EQ(shop->controls_of(kept.get()), nullptr);
    kept->buy();
    kept->update(0.01f);
    EXPECT_EQ(farm().product_storage().installed_count(), 3);
}

TEST_F(ShopPanelTest, SeedButtonOfARefreshedRidgeFindsItsPlaceOrDoesNothing) {
    game_->set_mark("shop_ridges");
    game_->set_money(1000);
    farm().add_buy_vegetation("rose");
    auto shop = make_shop();
    RidgesShopItemControls* ridges = shop->ridges_controls();
    ASSERT_NE(ridges, nullptr);
    const RidgesShopItemControls::Group& seed = ridges->buy_seed_group();
    ASSERT_TRUE(seed.ctrl);
    EXPECT_TRUE(seed.ctrl->is_visible());
    Point at;
    ASSERT_TRUE(ridges->buy_seed_ridge_position(at));
    EXPECT_NE(shop->first_vegetation_balloon(), nullptr);

    // The seed balloon opens from the button, and a press closes it.
    click(*seed.button);
    ASSERT_NE(ridges->seed_panel(), nullptr);
    EXPECT_EQ(shop->first_vegetation_balloon(), nullptr);
    // Anchored near the left edge, the balloon would leave the window: it is
    // mirrored, its tail at the anchor.
    tavik::wendle::Tooltip* balloon = ridges->seed_balloon();
    const Point anchor{at.x, at.y + 3};
    const int t = static_cast<int>(balloon->border_right() * 0.5f + 0.5f);
    ASSERT_LT(anchor.x + t - balloon->dimensions().width, 0);
    EXPECT_TRUE(balloon->is_mirrored_horizontally());
    EXPECT_EQ(balloon->position(),
              (Point{anchor.x - t, anchor.y - balloon->dimensions().height + 1}));
    press(*ridges->balloon_handler());
    step(*shop);
    EXPECT_EQ(ridges->balloon_handler(), nullptr);

    // A ridge bought: every place is made anew.
    ASSERT_TRUE(ridges->hit_test(ridges->item().nodes()[1]->center()));
    ridges->item().buy();
    EXPECT_EQ(farm().ridges().size(), 2u);
    // The still-visible button names its ridge, found again among the new
    // places: the balloon opens for it.
    click(*seed.button);
    ASSERT_NE(ridges->seed_panel(), nullptr);
    ASSERT_NE(ridges->item().hovered(), nullptr);
    EXPECT_TRUE(ridges->item().hovered()->is_installed());
    EXPECT_EQ(ridges->item().hovered()->ridge()->vegetation(), nullptr);

    // A seed chosen plants it on that ridge.
    Ridge* bed = ridges->item().hovered()->ridge();
    ridges->on_seed_chosen(ridges->seed_panel()->entries()[0].seed, bed);
    EXPECT_NE(bed->vegetation(), nullptr);
    EXPECT_EQ(game_->money(), 1000 - 40 - 30);
    EXPECT_TRUE(game_->has_mark("first_vegetation"));
}

TEST_F(ShopPanelTest, SellButtonShowsTheGroupedPriceAndTheSaleTakesThePlant) {
    game_->set_mark("shop_vegetation");
    game_->set_money(100);
    Ridge* bed = farm().ridges().front().get();
    auto plant = std::make_shared<Vegetation>();
    plant->reset_to("rose");
    game_->add_item(plant);
    bed->set_vegetation(plant);
    plant->set_ridge(bed);
    auto shop = make_shop();
    RidgesShopItemControls* ridges = shop->ridges_controls();
    const RidgesShopItemControls::Group& sell = ridges->sell_group();
    ASSERT_TRUE(sell.ctrl);
    EXPECT_TRUE(sell.ctrl->is_visible());
    EXPECT_EQ(sell.price->spot()->text(), L"1,234");

    click(*sell.button);
    ASSERT_NE(ridges->panel(), nullptr);
    // The plant's own sale panel, with the price written plainly.
    auto* panel = dynamic_cast<SellShopVegetation*>(ridges->panel()->content().get());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->price_text().find(L"1234"), std::wstring::npos);
    key(*panel, 13);
    EXPECT_EQ(game_->money(), 100 + 1234);
    EXPECT_EQ(bed->vegetation(), nullptr);
    EXPECT_EQ(ridges->panel()->parent(), nullptr);
}

TEST_F(ShopPanelTest, FirstVegetationBalloonBlinksFiveTimesAndEndsVisible) {
    farm().add_buy_vegetation("rose");
    auto shop = make_shop();
    tavik::wendle::Tooltip* balloon = shop->first_vegetation_balloon();
    ASSERT_NE(balloon, nullptr);
    shop->blink_first_vegetation_balloon();
    EXPECT_FALSE(balloon->is_visible());
    int toggles = 0;
    bool visible = false;
    for (int i = 0; i < 100; ++i) {
        shop->update(0.01f);
        ASSERT_EQ(shop->first_vegetation_balloon(), balloon);
        if (balloon->is_visible() != visible) {
            visible = balloon->is_visible();
            ++toggles;
        }
    }
    EXPECT_EQ(toggles, 5);
    EXPECT_TRUE(balloon->is_visible());
}

TEST_F(ShopPanelTest, TheFirstSeedTipComesBackWhenTheSeedsAreLeftUnbought) {
    // The day waits for the first seed, and the tip says so: a player who
    // opens the seeds and closes them again finds the tip back, and the
    // blink of a refused day start shows it.
    game_->set_mark("shop_ridges");
    game_->set_money(1000);
    farm().add_buy_vegetation("rose");
    auto shop = make_shop();
    RidgesShopItemControls* ridges = shop->ridges_controls();
    ASSERT_NE(ridges, nullptr);
    ASSERT_NE(shop->first_vegetation_balloon(), nullptr);
    click(*ridges->buy_seed_group().button);
    ASSERT_NE(ridges->seed_panel(), nullptr);
    EXPECT_EQ(shop->first_vegetation_balloon(), nullptr);

    press(*ridges->balloon_handler());
    step(*shop);
    ASSERT_EQ(ridges->balloon_handler(), nullptr);
    tavik::wendle::Tooltip* balloon = shop->first_vegetation_balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->is_visible());

    shop->blink_first_vegetation_balloon();
    for (int i = 0; i < 100; ++i)
        shop->update(0.01f);
    ASSERT_EQ(shop->first_vegetation_balloon(), balloon);
    EXPECT_TRUE(balloon->is_visible());
    EXPECT_FALSE(game_->has_mark("first_vegetation"));
}

} // namespace

TEST(SeedBalloonPlace, LeftOfTheTailMirroredOrKeptInsideTheWindow) {
    struct Case {
        int anchor, tail, width, window;
        SeedBalloonPlace want;
    };
    const Case cases[] = {
        {445, 20, 300, 800, {165, false}}, // fits left of the tail
        {445, 20, 465, 800, {0, false}},   // just fits
        {100, 20, 300, 800, {80, true}},   // mirrored to the tail's right
        {300, 20, 520, 800, {280, true}},  // mirrored, just fits
        {445, 20, 530, 800, {0, false}},   // neither side: inside the window
        {445, 20, 900, 800, {0, false}},   // wider than the window
    };
    for (const Case& c : cases) {
        const SeedBalloonPlace got = seed_balloon_place(c.anchor, c.tail, c.width, c.window);
        EXPECT_EQ(got.x, c.want.x) << c.anchor << " " << c.width;
        EXPECT_EQ(got.mirrored, c.want.mirrored) << c.anchor << " " << c.width;
    }
}
