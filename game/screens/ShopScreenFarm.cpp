/*
 * Runs the farm's shop between two days and, with cheats on, an editor for the farm's obstacles
 * and storage levels. on_calculate drives the shop side at each update: it advances the shop
 * control, opens the menu or a tip, and counts down to the balloon at the start-day button.
 * start_day either ends the screen at once or pushes a yes/no message; the answer is just stored,
 * and on_activated acts on it once the message has gone. Input reaches the editor through
 * InputHandler, which passes presses, drags and keys to on_press, on_drag and on_key. Those change
 * the live farm first and then repeat the change in the location's XML through edit_location.
 */
#include "game/screens/ShopScreenFarm.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "game/common/DataFilePaths.h"
#include "game/common/LocationData.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/controls/AppServices.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/ScreenTexts.h"
#include "game/controls/ShopControl.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/Water.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/session/DayCycle.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/settings/Cheats.h"
#include "game/session/settings/GameSettings.h"
#include "game/session/TutorialManager.h"
#include "paklib/PakInterface.h"
#include "platform/window/keys.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/text/ImageFont.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

namespace {

// Skin path of this screen; the two buttons and the start balloon hang their own paths below it.
constexpr const char* kPath = "root/shop_screen_farm";
// The balloon's tail lies this far from its right edge.
constexpr int kBalloonTail = 20;
// Windows gives letter keys the code of their upper-case character, so these compare directly with
// the key of a KeyPressEvent.
constexpr int kKeyE = 'E';
constexpr int kKeyO = 'O';
constexpr int kKeyW = 'W';

// Writes the form that text_to_point reads back: (12, 30) becomes "12; 30".
std::wstring point_to_text(const math::Point2<int>& p) {
    return std::to_wstring(p.x) + L"; " + std::to_wstring(p.y);
}

// Read as the farm reads its location file ("x y" or "x; y"); an absent or
// unreadable point reads as (0, 0).
math::Point2<int> text_to_point(const char* text) {
    // With the semicolon turned into a space, "12; 30" and "12 30" both parse to 12 and 30.
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), ';', ' ');
    const std::vector<int> numbers = parse_integers(spaced.c_str());
    // Fewer than two numbers make no point; numbers after the second are ignored.
    if (numbers.size() < 2)
        return {0, 0};
    return {numbers[0], numbers[1]};
}

// The XML obstacles are found again by their rectangle, so the caller must pass the position and
// size the file still holds, not the new ones. Nodes with equal rectangles all match.
bool has_rect(const pugi::xml_node& node, const math::Point2<int>& at,
              const math::Dimensions2<int>& size) {
    const math::Point2<int> p = text_to_point(node.attribute("position").value());
    const math::Point2<int> d = text_to_point(node.attribute("dimensions").value());
    return p == at && d.x == size.width && d.y == size.height;
}

void set_point(pugi::xml_node& node, const char* name, const math::Point2<int>& p) {
    const std::wstring text = point_to_text(p);
    // Narrowing character by character loses nothing here: the text holds just digits, minus
    // signs, a semicolon and a space.
    const std::string narrow(text.begin(), text.end());
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(narrow.c_str());
}

// The left and top edges count as inside, the right and bottom ones do not: a width of 10 at x = 0
// covers 0 to 9.
bool inside(const math::Point2<int>& at, const math::Dimensions2<int>& size,
            const math::Point2<int>& p) {
    return p.x >= at.x && p.y >= at.y && p.x < at.x + size.width && p.y < at.y + size.height;
}

} // namespace

// The input handler.

ShopScreenFarm::InputHandler::InputHandler(ShopScreenFarm& screen) : screen_(screen) {}

wendle::AcceptResult ShopScreenFarm::InputHandler::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::events::CursorEvent*>(&event) ||
           dynamic_cast<const wendle::KeyPressEvent*>(&event);
}

