/*
 * Runs the farm shop: it builds the offered items and their controls from the location's data,
 * routes pointer events to them, opens purchase panels and places the tutorial balloons. items_
 * and controls_ run in parallel, and well_, barrels_, boxes_ and ridges_ point into controls_, so
 * build_items and clear_items change them together. A press goes through item_at to
 * open_item_panel, which puts content into frame_ and grows its picture from the pressed point;
 * closing detaches the frame and shrinks the picture back. update advances items, effects and
 * balloons. A small control with the button that starts a new day follows.
 */
#include "game/controls/ShopControl.h"

#include <algorithm>
#include <utility>

#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/common/NumberFormat.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/context/Tips.h"
#include "game/context/Wallet.h"
#include "game/context/WorldMap.h"
#include "game/controls/AppServices.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/ScreenTexts.h"
#include "game/controls/shop/ControlsHolder.h"
#include "game/controls/shop/RidgesShopItemControls.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "t/TextParameters.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/SplitList.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kFrame = "root/buy_shop_item_screen/rubber_back";
constexpr float kGrowTime = 0.15f;

// Null when the game, its session or the screen system is missing; the callers below then do
// nothing or answer a default.
wendle::ScreenSystem* screens_of(Game* game) {
    GameSession* session = game ? game->session() : nullptr;
    return session ? session->app().screen_system() : nullptr;
}

// Makes the controls of a shop item by its kind, and keeps the first
// controls of each kind it made.
class ControlsMaker : public ShopItem::Visitor {
public:
    // Holds references to the shop's own pointers and fills them while items are made. They have
    // to be null beforehand, because keep does not overwrite one already set.
    ControlsMaker(WellShopItemControls*& well, WaterStorageShopItemControls*& barrels,
                  ProductStorageShopItemControls*& boxes, RidgesShopItemControls*& ridges)
        : well_(well), barrels_(barrels), boxes_(boxes), ridges_(ridges) {}

    // accept calls back the visit for the item's kind, which fills made_. An item that reaches
    // none of the four leaves it null and gets plain ShopItemControls. Clearing made_ first keeps
    // an earlier result out.
    std::unique_ptr<ShopItemControls> make(ShopItem& item) {
        made_ = nullptr;
        item.accept(*this);
        return made_ ? std::move(made_) : std::make_unique<ShopItemControls>(item);
    }
    void visit(WellShopItem& item) override { made_ = keep(well_, item); }
    void visit(WaterStorageShopItem& item) override { made_ = keep(barrels_, item); }
    void visit(ProductStorageShopItem& item) override { made_ = keep(boxes_, item); }
    void visit(RidgesShopItem& item) override { made_ = keep(ridges_, item); }

private:
    template <typename Controls, typename Item>
    static std::unique_ptr<Controls> keep(Controls*& first, Item& item) {
        auto made = std::make_unique<Controls>(item);
        // Just a pointer to look at: ownership goes to the caller with made. A second item of the
        // same kind leaves the first one's pointer in place.
        if (!first)
            first = made.get();
        return made;
    }

    WellShopItemControls*& well_;
    WaterStorageShopItemControls*& barrels_;
    ProductStorageShopItemControls*& boxes_;
    RidgesShopItemControls*& ridges_;
    std::unique_ptr<ShopItemControls> made_;
};

} // namespace

