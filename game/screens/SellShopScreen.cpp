/*
 * Turns the goods of two inventories into rows with sell buttons and pays the player for what is
 * sold. Activation collects the items and builds a GoodsUnit per entry; a click pays through Game,
 * marks the items removed and has the game purge them. Each row holds shared pointers to the same
 * items as the inventories, so marking them there is what takes them from the player. A sold-out
 * row is only flagged by the click and is erased later by on_calculate, which then lays the table
 * out again.
 */
#include "game/screens/SellShopScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/common/NumberFormat.h"
#include "game/common/Rounding.h"
#include "game/controls/ScreenTexts.h"
#include "game/farm/Farm.h"
#include "game/items/InventoryItem.h"
#include "game/items/Skills.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/world/Trader.h"
#include "t/TextParameters.h"
#include "velk/graphics/Color.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/layout/TableLayout.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kScreenPath = "root/shop_screens/sell_shop_screen";
constexpr const char* kScreenTable = "root/shop_screens/table";
constexpr const char* kUnitTable = "root/shop_screens/sell_shop_screen/item_table";
constexpr const char* kButtonStyle = "root/button/shop";
constexpr const char* kFont = "root/button/shop/font";
constexpr const char* kDelimiter = "root/delimiter/@text";

// The shop's text font; raises the skin's error when the skin lacks it.
std::shared_ptr<Velk::Font> shop_font() {
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->font(kFont) : nullptr;
}

std::unique_ptr<wendle::StringSpot> shop_spot(const std::shared_ptr<Velk::Font>& font) {
    auto spot = std::make_unique<wendle::StringSpot>();
    spot->set_font(font);
    spot->set_color(Velk::Color(0, 0, 0, 255));
    return spot;
}

// The text goes in first, since the spot's size is taken from it.
void set_spot_text(wendle::StringSpot& spot, const std::wstring& text) {
    spot.set_text(text);
    spot.set_dimensions(spot.text_size());
}

// price × skill + 0.5 toward zero; NaN gives 0, values past int32 stop at
// its ends (infinities too).
int32_t skilled_unit_price(int price, float skill) {
    // NaN has to be caught before std::clamp, which would let it through. The clamp bounds lie
    // beyond int32 on purpose of range only: infinities become finite here, and the final stop is
    // left to round_half_up. Price 50 with skill 1.25 is 62.5 and gives 63.
    const double value = times_factor(double(price), skill);
    if (std::isnan(value))
        return 0;
    return round_half_up(std::clamp(value, -4294967296.0, 4294967296.0));
}

// A total of 2,000,000,000 × 2 = 4,000,000,000 stops at 2,147,483,647 instead of wrapping round.
int32_t saturated_int32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- the screen -----------------------------------------------------------

SellShopScreen::SellShopScreen(GameSession& session, const Trader& trader)
    : QvBasicScreen(session.app().screen_system(), kScreenPath), session_(session),
      trader_(trader),
      // A step of 0 ms (sleeping disallowed) would never advance the icons.
      step_seconds_(float(double(std::max<int64_t>(session.app().update_step(), 1)) / 1000.0)),
      money_spot_(shop_spot(shop_font())), fader_(this, session.app(), 0.25f) {
    update_money_text();
}

// Frees the rows ahead of the fader and the money spot, which reverse member order would otherwise
// destroy first.
SellShopScreen::~SellShopScreen() {
    units_.clear();
}

void SellShopScreen::update_money_text() {
    Game* game = session_.game();
    TextParameters parameters;
    set_text_parameter(parameters, L"%money%", format_number(game ? game->money() : 0, kDelimiter));
    set_spot_text(*money_spot_, skin_text("root/shop_item/@money", parameters));
}