wendle::ProcessResult ShopScreenFarm::InputHandler::process_event(const wendle::events::Event& event) {
    if (const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event)) {
        if (cheats_enabled())
            screen_.on_key(key->key(), key->is_key_down(VK_CONTROL));
    } else if (const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        // A press puts the start balloon off by the full delay again, cheats or not: with 3 of 10
        // seconds left, the wait is back to 10.
        screen_.countdown_ = screen_.balloon_delay_;
        left_down_ = true;
        // on_press receives resizing_ by reference and sets it when the press lands on the
        // obstacle's corner; it stays set for the whole drag, until the release clears it.
        if (cheats_enabled())
            screen_.on_press(press->position(), resizing_);
    } else if (dynamic_cast<const wendle::SelectReleaseEvent*>(&event)) {
        left_down_ = false;
        resizing_ = false;
    } else if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event)) {
        // The move since the last event is passed on, not the cursor position, so a drag is
        // applied as a sum of small steps.
        if (cheats_enabled() && screen_.editing_ && left_down_)
            screen_.on_drag(move->delta().dx, move->delta().dy, resizing_);
    }
    return false;
}

// The screen.

ShopScreenFarm::ShopScreenFarm(GameSession& session, DayCycle& story)
    : QvBasicScreen(session.app().screen_system(), kPath), session_(session), story_(story) {
    to_town_ = std::make_unique<wendle::StringButton>(
        nullptr, std::string(kPath) + "/to_town", "root/button_styles/normal", nullptr);
    start_day_ = std::make_unique<wendle::StringButton>(
        nullptr, std::string(kPath) + "/start_day", "root/button_styles/normal", nullptr);
    // A step of 0 ms would freeze the panel growth, which blocks the input
    // while it runs: at least 1 ms.
    step_ = static_cast<float>(static_cast<double>(std::max<int64_t>(session.app().update_step(), 1)) /
                               1000.0);
    input_handler_ = std::make_shared<InputHandler>(*this);
    Game* game = session_.game();
    // The location is read once, here, and later names the backdrop, the background and the XML
    // file. Without a game it stays empty.
    location_ = game ? game->current_location() : std::string();
    {
        ProfileScope scope("ShopControl");
        shop_ = std::make_shared<ShopControl>(control(), game);
    }
    // A press that passes a tip (during its first moments) opens no panel
    // under it; a press into the tip's hole closes the tip and may.
    shop_->set_panel_gate([this] {
        if (is_top())
            return true;
        const screens::ScreenSystem* system = screens::Screen::screen_system();
        const auto* tip = system ? dynamic_cast<const TutorialScreen*>(system->top().get()) : nullptr;
        // With any other screen on top, such as the warning message or the game menu, the cast
        // gives null and the gate stays shut.
        return tip && tip->close_requested();
    });
    control()->add_control(input_handler_.get());
    to_town_->set_on_click([this] { to_town(); });
    to_town_->set_text(skin_text("root/button/to_town_from_shop/@label"));
    control()->add_control(to_town_.get());
    start_day_->set_on_click([this] { this->start_day(); });
    start_day_->set_text(skin_text("root/button/start_new_day/@label"));
    control()->add_control(start_day_.get());
    shop_->attach_stats_panel(control());
}

ShopScreenFarm::~ShopScreenFarm() {
    // The balloon was added to this screen's control, so it goes while that control still exists.
    drop_balloon();
    // The handler keeps a plain reference to this screen, so it must leave the control tree before
    // the screen's members are destroyed.
    input_handler_->remove_from_parent();
}

// Looked up anew at each call and null without a game or a current farm, so callers must test the
// result.
Farm* ShopScreenFarm::farm() const {
    Game* game = session_.game();
    return game ? game->current_farm().get() : nullptr;
}

void ShopScreenFarm::begin_day() {
    // story_ is read through this object after the pop, so the screen has to stay alive until this
    // method returns.
    pop_top();
    story_.day_asked_for();
}

void ShopScreenFarm::to_town() {
    // Set before the pop, so code that runs during the pop can already see it. begin_day leaves it
    // false, which tells the two ways out apart.
    returned_to_town_ = true;
    pop_top();
}

void ShopScreenFarm::on_escape() {
    to_town();
}

void ShopScreenFarm::load_background(Velk::Graphics&) {
    show_backdrop_scene("root/farms/" + location_, session_.game());
    load_background_once("data/game/farms/" + location_, background_);
}