// farm_ is a bare pointer taken from the game, so the farm has to outlive the shop. It is null
// without a game or a current farm, and the shop then builds no items.
ShopControl::ShopControl(wendle::Control* parent, Game* game)
    : ShopPanel(parent, std::string()), farm_(game ? game->current_farm().get() : nullptr),
      game_(game) {
    weather_ = std::make_unique<WhetherTimeControl>(this, "root/game_screen/whether_time_ctrl");
    {
        ProfileScope scope("ItemStatControl");
        stats_ = std::make_shared<ItemStatControl>(this, game_);
    }
    weather_->set_compact(true);
    set_dimensions({800, 600});
    if (parent) {
        // Centres the fixed 800x600 area: in a 1024x768 parent it starts at (112, 84).
        const math::Dimensions2<int> p = parent->dimensions();
        set_position({(p.width - 800) / 2, (p.height - 600) / 2});
    }
    blink_holder_ = std::make_unique<wendle::WendlePropertyHolder>(
        wendle::kLangPropertyManagerId, "root/tutorial/first_vegetation");
    // Needs weather_, which it updates when there is a farm, so it comes after the parts above are
    // made.
    on_activated();
    // Set after on_activated: while the items are built there the mark may still be missing, so
    // this shop can show the seed tip. Later rebuilds find the mark and leave the tip out.
    if (farm_ && game_->day() > 0)
        game_->set_mark("first_vegetation");
}

// Balloons, frame and item controls were attached to the shop, and effects were given a pointer to
// it, so they are released here, while the shop is still whole.
ShopControl::~ShopControl() {
    first_veg_balloon_.reset();
    sell_balloon_.reset();
    water_balloon_.reset();
    if (frame_)
        frame_->remove_from_parent();
    frame_.reset();
    panel_.reset();
    clear_items();
    effects_.clear();
    stats_.reset();
    weather_.reset();
}

// The shop keeps ownership and the given control gets a bare pointer. The control must not be
// null.
void ShopControl::attach_stats_panel(wendle::Control* control) {
    control->add_control(stats_.get());
}

bool ShopControl::menu_requested() const {
    return stats_ && stats_->menu_requested();
}

void ShopControl::clear_menu_request() {
    if (stats_)
        stats_->clear_menu_request();
}

bool ShopControl::has_first_vegetation() const {
    return farm_ && game_->has_mark("first_vegetation");
}

// Lasts only while something else holds the tip back: update makes it again when there are ridges
// with a seed button, the "first_vegetation" mark is missing and no seed balloon is open.
void ShopControl::remove_first_vegetation_balloon() {
    first_veg_balloon_.reset();
}

// Closing detaches the frame but keeps frame_ and panel_, so the frame's parent, not the pointers,
// tells whether a panel is open.
wendle::Control* ShopControl::open_panel() const {
    return frame_ && frame_->parent() ? panel_.get() : nullptr;
}

bool ShopControl::has_open_box() const {
    return open_panel() || (ridges_ && ridges_->is_seed_balloon_open());
}

void ShopControl::set_cursor(CursorKind kind) {
    if (AppServices* app = app_services())
        app->set_cursor(kind);
}

// Items.

void ShopControl::on_activated() {
    wendle::Control::on_activated();
    // A shop without a farm offers nothing.
    if (!farm_)
        return;
    // The badge shows the day the shop leads to: the shop built under a
    // running day shows again once that day ended and chose the next one's.
    weather_->set_weather_kind(farm_->weather_kind());
    if (game_->money() == last_money_ || game_->money_earned() == last_money_earned_)
        return;
    ProfileScope scope("ShopControl::on_activated");
    last_money_ = game_->money();
    last_money_earned_ = game_->money_earned();
    build_items();
}

// The bare pointers go first because they point into the two lists cleared below. Controls go
// before items, since they were made on a reference to their item.
void ShopControl::clear_items() {
    hovered_ = nullptr;
    well_ = nullptr;
    barrels_ = nullptr;
    boxes_ = nullptr;
    ridges_ = nullptr;
    // An item may outlive the panel (a caller holding it): it tells no
    // controls that are gone.
    for (const auto& item : items_)
        item->set_purchase_listener(nullptr);
    controls_.clear();
    items_.clear();
}

