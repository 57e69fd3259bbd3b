// The trader's sell shop: rows per item id, prices with the selling skill,
// single and whole sales, rows closing up, the money line and bad input.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/items/InventoryGroup.h"
#include "game/items/InventoryItem.h"
#include "game/screens/SellShopScreen.h"
#include "game/screens/world/world_screens_fixture.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/world/Trader.h"
#include "support/skin_files.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/Input.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using namespace tavik::quorvanel;
using Unit = SellShopScreen::GoodsUnit;
using Point = tavik::math::Point2<int>;

// A good of the section "goods" with a price of its own, kept by the game
// or by the current farm.
class Good : public InventoryItem {
public:
    Good(std::string id, int price, bool farm) : id_(std::move(id)), price_(price), farm_(farm) {}
    int buy_price() const override { return price_; }
    int sell_price() const override { return price_; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "goods"; }
    std::shared_ptr<tavik::wendle::AnimationSpot> create_icon() const override {
        auto icon = std::make_shared<tavik::wendle::AnimationSpot>();
        icon->set_animation(tavik::test::solid_image(16, 16, 0xFF00FF00u));
        return icon;
    }
    std::shared_ptr<InventoryItem> clone() const override { return std::make_shared<Good>(*this); }
    bool is_farm_item() const override { return farm_; }

private:
    std::string id_;
    int price_;
    bool farm_;
};

class SellShop : public world_test::WorldScreens {
protected:
    void SetUp() override {
        WorldScreens::SetUp();
        // Two item cells, then the money line, from (10, 20); a row holds
        // icon, buttons, name, count and price side by side.
        skin_files_->add_attribute("root/shop_screens/table", "position", "10 20");
        skin_files_->add_attribute("root/shop_screens/table/r1/c1", "cn", "item_1");
        skin_files_->add_attribute("root/shop_screens/table/r2/c1", "cn", "item_2");
        skin_files_->add_attribute("root/shop_screens/table/r3/c1", "cn", "money");
        const char* const cells[] = {"item_image", "action_1", "action_2",
                                     "item_name",  "item_count", "item_price"};
        for (int i = 0; i < 6; ++i)
            skin_files_->add_attribute("root/shop_screens/sell_shop_screen/item_table/r1/c" +
                                           std::to_string(i + 1),
                                       "cn", cells[i]);
        // The storage pictures a new game's farm asks for.
        farm_test::add_storage_pictures(*skin_files_);
        session_.slot()->new_game("adventure");
        game().set_current_location("location_1");
        game().set_money(100);
    }

    // The shop's font and texts; the skin loses its texts when it is made
    // again, so this comes after every other skin entry.
    void finish_skin() {
        skin_files_->add_sys_font("root/button/shop/font", "Sans", 12);
        auto& skin = *tavik::wendle::skin();
        skin.set_text("root/shop_item/@money", L"Coins: %money%");
        skin.set_text("root/shop_item/@count", L"%count%");
        skin.set_text("root/shop_item/@price", L"%price% each");
        skin.set_text("root/button/shop/sell/@label", L"Sell");
        skin.set_text("root/button/shop/sell_all/@label", L"Sell all");
        skin.set_text("root/item_names/@a", L"Apples");
        skin.set_text("root/delimiter/@text", L",");
    }

    Game& game() { return *session_.game(); }
    void set_selling(float value) { tavik::test::set_skill_value(game().skills(), "sell_goods", value); }

    // n goods of the id into the game's or the farm's inventory.
    SellShopScreen::ItemList add_goods(const std::string& id, int price, int n, bool farm = false) {
        SellShopScreen::ItemList items;
        for (int i = 0; i < n; ++i) {
            auto good = std::make_shared<Good>(id, price, farm);
            game().add_item(good);
            items.push_back(good);
        }
        trader_.sell.insert({"goods", id});
        return items;
    }
    int held(const std::string& id, bool farm = false) {
        InventoryManager& inventory = farm ? game().current_farm()->inventory() : game().inventory();
        InventoryGroup* group = inventory.find_group("goods");
        if (!group || !group->items().count(id))
            return 0;
        return int(group->items().at(id).size());
    }

    std::shared_ptr<SellShopScreen> open_shop() {
        auto shop = std::make_shared<SellShopScreen>(session_, trader_);
        screens().push(shop);
        step();
        return shop;
    }
    static std::vector<Unit*> rows(const SellShopScreen& shop) {
        std::vector<Unit*> out;
        for (const auto& unit : shop.units())
            out.push_back(unit.get());
        return out;
    }
    int sounds(const std::string& name) const {
        return occurrences(log_text(), "play_sound: data/sounds/" + name);
    }

    Trader trader_;
};