void ShopScreenFarm::on_hide() {
    QvBasicScreen::on_hide();
    // Gives up what load_background put into background_; the screen keeps no picture while
    // hidden.
    drop_background(background_);
}

// Also runs when a menu or message pushed from here has closed, and so is the place where their
// outcome is acted on.
void ShopScreenFarm::on_activated() {
    ProfileScope scope("ShopScreenFarm::on_activated");
    QvBasicScreen::on_activated();
    menu_.reset();
    // Tested before the message's answer, so an exit request wins over a pending yes.
    if (session_.exit_requested()) {
        close();
        return;
    }
    if (message_) {
        message_.reset();
        // The answer is cleared before begin_day so it cannot start a second day. After a no, the
        // code falls through and the shop is refreshed as on a plain return.
        if (answer_yes_) {
            answer_yes_ = false;
            begin_day();
            return;
        }
    }
    // The shop's own activation is put off to on_calculate, which runs it once this screen is on
    // top and no menu was asked for.
    refresh_pending_ = true;
    set_farm_shop_shown(true);
}

void ShopScreenFarm::on_deactivated() {
    QvBasicScreen::on_deactivated();
    set_farm_shop_shown(false);
    // The balloon is not kept for the return. countdown_ was refilled when it appeared, so the
    // whole delay passes again before the next one.
    drop_balloon();
}

void ShopScreenFarm::drop_balloon() {
    // The holder was built on a raw pointer to the balloon, so it goes first; the text, whose raw
    // pointer the colour updater captured, goes last.
    balloon_holder_.reset();
    balloon_.reset();
    balloon_text_.reset();
}

void ShopScreenFarm::on_calculate() {
    QvBasicScreen::on_calculate();
    // While another screen lies on top, the shop's own balloons are held back.
    shop_->hold_balloons(!is_top());
    // One box at a time: the start tip waits while a panel is open.
    if (const bool show = is_top() && !shop_->has_open_box(); balloon_ && balloon_->is_visible() != show) {
        balloon_->set_visible(show);
        control()->mark_dirty();
    }
    // Runs even under another screen, and before the menu request is read, so a request raised in
    // this update is served at once.
    shop_->update(step_);
    if (is_top()) {
        if (shop_->menu_requested()) {
            // Cleared before the push; otherwise the menu would open again as soon as the player
            // came back.
            shop_->clear_menu_request();
            menu_ = std::make_shared<GameMenuScreen>(session_);
            push_screen(menu_);
            // Leaving here keeps refresh_pending_ set, so a refresh still due is done after the
            // menu closes.
            return;
        }
        // A tip waits while a panel is up: one box at a time.
        if (Game* game = session_.game(); game && !shop_->has_open_box())
            game->tutorials().show_next(session_, "shop_" + game->current_location());
        if (refresh_pending_) {
            refresh_pending_ = false;
            shop_->on_activated();
        }
        // Called at each update because beds and prices may have changed; it returns early when
        // the drawn objects are the same as before.
        place_start_day_balloon();
        // The start tip waits for the shop's own tips: one tip at a time.
        if (!balloon_ && shop_->has_first_vegetation() && !shop_->has_balloon() && !shop_->has_open_box()) {
            // Time counts down just while all the conditions above hold, and pauses otherwise
            // without being refilled. At a step of 0.02, the 10 seconds take about 500 updates.
            countdown_ -= step_;
            if (countdown_ <= 0.0f) {
                countdown_ = balloon_delay_;
                show_start_day_balloon();
            }
        }
    }
    // Repeated at each update, since a control under the cursor may have set another shape in the
    // meantime.
    if (editing_) {
        if (AppServices* app = app_services(); app && app->cursor_kind() != CursorKind::normal)
            app->set_cursor(CursorKind::normal);
    }
}