void ShopControl::build_items() {
    Game* game = game_;
    clear_items();
    // A missing document, node or "items" attribute leaves names empty, and the shop then shows no
    // items.
    const std::shared_ptr<wendle::xml::PugiXmlNodeReader> document =
        location_data(farm_->location_name());
    const pugi::xml_node buy = document ? document->find_node("farm/shop/buy") : pugi::xml_node();
    const pugi::xml_attribute list = buy.attribute("items");
    std::vector<std::string> names;
    if (buy && list)
        split_semicolon_list(names, list.value());
    ControlsMaker maker(well_, barrels_, boxes_, ridges_);
    for (const std::string& name : names) {
        std::shared_ptr<ShopItem> item = create_shop_item(game, name);
        // Skipped before either list grows, which keeps the indices equal: of "a;b;c" with b not
        // available, a is 0 and c is 1 in both lists.
        if (!item || !item->is_available(game))
            continue;
        items_.push_back(item);
        controls_.push_back(maker.make(*item));
        ShopItemControls* controls = controls_.back().get();
        // The bare pointer stays good when controls_ grows, since the vector moves the unique_ptrs
        // and not the controls. clear_items removes the listener before the controls go.
        item->set_purchase_listener([controls] { controls->after_purchase(); });
        controls->attach(this);
    }
    // Comes after the loop because the balloons depend on ridges_ and barrels_, which the loop
    // fills.
    show_first_vegetation_balloon();
    show_sell_products_balloon();
    show_buy_water_balloon();
}

// Where controls overlap, the one listed first in the data wins.
ShopItem* ShopControl::item_at(const math::Point2<int>& point) const {
    for (const auto& controls : controls_)
        if (controls->hit_test(point))
            return &controls->item();
    return nullptr;
}

ShopItemControls* ShopControl::controls_of(const ShopItem* item) const {
    for (const auto& controls : controls_)
        if (&controls->item() == item)
            return controls.get();
    return nullptr;
}

// Updates.

void ShopControl::update(float step) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Taken before the test and placed second in the ||, so both the item and its controls are
        // updated whatever either answers.
        const bool item_changed = items_[i]->update(step);
        if (controls_[i]->update(step) || item_changed)
            mark_dirty();
    }
    update_controllers(effects_, step);
    // Brings the seed tip back once the seed balloon is closed; the function itself decides
    // whether the tip is still due.
    if (ridges_ && !first_veg_balloon_ && !ridges_->is_seed_balloon_open())
        show_first_vegetation_balloon();
    place_balloons();
    // With a count of 5 the balloon starts hidden, toggles on five expiries and ends visible; the
    // sixth finds the count at 0 and does not restart the timer. An odd count is what makes it end
    // visible.
    if (blink_timer_ > 0.0f && first_veg_balloon_) {
        blink_timer_ -= step;
        if (blink_timer_ <= 0.0f) {
            if (blink_count_ > 0) {
                blink_timer_ = blink_period_;
                first_veg_balloon_->set_visible(!first_veg_balloon_->is_visible());
            }
            --blink_count_;
        }
    }
    // A screen over the shop or an open panel hides the seed tip (not while
    // it blinks) until the shop is on top again: one box at a time.
    const bool held = balloons_held_ || has_open_box();
    // Acts on a change of held, not in each step, and waits for the blinking to end so that the
    // two do not fight over visibility.
    if (first_veg_balloon_ && blink_timer_ <= 0.0f && held != veg_balloon_held_) {
        veg_balloon_held_ = held;
        first_veg_balloon_->set_visible(!veg_balloon_held_);
        mark_dirty();
    }
    // One tip at a time: a tutorial over the shop, the seed tip, then
    // selling, then buying water.
    bool earlier = held || first_veg_balloon_ != nullptr;
    // earlier means something ranks before this tip. A tip whose visibility equals it is in the
    // wrong state and is flipped. The first tip found sets it, so a water tip stays hidden as long
    // as a sell tip exists.
    for (wendle::Tooltip* tip : {sell_balloon_.get(), water_balloon_.get()}) {
        if (!tip)
            continue;
        if (tip->is_visible() == earlier) {
            tip->set_visible(!earlier);
            mark_dirty();
        }
        earlier = true;
    }
    // Keeps the open panel above controls added later.
    if (frame_ && frame_->parent()) {
        // Taking the frame out and adding it again moves it behind the other children in the list.
        frame_->remove_from_parent();
        add_control(frame_.get());
    }
}