// Old rows go before new ones are made. An id held in both inventories can get two rows, one from
// each pass. The layout also runs without a game, so that the money line is still placed.
void SellShopScreen::fill_goods() {
    units_.clear();
    Game* game = session_.game();
    if (game) {
        std::map<std::string, ItemList> goods;
        trader_.collect_sellable_items(game->inventory(), goods);
        add_goods_units(goods);
        if (const std::shared_ptr<Farm> farm = game->current_farm()) {
            trader_.collect_sellable_items(farm->inventory(), goods);
            add_goods_units(goods);
        }
    }
    layout_table();
}

void SellShopScreen::add_goods_units(const std::map<std::string, ItemList>& goods) {
    Game* game = session_.game();
    if (!game)
        return;
    for (const auto& [id, items] : goods) {
        if (items.empty())
            continue;
        auto unit = std::make_shared<GoodsUnit>(*game, items);
        // The root control gets a plain pointer; units_ holds the shared one that keeps the row
        // alive.
        control()->add_control(unit.get());
        units_.push_back(std::move(unit));
    }
}

// Cells are numbered afresh from the order of units_: when the second of three rows is dropped,
// the third moves from "item_3" to "item_2".
void SellShopScreen::layout_table() {
    wendle::TableLayout table(wendle::language_skin_file(), kScreenTable);
    int row = 1;
    for (const auto& unit : units_)
        table.set_control(unit.get(), "item_" + std::to_string(row++));
    table.set_spot(money_spot_.get(), "money");
    table.layout();
}

void SellShopScreen::on_activated() {
    QvBasicScreen::on_activated();
    fill_goods();
}

void SellShopScreen::on_calculate() {
    wendle::BasicScreen::on_calculate();
    // Asked once for all rows, sold-out ones included, before any is erased, so one pointed row
    // holds back every removal in this pass.
    const bool pointed = std::any_of(units_.begin(), units_.end(),
                                     [](const std::shared_ptr<GoodsUnit>& u) { return u->is_pointed(); });
    bool removed = false;
    for (auto it = units_.begin(); it != units_.end();) {
        // Erasing here and not in the click handler also means that a button is not destroyed
        // while its own handler is running.
        if ((*it)->is_sold_out() && !pointed) {
            it = units_.erase(it);
            removed = true;
        } else {
            (*it)->update_icon(step_seconds_);
            ++it;
        }
    }
    if (removed) {
        layout_table();
        control()->mark_dirty();
    }
}

void SellShopScreen::on_escape() {
    pop_top();
}

void SellShopScreen::draw(Velk::Graphics& g) {
    const Game* game = session_.game();
    const int32_t money = game ? game->money() : 0;
    // The text is rebuilt only when the amount changes. The starting value of -1 makes the first
    // draw with an amount of 0 or more write it.
    if (money != last_shown_money_) {
        last_shown_money_ = money;
        update_money_text();
    }
    money_spot_->draw(g);
}

// ---- one row --------------------------------------------------------------

SellShopScreen::GoodsUnit::GoodsUnit(Game& game, const ItemList& items)
    : game_(game), items_(items) {
    // Points into items_, the row's own copy of the list, and may be null; icon and name are then
    // left out.
    const InventoryItem* first = items_.empty() ? nullptr : items_.front().get();
    if (first)
        icon_ = first->create_icon();
    if (icon_)
        icon_->restart();

    sell_button_ = std::make_unique<wendle::StringPushButton>(this, "", kButtonStyle,
                                                              "root/button/shop/sell");
    // The handlers capture the row itself, which is sound because the row owns both buttons and
    // frees them in its destructor.
    sell_button_->set_on_click([this] { sell_one(); });
    sell_all_button_ = std::make_unique<wendle::StringPushButton>(this, "", kButtonStyle,
                                                                  "root/button/shop/sell_all");
    sell_all_button_->set_on_click([this] { sell_all(); });

    const std::shared_ptr<Velk::Font> font = shop_font();
    name_spot_ = shop_spot(font);
    if (first)
        set_spot_text(*name_spot_, skin_text(std::string("root/item_names/@") + first->id()));
    count_spot_ = shop_spot(font);
    update_count_text();
    price_spot_ = shop_spot(font);
    TextParameters parameters;
    set_text_parameter(parameters, L"%price%", format_number(unit_price(), kDelimiter));
    set_spot_text(*price_spot_, skin_text("root/shop_item/@price", parameters));

    wendle::TableLayout table(wendle::language_skin_file(), kUnitTable);
    if (icon_)
        table.set_spot(icon_.get(), "item_image");
    table.set_control(sell_button_.get(), "action_1");
    table.set_control(sell_all_button_.get(), "action_2");
    table.set_spot(name_spot_.get(), "item_name");
    table.set_spot(count_spot_.get(), "item_count");
    table.set_spot(price_spot_.get(), "item_price");
    table.layout();
    // The row takes its size from its inner table, so this must follow layout().
    set_dimensions(table.extent());
}