void ShopScreenFarm::show_start_day_balloon() {
    balloon_ = std::make_unique<wendle::Tooltip>("root/tutorial/baloon");
    balloon_holder_ = std::make_unique<wendle::PropertyControlHolder>(
        balloon_.get(), std::string(kPath) + "/show_start_tt", wendle::kLangPropertyManagerId);
    auto text = std::make_shared<BalloonText>(math::Dimensions2<int>{0, 0});
    // A raw pointer for the colour updater below; balloon_text_ keeps the text alive for as long
    // as the holder exists.
    wendle::StaticText* t = text.get();
    text->set_text(skin_text("root/tutorial/@start_day_baloon"));
    const std::string font = balloon_holder_->get_string("font", "");
    // With no font named in the skin data, the text keeps the font it was created with.
    if (!font.empty())
        text->set_font(ResourceManager::instance().get_font("common", font));
    text->set_color(balloon_holder_->get_color(
        "color", Velk::Color(0, 0, 0, 255),
        properties::make_property_value_updater<Velk::Color>([t](Velk::Color c) { t->set_color(c); })));
    // The full screen width is given first so that fit_to_text measures the text unbroken; the
    // size it finds then becomes the wrap box.
    text->set_dimensions({wendle::screen_size().width, 0});
    text->fit_to_text();
    // One line, as the data gives it; narrower, it takes more.
    text->set_wrap_box(text->dimensions());
    balloon_->mirror_vertically();
    balloon_->set_content(text);
    balloon_text_ = text;
    balloon_holder_->set_dimensions(balloon_->dimensions());
    balloon_holder_->bind_control();
    control()->add_control(balloon_.get());
    // An empty list means "not placed yet", so the call below cannot take its early return.
    balloon_among_.clear();
    place_start_day_balloon();
}

std::optional<BalloonTarget> ShopScreenFarm::tip_target(const std::string& id) const {
    // Answered here because the start button belongs to the screen, not to the shop control.
    if (id == "start_day")
        return BalloonTarget{start_day_->absolute_position(), start_day_->dimensions()};
    return shop_->tip_target(id);
}

void ShopScreenFarm::place_start_day_balloon() {
    if (!balloon_)
        return;
    std::vector<BalloonObstacle> objects = objects_drawn_under(*control());
    if (!balloon_among_.empty() && same_objects(objects, balloon_among_))
        return;
    balloon_among_ = std::move(objects);
    // Above the button it names, its tail on the button's top, off the beds
    // and prices the shop shows now.
    const math::Point2<int> at = start_day_->absolute_position();
    const math::Dimensions2<int> size = start_day_->dimensions();
    // The tail aims at the middle of the button's top edge: a button at (100, 700) that is 80 wide
    // gives (140, 700).
    place_balloon_clear_of(*balloon_, {at.x + size.width / 2, at.y}, kBalloonTail,
                           BalloonTarget{at, size}, balloon_among_);
    control()->mark_dirty();
}

// Starting the day.

bool ShopScreenFarm::is_water_low() const {
    Farm* f = farm();
    if (!f)
        return false;
    GameRoles* game = f->game();
    // A default Water serves as a key: it picks the inventory manager and then the items to count.
    const Water like;
    const int water = game->inventory.inventory_manager(like).count_of(like);
    int planted = 0;
    for (const auto& ridge : f->ridges())
        planted += ridge->vegetation() ? 1 : 0;
    // Low means fewer units than planted ridges, on a farm without a well where water can be
    // bought and still fits. With 5 planted, 3 units and a capacity of 10 it is low; with a
    // capacity of 3 it is not, as nothing more could be stored.
    return f->can_buy_water() && !f->well() && water < planted &&
           water < f->water_capacity();
}

namespace {

int product_count(GameRoles* game) {
    // The empty Product just selects the manager. A missing group counts as no products.
    InventoryGroup* group = game->inventory.inventory_manager(Product()).find_group("product");
    return group ? group->count() : 0;
}

} // namespace

bool ShopScreenFarm::is_storage_full() const {
    Farm* f = farm();
    if (!f)
        return false;
    const int products = product_count(f->game());
    // At least one product is required, so an empty storage with a capacity of 0 does not count as
    // full.
    return products >= 1 && products == f->product_capacity();
}

bool ShopScreenFarm::is_storage_nearly_full() const {
    Farm* f = farm();
    if (!f)
        return false;
    const int products = product_count(f->game());
    int planted = 0;
    for (const auto& ridge : f->ridges())
        planted += ridge->vegetation() ? 1 : 0;
    // Two free places are wanted for each planted ridge: with a capacity of 20, 15 products and 3
    // ridges, 5 < 6 gives a warning. With nothing planted, a storage at exactly its capacity gives
    // 0 < 0, which is why is_storage_full is asked separately.
    return products >= 1 && f->product_capacity() - products < 2 * planted;
}

