// The screen on which the player sells goods to a town trader: one row per
// item id the trader takes and the player owns (the game's own inventory
// first, then the current farm's, each in ascending id order), with the
// item's icon, name, count and unit price and the buttons sell one and sell
// all, and a line with the player's money.
//
// A unit price is the first item's sell price times the skill "sell_goods",
// rounded half up in double precision; a value that is not a number gives 0
// and one beyond int32 stops at its end. Selling all pays unit price times
// count, summed in 64 bits and stopped at the int32 range before it is paid.
// A row's price text is fixed when the row is made; every sale reads the
// skill anew.
//
// Each activation rebuilds the rows from the inventories. A sold-out row
// shows nothing and keeps its cell while the pointer is over one of the
// rows, so that nothing slides under the pointer into the place of the
// buttons just pressed (a double click on "Sell all" sells one row); at
// the first calculate with the pointer off the rows the sold-out rows are
// dropped and the rows below close up into the cells from "item_1" on. A
// row without a cell in the skin's table is not placed.
// The money line follows the game's money at every draw. Escape pops the
// screen. Main thread only.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "wendle/gui/Control.h"

namespace tavik::wendle {
class AnimationSpot;
class StringPushButton;
class StringSpot;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Game;
class GameSession;
class InventoryItem;
class Trader;

class SellShopScreen : public QvBasicScreen {
public:
    class GoodsUnit;
    using ItemList = std::list<std::shared_ptr<InventoryItem>>;

    // Raises the skin's "Font resource not found: root/button/shop/font"
    // without that font. Neither the session nor the trader is owned.
    SellShopScreen(GameSession& session, const Trader& trader);
    ~SellShopScreen() override;

    // The rows anew from the game's and the current farm's inventories.
    void fill_goods();
    // One row per non-empty entry, in key order, added to the root control.
    void add_goods_units(const std::map<std::string, ItemList>& goods);
    // Rows into the cells "item_1", "item_2", ... and the money line into
    // "money" of the table "root/shop_screens/table".
    void layout_table();
    void update_money_text();

    const std::list<std::shared_ptr<GoodsUnit>>& units() const { return units_; }
    const wendle::StringSpot& money_spot() const { return *money_spot_; }
    float step_seconds() const { return step_seconds_; }

    void on_escape() override;
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

protected:
    void on_activated() override;
    void on_calculate() override;

private:
    GameSession& session_;
    const Trader& trader_;
    float step_seconds_;
    std::list<std::shared_ptr<GoodsUnit>> units_;
    int32_t last_shown_money_ = -1;
    std::unique_ptr<wendle::StringSpot> money_spot_;
    FaderPushScreenEffect fader_;
};

// One row of the sell shop: the player's items of one id, the first
// standing for all of them.
class SellShopScreen::GoodsUnit : public wendle::Control {
public:
    // Raises the skin's font error without "root/button/shop/font".
    GoodsUnit(Game& game, const ItemList& items);
    ~GoodsUnit() override;

    // The click handlers of the two buttons; nothing without items. The
    // last item sold hides the buttons.
    void sell_one();
    void sell_all();
    void update_count_text();
    bool is_sold_out() const { return sold_out_; }
    // Whether the pointer was over the row when it last moved.
    bool is_pointed() const { return pointed_; }
    // Pointer moves: the row notes whether the pointer is over it.
    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    // Advances the icon's animation.
    void update_icon(float seconds);
    // What one item fetches now.
    int32_t unit_price() const;

    const ItemList& items() const { return items_; }
    wendle::StringPushButton& sell_button() { return *sell_button_; }
    wendle::StringPushButton& sell_all_button() { return *sell_all_button_; }
    const wendle::StringSpot& name_spot() const { return *name_spot_; }
    const wendle::StringSpot& count_spot() const { return *count_spot_; }
    const wendle::StringSpot& price_spot() const { return *price_spot_; }

    // The icon, then the name, count and price; nothing once sold out.
    void on_draw(Velk::Graphics& g) override;

private:
    void set_sold_out();

    Game& game_;
    ItemList items_;
    std::shared_ptr<wendle::AnimationSpot> icon_;
    bool sold_out_ = false;
    bool pointed_ = false;
    std::unique_ptr<wendle::StringPushButton> sell_button_;
    std::unique_ptr<wendle::StringPushButton> sell_all_button_;
    std::unique_ptr<wendle::StringSpot> name_spot_;
    std::unique_ptr<wendle::StringSpot> count_spot_;
    std::unique_ptr<wendle::StringSpot> price_spot_;
};

} // namespace tavik::quorvanel