// Input.

wendle::AcceptResult ShopControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) ||
           dynamic_cast<const wendle::SelectPressEvent*>(&event);
}

wendle::ProcessResult ShopControl::process_event(const wendle::events::Event& event) {
    if (event.handled())
        return false;
    if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event)) {
        const math::Point2<int> point = move->position();
        ShopItem* under = item_at(point);
        // The old item is left before the new one is entered, so moving straight from one item to
        // its neighbour calls mouse_leave and then mouse_enter.
        if (under != hovered_ && hovered_) {
            set_cursor(CursorKind::normal);
            hovered_->mouse_leave();
            hovered_ = nullptr;
            mark_dirty();
        }
        if (under && under != hovered_) {
            under->mouse_enter();
            hovered_ = under;
            mark_dirty();
        }
        if (hovered_) {
            hovered_->on_mouse_move(point);
            // controls_of cannot be null here: hovered_ came from item_at, and clear_items resets
            // it together with the controls.
            if (controls_of(hovered_)->hit_test(point))
                set_cursor(hovered_->cursor_kind());
        }
    } else if (const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        set_cursor(CursorKind::normal);
        // An empty may_open_ allows opening; one that answers false stops the press here.
        if (may_open_ && !may_open_())
            return false;
        if (ShopItem* item = item_at(press->position()))
            open_item_panel(item, press->position());
    }
    return false;
}

void ShopControl::on_draw(Velk::Graphics& g) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i]->draw(&g);
        controls_[i]->draw(&g);
    }
    // Drawn last, so growing and shrinking panel pictures lie over the items.
    draw_controllers(effects_, &g);
}

// Panels.

void ShopControl::open_panel(std::shared_ptr<wendle::Control> content,
                             const math::Point2<int>& point) {
    // The caller has just made a new frame_. Content goes in before the size is read, because the
    // frame is centred by that size: 400x300 in 800x600 lands at (200, 150).
    panel_ = std::move(content);
    frame_->set_content(panel_);
    const math::Dimensions2<int> size = frame_->dimensions();
    frame_->set_position({(dimensions().width - size.width) / 2,
                          (dimensions().height - size.height) / 2});
    add_control(frame_.get());
    panel_point_ = point;
    // The picture is taken while the frame is still visible. The frame is then hidden, and the
    // effect shows the picture growing until its final callback reveals the real frame.
    std::shared_ptr<Velk::MemoryImage> picture = control_picture(*frame_);
    frame_->set_visible(false);
    wendle::Tooltip* frame = frame_.get();
    effects_.push_back(std::make_shared<ComeUpControlFromPointController>(
        std::move(picture), point, frame_->position(), size, kGrowTime,
        [this, frame] {
            // Another panel may have replaced the frame before the effect ends. The old pointer is
            // compared first and used only if it is still the current frame.
            if (frame_.get() == frame)
                frame->set_visible(true);
        },
        this, false));
}

void ShopControl::open_item_panel(ShopItem* item, const math::Point2<int>& point) {
    ShopItemControls* controls = controls_of(item);
    // The order matters: controls see the click even when the item is owned, and if on_click
    // answers true no panel opens.
    if (!farm_ || !item || (controls && controls->on_click(this)) || item->is_owned())
        return;
    if (frame_)
        frame_->remove_from_parent();
    panel_.reset();
    frame_ = std::make_unique<wendle::Tooltip>(kFrame);
    if (std::shared_ptr<ShopItemOnClickControl> own =
            controls ? controls->create_panel() : nullptr) {
        // Opening the water panel settles its tip: it is marked as shown and its balloon removed.
        if (dynamic_cast<BuyWaterControl*>(own.get())) {
            game_->mark_tip_shown("buy_water");
            water_balloon_.reset();
        }
        own->set_on_close([this] { close_panel(); });
        open_panel(std::move(own), point);
        return;
    }
    // Without a picture there is no general purchase panel. The new frame has no parent yet, so
    // open_panel() still answers null.
    if (!item->icon())
        return;
    TextParameters parameters;
    parameters[L"%price%"] = format_number(item->price(), "root/delimiter/@text");
    const std::wstring price =
        wendle::skin()->text_with_parameters("root/shop_screen_farm/buy_item_price/@text", parameters);
    auto panel =
        std::make_shared<BuyShopItemControl>(item->icon(), item->name(), price, item->description());
    // Money equal to the price is enough: at a price of 100, 100 buys and 99 leaves the panel
    // without a buy action.
    if (item->price() <= game_->money())
        panel->set_on_buy([this, item] { buy_and_close_panel(item); });
    panel->set_on_cancel([this] { close_panel(); });
    open_panel(std::move(panel), point);
}