void ShopScreenFarm::start_day() {
    shop_->blink_first_vegetation_balloon();
    // Until the shop reports a first vegetation, the button has no effect beyond the blink call
    // above.
    if (!shop_->has_first_vegetation())
        return;
    drop_balloon();
    const bool water_low = is_water_low();
    const bool nearly_full = is_storage_nearly_full();
    const bool full = is_storage_full();
    // With game warnings off, the day starts whatever the three checks found.
    if (!game_warnings_enabled() || (!water_low && !nearly_full && !full)) {
        begin_day();
        return;
    }
    // One question at most is asked per press. Low water comes first, and a yes to it starts the
    // day without asking about the storage.
    if (water_low) {
        message_ = std::make_shared<MessageScreen>(
            session_.app(), MessageScreen::ButtonSet::yes_no, skin_text("root/farm_warning/@low_water"),
            [this](MessageScreen::ButtonType answer) { on_water_warning_answer(answer); });
        // The no button is renamed because it does more than cancel: on_water_warning_answer opens
        // the water purchase.
        message_->set_button_text(MessageScreen::ButtonType::no, skin_text("root/buy_water/@title"));
    } else {
        // A full storage asks about the full storage even with nothing
        // planted.
        const char* text = full ? "root/farm_warning/@full_storage"
                                : "root/farm_warning/@low_storage_capacity";
        message_ = std::make_shared<MessageScreen>(
            session_.app(), MessageScreen::ButtonSet::yes_no, skin_text(text),
            [this](MessageScreen::ButtonType answer) { on_storage_warning_answer(answer); });
    }
    // message_ stays set while the message is up; on_activated takes it as the sign that an answer
    // may be waiting.
    push_screen(message_);
}

void ShopScreenFarm::on_water_warning_answer(MessageScreen::ButtonType answer) {
    // The day is not begun here, while the message is still being answered; on_activated does that
    // when this screen is active again.
    answer_yes_ = answer == MessageScreen::ButtonType::yes;
    if (answer == MessageScreen::ButtonType::no)
        shop_->open_buy_water();
}

void ShopScreenFarm::on_storage_warning_answer(MessageScreen::ButtonType answer) {
    // A no needs nothing more: the player is back in the shop and can make room.
    answer_yes_ = answer == MessageScreen::ButtonType::yes;
}

// The editing mode.

void ShopScreenFarm::set_panels_visible(bool visible) {
    // These four are switched together, so draw can ask the shop control alone whether the panels
    // are hidden.
    shop_->set_visible(visible);
    shop_->stats_panel().set_visible(visible);
    to_town_->set_visible(visible);
    start_day_->set_visible(visible);
}

void ShopScreenFarm::on_key(int key, bool ctrl) {
    if (key == kKeyE && ctrl) {
        // Entering the mode turns both overlays on; leaving it turns them off and drops the
        // selected obstacle.
        editing_ = !editing_;
        if (editing_) {
            show_obstacles_ = true;
            show_grid_ = true;
        } else {
            selected_.reset();
            show_obstacles_ = false;
            show_grid_ = false;
        }
    } else if (key == kKeyO) {
        // The selection is dropped with either switch, so no hidden obstacle can be dragged or
        // deleted.
        show_obstacles_ = !show_obstacles_;
        selected_.reset();
    } else if (key == kKeyW) {
        show_grid_ = !show_grid_;
    } else if (key == VK_INSERT && editing_ && show_obstacles_) {
        insert_obstacle();
    } else if (key == VK_DELETE && selected_ && editing_ && show_obstacles_) {
        delete_obstacle();
    }
}