SellShopScreen::GoodsUnit::~GoodsUnit() {
    sell_all_button_.reset();
    sell_button_.reset();
}

int32_t SellShopScreen::GoodsUnit::unit_price() const {
    if (items_.empty())
        return 0;
    // The first item's price stands for the whole row, and the skill is read at each call.
    return skilled_unit_price(items_.front()->sell_price(), game_.skills().value("sell_goods"));
}

void SellShopScreen::GoodsUnit::update_count_text() {
    TextParameters parameters;
    set_text_parameter_int(parameters, L"%count%", int32_t(std::min<size_t>(items_.size(), INT32_MAX)));
    set_spot_text(*count_spot_, skin_text("root/shop_item/@count", parameters));
}

void SellShopScreen::GoodsUnit::sell_one() {
    if (items_.empty())
        return;
    wendle::play_sound("data/sounds/sell_one");
    // The order matters: unit_price reads the first item, so paying comes before pop_front, and
    // the item is marked while the row still points to it. The purge comes last, once the mark is
    // set.
    game_.add_money(unit_price());
    items_.front()->mark_removed();
    items_.pop_front();
    if (items_.empty())
        set_sold_out();
    else
        update_count_text();
    mark_dirty();
    game_.purge_removed_items();
}

void SellShopScreen::GoodsUnit::sell_all() {
    if (items_.empty())
        return;
    wendle::play_sound("data/sounds/sell_all");
    // The price is rounded per piece and then multiplied: three items at 62.5 pay 3 × 63 = 189,
    // not 188. Both factors come from items_, so this must run before the list is cleared.
    game_.add_money(saturated_int32(int64_t(unit_price()) * int64_t(items_.size())));
    for (const auto& item : items_)
        item->mark_removed();
    items_.clear();
    set_sold_out();
    mark_dirty();
    game_.purge_removed_items();
}

// The row stays in units_ and keeps its cell; hiding the buttons here and the early return in
// on_draw leave that cell blank.
void SellShopScreen::GoodsUnit::set_sold_out() {
    sold_out_ = true;
    sell_button_->set_visible(false);
    sell_all_button_->set_visible(false);
}

wendle::AcceptResult SellShopScreen::GoodsUnit::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::CursorEvent*>(&event) != nullptr;
}

wendle::ProcessResult SellShopScreen::GoodsUnit::process_event(const wendle::events::Event& event) {
    // Returning false leaves the move open to the other rows, which need it too: a row clears
    // pointed_ only when it sees a move outside itself.
    if (const auto* cursor = dynamic_cast<const wendle::CursorEvent*>(&event))
        pointed_ = hit_test(cursor->position());
    return false;
}

void SellShopScreen::GoodsUnit::update_icon(float seconds) {
    // Asks for a redraw only when the animation reports a change, not at each step.
    if (icon_ && icon_->update(seconds))
        mark_dirty();
}

void SellShopScreen::GoodsUnit::on_draw(Velk::Graphics& g) {
    if (sold_out_)
        return;
    if (icon_)
        icon_->draw(g);
    name_spot_->draw(g);
    count_spot_->draw(g);
    price_spot_->draw(g);
}

} // namespace tavik::quorvanel