math::Point2<int> ShopControl::cursor() const {
    wendle::ScreenSystem* screens = screens_of(game_);
    return screens ? screens->input().position() : math::Point2<int>{0, 0};
}

void ShopControl::show_popup(const std::shared_ptr<wendle::Control>& popup) {
    if (wendle::ScreenSystem* screens = screens_of(game_))
        screens->show_tooltip(popup);
}

void ShopControl::close_popup() {
    if (wendle::ScreenSystem* screens = screens_of(game_))
        screens->close_tooltip();
}

bool ShopControl::is_popup_shown(const wendle::Control& popup) const {
    wendle::ScreenSystem* screens = screens_of(game_);
    Velk::WidgetManager* wm = screens ? screens->widget_manager() : nullptr;
    // The popup is tested for null first, so a control without a widget does not match when no
    // popup is up.
    return wm && wm->popupWidget && wm->popupWidget == popup.widget();
}

// Opens the water panel without a press on an item, so it grows from the cursor's position. A shop
// without barrels ignores the call.
void ShopControl::open_buy_water() {
    const math::Point2<int> start = cursor();
    WaterStorageShopItemControls* water = barrels_;
    if (!water)
        return;
    if (frame_)
        frame_->remove_from_parent();
    panel_.reset();
    frame_ = std::make_unique<wendle::Tooltip>(kFrame);
    auto panel = std::make_shared<BuyWaterControl>(game_, [water] { water->refresh_fill(); });
    game_->mark_tip_shown("buy_water");
    water_balloon_.reset();
    panel->set_on_close([this] { close_panel(); });
    open_panel(std::move(panel), start);
}

// A frame that is not attached is left alone, so closing twice does nothing more. The frame is
// only detached: its content, whose button may be calling right now, lives on until another panel
// opens.
void ShopControl::shrink_panel() {
    if (!frame_ || !frame_->parent())
        return;
    effects_.push_back(std::make_shared<ComeUpControlFromPointController>(
        control_picture(*frame_), panel_point_, frame_->position(), frame_->dimensions(), kGrowTime,
        nullptr, this, true));
    frame_->remove_from_parent();
}

void ShopControl::close_panel() {
    shrink_panel();
}

// The panel closes whatever comes of the purchase; a null item just closes it.
void ShopControl::buy_and_close_panel(ShopItem* item) {
    if (item)
        item->buy();
    shrink_panel();
}

// Balloons.

void ShopControl::add_drawn_objects(std::vector<BalloonObstacle>& out) const {
    // Items give their boxes relative to the shop, and the obstacles need the shop's absolute
    // position added.
    const math::Point2<int> origin = absolute_position();
    std::vector<ShopItem::Box> boxes;
    for (const auto& item : items_)
        item->add_drawn_boxes(boxes);
    for (const ShopItem::Box& b : boxes)
        out.push_back({{{origin.x + b.position.x, origin.y + b.position.y}, b.size}});
}

namespace {

BalloonTarget box_of(const wendle::Control& c) { return {c.absolute_position(), c.dimensions()}; }

// Looks one level up as well, since a button keeps its own visible flag when its group is hidden.
bool shown(const wendle::Control& button) {
    return button.is_visible() && button.parent() && button.parent()->is_visible();
}

} // namespace