void ShopScreenFarm::on_press(const math::Point2<int>& point, bool& resizing) {
    // All three selections are cleared first, so at most one is set afterwards, and a press on
    // empty ground selects nothing.
    selected_.reset();
    selected_water_level_ = -1;
    selected_product_level_ = -1;
    Farm* f = farm();
    if (!f)
        return;
    if (editing_ && show_obstacles_) {
        // Where obstacles overlap, the first in the farm's list is taken. A hit also ends the
        // search, so the storage levels beneath it are not tried.
        for (const auto& obstacle : f->obstacles()) {
            if (!inside(obstacle->position(), obstacle->size(), point))
                continue;
            selected_ = obstacle;
            // An obstacle at (100, 50) of 60 x 40 has its resize corner at (150, 80), covering x
            // 150 to 159 and y 80 to 89.
            const math::Point2<int> corner{obstacle->position().x + obstacle->size().width - 10,
                                           obstacle->position().y + obstacle->size().height - 10};
            if (inside(corner, {10, 10}, point))
                resizing = true;
            return;
        }
    }
    // Only the defined levels are tried.
    const auto level_at = [&point](LevelStorage& storage) {
        // Limits the search to indices that exist: a last level of 5 with 4 levels defined ends at
        // 3.
        const int last = std::min(storage.last_level(), storage.level_count() - 1);
        for (int i = 0; i <= last; ++i)
            if (inside(storage.level_position(i), storage.picture_size(), point))
                return i;
        return -1;
    };
    selected_water_level_ = level_at(f->water_storage());
    if (selected_water_level_ >= 0)
        return;
    selected_product_level_ = level_at(f->product_storage());
}

// The edit callback must return true if it changed the node; on false the file is not written.
// Callers have already changed the live farm, so each early return here leaves the edit in memory
// alone.
void ShopScreenFarm::edit_location(const std::function<bool(pugi::xml_node& farm)>& edit) {
    const std::string path = location_file_path(location_);
    if (paklib::PakInterface* paks = paklib::get_pak_interface(); paks && paks->IsInPak(path)) {
        // A drag calls this for every move of the cursor, so the message is logged once per
        // screen.
        if (!pak_logged_)
            log_text_entry(warning_log, "The packed location file cannot be edited: ") << path
                                                                                       << std::endl;
        pak_logged_ = true;
        return;
    }
    wendle::xml::PugiXmlNodeReader reader;
    bool loaded = false;
    // A loader exception is logged and then treated like a plain failure: loaded stays false.
    try {
        loaded = reader.load(path);
    } catch (const std::exception& e) {
        log_text_entry(warning_log, e.what()) << std::endl;
    }
    if (!loaded) {
        log_text_entry(warning_log, "The location file was not loaded; the edit stays in memory: ")
            << path << std::endl;
        return;
    }
    pugi::xml_node farm_node = reader.root().child("farm");
    if (!farm_node || !edit(farm_node))
        return;
    if (!reader.save(path))
        log_text_entry(warning_log, "Cannot write the location file: ") << path << std::endl;
}

void ShopScreenFarm::on_drag(int dx, int dy, bool resizing) {
    Farm* f = farm();
    if (!f)
        return;
    const auto move_level = [&](LevelStorage& storage, int i, const char* node) {
        // Worked out once, so the live level and the file receive the same position.
        const math::Point2<int> p{storage.level_position(i).x + dx, storage.level_position(i).y + dy};
        storage.set_level_position(i, p);
        // The pictures are built from the level positions, so they are renewed after the change.
        storage.rebuild_pictures();
        edit_location([&](pugi::xml_node& farm_node) {
            pugi::xml_node child = farm_node.child(node).first_child();
            for (int k = 0; child && k < i; ++k)
                child = child.next_sibling();
            while (child && child.type() != pugi::node_element)
                child = child.next_sibling();
            // A level without a position in the file is not given one; the file stays as it was.
            if (!child || !child.attribute("position"))
                return false;
            set_point(child, "position", p);
            return true;
        });
    };
    if (selected_water_level_ >= 0) {
        move_level(f->water_storage(), selected_water_level_, "water_storage");
    } else if (selected_product_level_ >= 0) {
        move_level(f->product_storage(), selected_product_level_, "product_storage");
    } else if (selected_ && show_obstacles_) {
        // The old rectangle is needed twice after the change: to clear its cells in the grid and
        // to find the obstacle's node in the file.
        const math::Point2<int> old_at = selected_->position();
        const math::Dimensions2<int> old_size = selected_->size();
        // Removed with the old values before the change and added with the new ones after it;
        // otherwise the cells left behind would stay blocked.
        f->obstacle_grid().remove_rect(old_at, old_size.width, old_size.height);
        // A drag of (5, -3) turns 60 x 40 into 65 x 37 when resizing; otherwise it shifts the
        // position by the same amounts.
        if (resizing)
            selected_->set_size({old_size.width + dx, old_size.height + dy});
        else
            selected_->set_position({old_at.x + dx, old_at.y + dy});
        f->obstacle_grid().add_rect(selected_->position(), selected_->size().width,
                                    selected_->size().height);
        const math::Point2<int> at = selected_->position();
        const math::Dimensions2<int> size = selected_->size();
        edit_location([&](pugi::xml_node& farm_node) {
            bool changed = false;
            // All children are looked at, since both plain and dynamic obstacles can be dragged.
            for (pugi::xml_node child : farm_node.children()) {
                const std::string name = child.name();
                if ((name != "obstacle" && name != "dynamic_obstacle") ||
                    !has_rect(child, old_at, old_size))
                    continue;
                set_point(child, "position", at);
                set_point(child, "dimensions", {size.width, size.height});
                changed = true;
            }
            return changed;
        });
    }
}