TEST_F(SellShop, UnitPricesRoundHalfUpAndStayInsideInt32) {
    finish_skin();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int price;
        float skill; // NaN below 0 means: no skill recorded
        int32_t pays;
    } cases[] = {
        {5, 1.1f, 6},              // 5.5 + 0.5
        {7, 1.25f, 9},             // 8.75 + 0.5
        {5, -1.0f, 5},             // without the skill the multiplier is 1
        {-5, 1.1f, -5},            // -5.5 + 0.5, toward zero
        {5, nan, 0},               // not a number
        {INT_MAX, 1.25f, INT_MAX}, // past the top
        {INT_MIN, 1.25f, INT_MIN}, // past the bottom
        {5, inf, INT_MAX},
    };
    for (const auto& c : cases) {
        if (c.skill == -1.0f)
            tavik::test::set_skill_value(game().skills(), "buy_goods", 2.0f);
        else
            set_selling(c.skill);
        Unit unit(game(), add_goods("a", c.price, 1));
        EXPECT_EQ(unit.unit_price(), c.pays) << c.price << " x " << c.skill;
        const int32_t before = game().money();
        game().set_money(1000);
        press(unit.sell_button());
        const int64_t expected = std::max<int64_t>(0, std::min<int64_t>(INT_MAX, 1000 + int64_t(c.pays)));
        EXPECT_EQ(game().money(), expected) << c.price << " x " << c.skill;
        game().set_money(before);
        EXPECT_TRUE(unit.is_sold_out());
    }
    // The price text is the grouped unit price.
    set_selling(1.0f);
    Unit dear(game(), add_goods("a", 1234567, 1));
    EXPECT_EQ(dear.price_spot().text(), L"1,234,567 each");
}

TEST_F(SellShop, SellOneAndSellAllPayAndTakeTheItems) {
    finish_skin();
    set_selling(1.1f);
    add_goods("a", 5, 3);
    add_goods("b", 7, 3);
    auto shop = open_shop();
    ASSERT_EQ(shop->units().size(), 2u);
    Unit& apples = *rows(*shop)[0];
    Unit& pears = *rows(*shop)[1];
    EXPECT_EQ(apples.name_spot().text(), L"Apples");
    EXPECT_EQ(apples.count_spot().text(), L"3");
    EXPECT_EQ(apples.price_spot().text(), L"6 each");
    EXPECT_EQ(apples.sell_button().label(), L"Sell");
    EXPECT_EQ(apples.sell_all_button().label(), L"Sell all");

    press(apples.sell_button());
    EXPECT_EQ(game().money(), 106);
    EXPECT_EQ(apples.count_spot().text(), L"2");
    EXPECT_EQ(held("a"), 2);
    EXPECT_EQ(sounds("sell_one"), 1);

    // Every sale reads the skill anew; the price text stays as it was made.
    // Three at 7 with 1.25 pay 3 x 9, not the rounded 26.25.
    set_selling(1.25f);
    press(pears.sell_all_button());
    EXPECT_EQ(game().money(), 106 + 27);
    EXPECT_EQ(pears.price_spot().text(), L"8 each");
    EXPECT_EQ(held("b"), 0);
    EXPECT_TRUE(pears.is_sold_out());
    EXPECT_EQ(sounds("sell_all"), 1);

    // A row without items takes no more clicks.
    press(pears.sell_all_button());
    press(pears.sell_button());
    EXPECT_EQ(game().money(), 133);
    EXPECT_EQ(sounds("sell_all"), 1);
    EXPECT_EQ(sounds("sell_one"), 1);
}

TEST_F(SellShop, SellAllSumsInSixtyFourBits) {
    finish_skin();
    add_goods("a", 1000000000, 3);
    auto shop = open_shop();
    game().set_money(0);
    press(rows(*shop)[0]->sell_all_button());
    // 3e9 in 32 bits would be negative and pay nothing.
    EXPECT_EQ(game().money(), INT_MAX);
    EXPECT_EQ(held("a"), 0);
}

TEST_F(SellShop, RowsFollowTheTableAndCloseUpWhenSoldOut) {
    finish_skin();
    const auto game_apples = add_goods("a", 5, 2);
    add_goods("b", 5, 1);
    const auto farm_apples = add_goods("a", 5, 1, true);
    auto shop = open_shop();
    std::vector<Unit*> r = rows(*shop);
    ASSERT_EQ(r.size(), 3u);
    // The game's goods first, then the farm's: one id gives two rows.
    EXPECT_EQ(r[0]->items(), game_apples);
    EXPECT_EQ(std::string(r[1]->items().front()->id()), "b");
    EXPECT_EQ(r[2]->items(), farm_apples);
    const int height = r[0]->dimensions().height;
    EXPECT_GT(height, 0);
    EXPECT_EQ(r[0]->position(), (Point{10, 20}));
    EXPECT_EQ(r[1]->position(), (Point{10, 20 + height}));
    // The table has two item cells: the third row is not placed.
    EXPECT_EQ(r[2]->position(), (Point{0, 0}));
    // The money line sits below the two item rows.
    EXPECT_EQ(shop->money_spot().position(), (Point{10, 20 + 2 * height}));

    press(r[0]->sell_button());
    press(r[0]->sell_button());
    EXPECT_EQ(held("a"), 0);
    EXPECT_EQ(held("a", true), 1);
    ASSERT_EQ(shop->units().size(), 3u); // until the next calculate
    step();
    r = rows(*shop);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::string(r[0]->items().front()->id()), "b");
    EXPECT_EQ(r[0]->position(), (Point{10, 20}));
    EXPECT_EQ(r[1]->items(), farm_apples);
    EXPECT_EQ(r[1]->position(), (Point{10, 20 + height}));

    // Each activation rebuilds the rows from the inventories.
    press(r[1]->sell_all_button());
    screens().push(std::make_shared<tavik::screens::Screen>());
    step();
    screens().pop();
    step();
    ASSERT_EQ(shop->units().size(), 1u);
    EXPECT_EQ(std::string(shop->units().front()->items().front()->id()), "b");
}