// Answers nothing for an unknown id, a kind the shop lacks or a button not shown; the well alone
// has a fallback.
std::optional<BalloonTarget> ShopControl::tip_target(const std::string& id) const {
    const wendle::Control* button = nullptr;
    if (id == "box" && boxes_) {
        button = boxes_->buy_group().button.get();
    } else if (id == "barrel" && barrels_) {
        button = barrels_->buy_group().button.get();
    } else if (id == "well" && well_) {
        button = well_->group().button.get();
        // A well that stands already (or is offered with no button up): the
        // tip speaks of the well itself.
        std::vector<ShopItem::Box> drawn;
        well_->item().add_drawn_boxes(drawn);
        if (!drawn.empty() && (!button || !shown(*button))) {
            const math::Point2<int> origin = absolute_position();
            return BalloonTarget{{origin.x + drawn.front().position.x, origin.y + drawn.front().position.y},
                                 drawn.front().size};
        }
    } else if (id == "new_ridge" && ridges_) {
        button = ridges_->buy_ridge_group().button.get();
    }
    if (!button || !shown(*button))
        return std::nullopt;
    return box_of(*button);
}

void ShopControl::place_balloons() {
    if (!has_balloon())
        return;
    // Obstacles are gathered from the topmost control down, so things drawn outside the shop count
    // too.
    wendle::Control* root = this;
    while (root->parent())
        root = root->parent();
    std::vector<BalloonObstacle> objects = objects_drawn_under(*root);
    // Runs in each update, so the balloons move only when the drawn objects changed or
    // make_balloon cleared the flag for a new one.
    if (balloons_placed_ && same_objects(objects, balloons_placed_among_))
        return;
    balloons_placed_ = true;
    balloons_placed_among_ = std::move(objects);
    const auto place = [this](wendle::Tooltip* balloon, const wendle::Control* target,
                              const std::string& tip) {
        if (!balloon || !target)
            return;
        const BalloonTarget box = box_of(*target);
        wendle::WendlePropertyHolder node(wendle::kLangPropertyManagerId, "root/tutorial/" + tip);
        math::Point2<int> point = node.get_position("baloon_pos", {0, 0});
        // (0, 0) counts as no position set and falls back to the middle of the button's top edge:
        // a 60x20 button at (100, 200) gives (130, 200).
        if (point.x == 0 && point.y == 0)
            point = {box.position.x + box.dimensions.width / 2, box.position.y};
        place_balloon_clear_of(*balloon, point, 20, box, balloons_placed_among_);
    };
    const auto second_button = [](const StorageShopItemControls* storage) -> const wendle::Control* {
        return storage ? storage->second_group().button.get() : nullptr;
    };
    // A balloon whose button is missing stays where make_balloon put it.
    place(first_veg_balloon_.get(), ridges_ ? ridges_->buy_seed_group().button.get() : nullptr,
          "first_vegetation");
    place(sell_balloon_.get(), second_button(boxes_), "sell_prod");
    place(water_balloon_.get(), second_button(barrels_), "buy_water");
    mark_dirty();
}

// The caller must keep the returned balloon, because the shop's child list gets a bare pointer.
// This first place ignores other objects; clearing balloons_placed_ makes the next place_balloons
// move it clear of them.
std::unique_ptr<wendle::Tooltip> ShopControl::make_balloon(const std::string& text_path,
                                                           const math::Point2<int>& point,
                                                           bool mirror_vertically) {
    wendle::WendlePropertyHolder settings(wendle::kLangPropertyManagerId, "root/tutorial");
    const math::Dimensions2<int> box = settings.get_dimensions("text_dim", {300, 200});
    auto text = std::make_shared<BalloonText>(box);
    text->set_dimensions(box);
    text->set_position({0, 0});
    const std::string font = settings.get_string("text_font", "");
    if (!font.empty())
        text->set_font(wendle::skin()->resource_font(font));
    text->set_color(settings.get_color("text_color", Velk::Color(255, 255, 255, 255)));
    text->set_text(skin_text(text_path));
    text->fit_to_text();
    auto balloon = std::make_unique<wendle::Tooltip>("root/tutorial/baloon");
    if (mirror_vertically)
        balloon->mirror_vertically();
    balloon->set_content(text);
    place_balloon(*balloon, point, 20);
    add_control(balloon.get());
    balloons_placed_ = false;
    return balloon;
}