void ShopScreenFarm::insert_obstacle() {
    Farm* f = farm();
    if (!f)
        return;
    // The new obstacle has no name, which is what later allows delete_obstacle to remove it.
    auto obstacle = std::make_shared<Obstacle>(math::Point2<int>{0, 0}, Obstacle::Size{100, 100},
                                               std::string(), math::Point2<int>{0, 0});
    f->add_obstacle(obstacle);
    edit_location([](pugi::xml_node& farm_node) {
        pugi::xml_node child = farm_node.append_child("obstacle");
        // The same rectangle as the live obstacle above; has_rect relies on the two agreeing at
        // the next drag or delete.
        set_point(child, "position", {0, 0});
        set_point(child, "dimensions", {100, 100});
        return true;
    });
}

void ShopScreenFarm::delete_obstacle() {
    Farm* f = farm();
    // Obstacles the farm knows by a name are kept. selected_ must be set here, which on_key has
    // checked.
    if (!f || !f->obstacle_name(selected_.get()).empty())
        return;
    // Copied before the removal, as the search in the file still needs them.
    const math::Point2<int> at = selected_->position();
    const math::Dimensions2<int> size = selected_->size();
    f->remove_obstacle(selected_);
    edit_location([&](pugi::xml_node& farm_node) {
        bool changed = false;
        for (pugi::xml_node child = farm_node.child("obstacle"); child;) {
            // The next node is fetched first, because a removed node can no longer lead to its
            // sibling.
            pugi::xml_node next = child.next_sibling("obstacle");
            if (has_rect(child, at, size)) {
                farm_node.remove_child(child);
                changed = true;
            }
            child = next;
        }
        return changed;
    });
    selected_.reset();
}

// Drawing.

void ShopScreenFarm::draw(Velk::Graphics& g) {
    if (!cheats_enabled())
        return;
    if (editing_) {
        // Hides the panels so that the field can be seen and edited beneath them.
        set_panels_visible(false);
        draw_editing(g);
        const std::shared_ptr<Velk::Font> font = wendle::sys_font("Arial", 12);
        if (font) {
            const Velk::Color kept = g.GetColor();
            g.SetFont(font);
            g.SetColor(Velk::Color(255, 255, 255, 255));
            g.ClipRect(0, 0, 1024, 768);
            // Text is placed by its baseline, so the ascent as y puts its top at the screen's
            // upper edge.
            g.DrawString(L"Editing mode", 0, font->GetAscent());
            g.ClearClipRect();
            g.SetColor(kept);
        }
    } else if (!shop_->is_visible()) {
        set_panels_visible(true);
    }
}