// Two clicks on the first row's "Sell all", the second a few frames after
// the first (a double click): the first row's kind alone is sold. The row
// sold out keeps its cell, empty, while the pointer is over the rows, so
// the second row's buttons do not slide under the pointer; the rows close
// up once the pointer leaves them, and a click after it came back sells the
// second row.
TEST_F(SellShop, ADoubleClickOnSellAllSellsOneRowAndNothingSlidesUnderThePointer) {
    finish_skin();
    add_goods("a", 5, 8);
    add_goods("b", 7, 11);
    auto shop = open_shop();
    for (int i = 0; i < 30; ++i) // the fade-in takes the input meanwhile
        step();
    ASSERT_EQ(shop->units().size(), 2u);
    // The box covers the window: its controls take the pointer anywhere.
    shop->control()->set_position({0, 0});
    shop->control()->set_dimensions({800, 600});
    tavik::wendle::Input input;
    const auto move = [&](Point p) {
        const Point from = input.position();
        input.set_position(p);
        tavik::wendle::PositionEvent e(&input, {p.x - from.x, p.y - from.y});
        screens().dispatch(e);
    };
    const auto click = [&](Point p) {
        move(p);
        tavik::wendle::SelectPressEvent press(&input, false);
        screens().dispatch(press);
        tavik::wendle::SelectReleaseEvent release(&input);
        screens().dispatch(release);
    };
    tavik::wendle::StringPushButton& sell_all = rows(*shop)[0]->sell_all_button();
    const Point at{sell_all.absolute_position().x + sell_all.dimensions().width / 2,
                   sell_all.absolute_position().y + sell_all.dimensions().height / 2};
    move(at);
    for (int i = 0; i < 2; ++i) {
        click(at);
        for (int k = 0; k < 5; ++k)
            step();
    }
    EXPECT_EQ(held("a"), 0);
    EXPECT_EQ(held("b"), 11);
    EXPECT_EQ(game().money(), 100 + 8 * 5);
    ASSERT_EQ(shop->units().size(), 2u);
    EXPECT_FALSE(rows(*shop)[0]->sell_all_button().is_visible());
    EXPECT_EQ(rows(*shop)[1]->items().size(), 11u);

    move({790, 590});
    step();
    ASSERT_EQ(shop->units().size(), 1u);
    Unit& pears = *rows(*shop)[0];
    EXPECT_EQ(pears.position(), (Point{10, 20}));
    const Point again{pears.sell_all_button().absolute_position().x + 2,
                      pears.sell_all_button().absolute_position().y + 2};
    click(again);
    EXPECT_EQ(held("b"), 0);
    EXPECT_EQ(game().money(), 100 + 8 * 5 + 11 * 7);
}

TEST_F(SellShop, MoneyLineFollowsTheMoneyAtTheNextDraw) {
    finish_skin();
    auto shop = open_shop();
    EXPECT_TRUE(shop->units().empty()); // nothing the trader takes
    EXPECT_EQ(shop->money_spot().text(), L"Coins: 100");
    Velk::MemoryImage image;
    image.Create(800, 600);
    Velk::Graphics g(&image);
    game().add_money(1234567);
    EXPECT_EQ(shop->money_spot().text(), L"Coins: 100");
    shop->draw(g);
    EXPECT_EQ(shop->money_spot().text(), L"Coins: 1,234,667");
}

TEST_F(SellShop, EscapePopsAndTheStepIsAtLeastOneMillisecond) {
    finish_skin();
    app_.set_update_step(-1); // 0 ms
    auto shop = open_shop();
    EXPECT_FLOAT_EQ(shop->step_seconds(), 0.001f);
    EXPECT_EQ(screens().top(), shop);
    tavik::wendle::Input input;
    tavik::wendle::KeyPressEvent escape(&input, 27);
    // The fade-in ends after 250 steps of 1 ms; input waits for it.
    for (int i = 0; i < 251; ++i)
        step();
    screens().dispatch(escape);
    step();
    EXPECT_EQ(screens().top(), below_);
}

TEST_F(SellShop, WithoutItsFontTheScreenIsNotBuilt) {
    add_goods("a", 5, 1);
    try {
        SellShopScreen shop(session_, trader_);
        FAIL() << "built without its font";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Font resource not found: root/button/shop/font");
    }
    EXPECT_EQ(screens().top(), below_);
    EXPECT_EQ(held("a"), 1);
}

} // namespace