void ShopControl::show_first_vegetation_balloon() {
    first_veg_balloon_.reset();
    // A new balloon starts visible, so the flag starts false; the next update hides it if a box is
    // open.
    veg_balloon_held_ = false;
    math::Point2<int> point;
    // buy_seed_button_top also fills point, so it is asked last, once ridges_ is known to exist.
    if (!ridges_ || has_first_vegetation() || !ridges_->buy_seed_button_top(point))
        return;
    blink_timer_ = 0;
    first_veg_balloon_ = make_balloon("root/tutorial/@first_vegetation", point, false);
}

// Needs farm_, which build_items has already used by then. No tip appears while the storage has no
// pictures or its first one has a ratio of 0.
void ShopControl::show_sell_products_balloon() {
    sell_balloon_.reset();
    if (!game_->is_tip_new("sell_prod"))
        return;
    ProductStorage& storage = farm_->product_storage();
    if (storage.picture_count() == 0 || storage.picture_ratio(0) <= 0.0f)
        return;
    wendle::WendlePropertyHolder node(wendle::kLangPropertyManagerId, "root/tutorial/sell_prod");
    sell_balloon_ = make_balloon("root/tutorial/@sell_prod", node.get_position("baloon_pos", {0, 0}),
                                 true);
}

void ShopControl::show_buy_water_balloon() {
    water_balloon_.reset();
    // Waits for the "can_buy_water" tip to have been shown, and stops for good once opening the
    // water panel has marked "buy_water".
    if (!game_->tip_was_shown("can_buy_water") || !game_->is_tip_new("buy_water"))
        return;
    // Only beside the Buy water button, which a farm selling no water
    // lacks, and full barrels hide.
    if (!barrels_ || !barrels_->item().buy_water_shown())
        return;
    wendle::WendlePropertyHolder node(wendle::kLangPropertyManagerId, "root/tutorial/buy_water");
    water_balloon_ =
        make_balloon("root/tutorial/@buy_water", node.get_position("baloon_pos", {0, 0}), false);
}

void ShopControl::blink_first_vegetation_balloon() {
    if (has_first_vegetation() || !first_veg_balloon_)
        return;
    // Starts hidden, so the first toggle in update shows the balloon. The timer is set last, from
    // the period just read; until it is above 0, update does not blink.
    first_veg_balloon_->set_visible(false);
    blink_period_ = blink_holder_->get_float("blink_time", 0.1f,
                                             properties::make_value_updater(&blink_period_));
    blink_count_ = blink_holder_->get_int("blink_count", 5,
                                          properties::make_value_updater(&blink_count_));
    blink_timer_ = blink_period_;
}

// StartNewDayControl.

StartNewDayControl::StartNewDayControl(std::function<void()> on_start)
    : on_start_(std::move(on_start)) {
    holder_ = std::make_unique<wendle::PropertyControlHolder>(
        this, "root/shop_screen_farm/start_new_day", wendle::kLangPropertyManagerId);
    holder_->bind_control();
    start_ = std::make_unique<wendle::StringButton>(this, "root/shop_screen_farm/start_new_day/start",
                                                    "root/button_styles/menu_small", nullptr);
    background_ = ResourceManager::instance().get_image("common", "data/buttons/back");
    start_->set_text(skin_text("root/button/start_new_day/@label"));
    // The button gets its own copy of the action, which may be empty.
    start_->set_on_click(on_start_);
}

StartNewDayControl::~StartNewDayControl() = default;

void StartNewDayControl::on_draw(Velk::Graphics& g) {
    // Without a picture nothing is drawn here.
    if (background_)
        g.DrawImage(background_, 0, 0);
}

} // namespace tavik::quorvanel