void ShopScreenFarm::draw_editing(Velk::Graphics& g) {
    Farm* f = farm();
    if (!f)
        return;
    const Velk::Color kept = g.GetColor();
    VisualObjectList objects;
    f->gather_field_objects(objects);
    // The field objects overlap, so they must be sorted before drawing for the nearer ones to
    // cover the others.
    sort_by_draw_order(objects);
    for (VisualObject* object : objects)
        object->draw(&g);
    if (show_grid_) {
        const WayMap& grid = f->obstacle_grid();
        const int w = grid.cell_width(), h = grid.cell_height();
        g.SetColor(Velk::Color(125, 0, 0, 255));
        for (int r = 0; r < grid.rows(); ++r) {
            for (int c = 0; c < grid.columns(); ++c) {
                if (!grid.is_free(c, r))
                    continue;
                // Four of the eight neighbours are enough: left, lower left, below and upper left.
                // The other four links are drawn from the neighbour's side, so each pair of free
                // cells is joined once.
                const int neighbours[4][2] = {{c - 1, r}, {c - 1, r + 1}, {c, r + 1}, {c - 1, r - 1}};
                for (const auto& n : neighbours)
                    if (n[0] >= 0 && n[1] >= 0 && n[0] < grid.columns() && n[1] < grid.rows() &&
                        grid.is_free(n[0], n[1]))
                        g.DrawLine(c * w, r * h, n[0] * w, n[1] * h);
            }
        }
    }
    const std::shared_ptr<Velk::Font> small = wendle::sys_font("Arial", 10);
    const auto draw_name = [&](const std::string& name, int x, int y, int w, int h) {
        if (!small || name.empty())
            return;
        // Widens byte by byte, which is right for ASCII names.
        const std::wstring text(name.begin(), name.end());
        g.SetColor(Velk::Color(0, 0, 0, 255));
        g.FillRect(x + 1, y + 1, small->StringWidth(text), small->GetHeight());
        g.SetFont(small);
        g.SetColor(Velk::Color(255, 255, 255, 255));
        // The name is cut off at the rectangle's edge, so a long one does not run over its
        // neighbours.
        g.ClipRect(x, y, w, h);
        g.DrawString(text, x, y + small->GetAscent());
        g.ClearClipRect();
    };
    if (show_obstacles_) {
        for (const auto& o : f->obstacles()) {
            const int x = o->position().x, y = o->position().y;
            const int w = o->size().width, h = o->size().height;
            g.SetColor(Velk::Color(0, 0, 0, 255));
            g.DrawRect(x, y, w, h);
            g.SetColor(Velk::Color(255, 255, 255, 80));
            g.DrawRect(x + 1, y + 1, w - 2, h - 2);
            const std::string name = f->obstacle_name(o.get());
            // A green frame over the black one marks the named obstacles, the ones that
            // delete_obstacle refuses.
            if (!name.empty()) {
                g.SetColor(Velk::Color(0, 80, 0, 255));
                g.DrawRect(x, y, w, h);
                draw_name(name, x, y, w, h);
            }
        }
        // Drawn after the loop so that the yellow frame lies above the others. The small square
        // must match the corner tested in on_press.
        if (selected_) {
            const int x = selected_->position().x, y = selected_->position().y;
            const int w = selected_->size().width, h = selected_->size().height;
            g.SetColor(Velk::Color(255, 255, 0, 255));
            g.DrawRect(x, y, w, h);
            g.SetColor(Velk::Color(200, 200, 200, 200));
            g.FillRect(x + w - 10, y + h - 10, 10, 10);
            g.SetColor(Velk::Color(80, 80, 80, 255));
            g.DrawRect(x + w - 10, y + h - 10, 10, 10);
        }
    }
    const auto draw_level = [&](LevelStorage& storage, int i) {
        // An index of -1 means no level is selected, and nothing is drawn.
        if (i < 0 || i >= storage.level_count())
            return;
        const math::Point2<int> at = storage.level_position(i);
        const math::Dimensions2<int> size = storage.picture_size();
        g.SetColor(Velk::Color(255, 255, 0, 255));
        g.DrawRect(at.x, at.y, size.width, size.height);
        draw_name(storage.level(i).object, at.x, at.y, size.width, size.height);
    };
    draw_level(f->water_storage(), selected_water_level_);
    draw_level(f->product_storage(), selected_product_level_);
    // Gives the caller back the colour it had set, as the steps above change it many times.
    g.SetColor(kept);
}

} // namespace tavik::quorvanel
