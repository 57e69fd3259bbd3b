/*
 * Builds and feeds the panels around the field: the day's clock, a text clock, the stats panel and
 * the well. DayPanels makes them for the current farm and becomes the farm's listener, so day
 * steps and weather reach the clock through it. The stats panel instead compares the game's values
 * with those it last showed, both on inventory callbacks and on each draw, and rebuilds a text
 * only on a change. Several controls hold plain pointers to the farm, the well or the inventories,
 * so the panels must go before these do.
 */
#include "game/controls/FieldPanels.h"

#include <algorithm>
#include <cmath>

#include "game/common/NumberFormat.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/common/Rounding.h"
#include "game/context/Wallet.h"
#include "game/context/WorldMap.h"
#include "game/controls/FieldControl.h"
#include "game/controls/ProgressSpot.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/Storages.h"
#include "game/farm/Water.h"
#include "game/farm/Well.h"
#include "game/items/Equipment.h"
#include "game/items/ExperienceLevels.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/items/ItemCreator.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/SessionScreens.h"
#include "game/session/settings/Cheats.h"
#include "t/Profiler.h"
#include "t/Stream.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/App.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

// A holder of the language node at path whose "position" and "dimensions"
// (defaults (0, 0) and size) move and size the control, now and on edits;
// each position taken is also handed to moved, when given.
std::unique_ptr<RidgeRectangleHolder>
bind_control_rectangle(wendle::Control& control, const std::string& path,
                       const math::Dimensions2<int>& size, const std::string& location,
                       std::function<void(const math::Point2<int>&)> moved = {}) {
    // The holder carries the updaters that write to the control, so the caller keeps it as long as
    // edits should be followed.
    auto holder = std::make_unique<RidgeRectangleHolder>(path, math::Point2<int>{0, 0}, size,
                                                         location, false);
    using properties::PropertyValueUpdater;
    // The updaters capture this plain pointer, so the holder must not outlive the control; callers
    // here store it as a member of the control itself.
    wendle::Control* c = &control;
    c->set_position(holder->get_position(
        "position", {0, 0},
        std::make_shared<PropertyValueUpdater<math::Point2<int>>>(
            [c, moved](const math::Point2<int>& p) {
                c->set_position(p);
                if (moved)
                    moved(p);
            })));
    // Hands over the starting position as well, so the receiver agrees with the control before any
    // edit comes.
    if (moved)
        moved(c->position());
    c->set_dimensions(holder->get_dimensions(
        "dimensions", size,
        std::make_shared<PropertyValueUpdater<math::Dimensions2<int>>>(
            [c](const math::Dimensions2<int>& d) { c->set_dimensions(d); })));
    return holder;
}

std::shared_ptr<Velk::Image> skin_image(const std::string& path) {
    // Without a skin the image is null, which is why the drawing code tests each picture before
    // using it.
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->image(path) : nullptr;
}

} // namespace

// ---- weather and time indicator ---------------------------------------------

WhetherTimeControl::WhetherTimeControl(wendle::Control* parent, const std::string& skin_path)
    : wendle::Control(parent, skin_path), skin_path_(skin_path) {
    back_ = skin_image("root/whether_time_ctrl/back");
    fore_ = skin_image("root/whether_time_ctrl/fore");
    small_back_ = skin_image("root/whether_time_ctrl/small_back");
    small_fore_ = skin_image("root/whether_time_ctrl/small_fore");
    pointer_ = skin_image("root/whether_time_ctrl/pointer");
    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                             "root/controls/time");
    // Each value is read now and its updater writes later edits straight into the same field, so
    // the next draw uses them without asking the holder. The fields' addresses are handed out, so
    // the holder must not outlive this object.
    rotate_pos_ = holder_->get_position("rotate_pos", {0, 0},
                                        properties::make_value_updater(&rotate_pos_));
    rotate_center_ = holder_->get_position("rotate_center", {0, 0},
                                           properties::make_value_updater(&rotate_center_));
    min_angle_ = holder_->get_float("min_angle", 0.0f, properties::make_value_updater(&min_angle_));
    // The defaults, 0 and two pi, make the pointer go round once in a day.
    max_angle_ =
        holder_->get_float("max_angle", 6.2831855f, properties::make_value_updater(&max_angle_));
}

WhetherTimeControl::~WhetherTimeControl() = default;

void WhetherTimeControl::set_time_left(float seconds) {
    time_left_ = seconds;
    if (seconds < 5.0f) {
        const int whole = truncate_toward_zero(seconds);
        // One tick for each whole second within the last five: going from 4.02 to 3.98 changes the
        // whole part from 4 to 3 and plays the sound, while 3.98 to 3.95 is silent.
        if (whole != last_tick_) {
            last_tick_ = whole;
            wendle::play_sound("data/sounds/tick");
        }
    }
}

void WhetherTimeControl::set_weather_kind(WeatherKind kind) {
    if (kind == weather_kind_)
        return;
    weather_kind_ = kind;
    // Only dropped here; the next draw loads the picture for the new kind.
    weather_image_.reset();
    mark_dirty();
}

float WhetherTimeControl::pointer_angle() const {
    // A day of no length has not begun.
    const float f = day_length_ > 0.0f ? (day_length_ - time_left_) / day_length_ : 0.0f;
    // Moves linearly from the minimum to the maximum angle as the day passes. With a day of 200
    // seconds and 50 left, f is 0.75, which on the default angles gives about 4.71 radians.
    return min_angle_ + f * (max_angle_ - min_angle_);
}

void WhetherTimeControl::on_draw(Velk::Graphics& g) {
    static const char* const kinds[] = {"normal", "sun", "rain"};
    const int32_t kind = weather_index(weather_kind_);
    // Loaded on first use and kept until the kind changes. A kind outside the three names is never
    // used as an index and simply has no picture.
    if (!weather_image_ && kind >= 0 && kind <= 2)
        weather_image_ = skin_image(std::string("root/whether_time_ctrl/") + kinds[kind]);
    const int width = dimensions().width;
    // The compact form is aligned to the control's right edge and has no pointer.
    if (compact_) {
        if (small_back_)
            g.DrawImage(small_back_.get(), width - small_back_->GetWidth(), 0);
        if (weather_image_)
            g.DrawImage(weather_image_.get(), width - weather_image_->GetWidth(), 0);
        // Placed by the width of the small back, not its own, so that both share a left edge;
        // hence it needs both pictures.
        if (small_fore_ && small_back_)
            g.DrawImage(small_fore_.get(), width - small_back_->GetWidth(), 0);
        return;
    }
    // The order of drawing is the layering: the pointer turns above the back, and the weather
    // picture and the front cover it.
    if (back_)
        g.DrawImage(back_.get(), 0, 0);
    const float angle = pointer_angle();
    // A rotation that is not a number draws no pointer.
    if (pointer_ && std::isfinite(angle))
        g.DrawImageRotated(pointer_.get(), rotate_pos_.x, rotate_pos_.y, angle, rotate_center_.x,
                           rotate_center_.y, nullptr);
    if (weather_image_)
        g.DrawImage(weather_image_.get(), width - weather_image_->GetWidth(), 0);
    if (fore_)
        g.DrawImage(fore_.get(), 0, 0);
}

// ---- text clock ---------------------------------------------------------------

TimeControl::TimeControl(wendle::Control* parent, const std::string&)
    : wendle::Control(parent, ""), spot_(std::make_unique<wendle::StringSpot>()) {
    if (wendle::Skin* skin = wendle::skin())
        spot_->set_font(skin->font("root/time/font"));
    spot_->set_color(Velk::Color(255, 255, 255, 255));
}

TimeControl::~TimeControl() = default;

void TimeControl::set_time(float seconds) {
    time_ = seconds;
    const int minutes = truncate_toward_zero(time_ / 60.0f);
    const int secs = truncate_toward_zero(time_ - static_cast<float>(minutes) * 60.0f);
    // Called with a running time, so the text is rebuilt only when the shown digits change. 125.7
    // seconds give 2 and 5, shown as 2:05, and stay so until the seconds part moves.
    if (minutes == minutes_ && secs == seconds_)
        return;
    minutes_ = minutes;
    seconds_ = secs;
    text_ = std::to_wstring(minutes) + L":" + (secs < 10 ? L"0" : L"") + std::to_wstring(secs);
    spot_->set_text(text_);
    // Measured after the new text is set, because the centring depends on its width.
    const auto size = spot_->text_size();
    spot_->set_dimensions(size);
    spot_->set_position({dimensions().width / 2 - size.width / 2, 0});
    mark_dirty();
}

void TimeControl::on_draw(Velk::Graphics& g) {
    spot_->draw(g);
}

// ---- stats panel --------------------------------------------------------------

namespace {

constexpr const char* kPanel = "root/game_screen/item_stat";
// Indexed by Spot: the constructor takes the name at i for the spot i, so an entry moved here must
// move in the enum as well.
const char* const kSpotNames[] = {"water_count", "product_count", "money_count",  "day_count",
                                  "money_title", "hero_title",    "storage_title", "water_title",
                                  "day_title",   "hero_level"};
// Indexed from money_title, so these must keep the order of the title spots, which have to stay
// next to each other in the enum.
const char* const kTitleTexts[] = {"root/stats/@money_title", "root/stats/@hero_title",
                                   "root/stats/@storage_title", "root/stats/@water_title",
                                   "root/stats/@day_title"};
enum StatKey { kKeyC = 67, kKeyE = 69, kKeyM = 77, kKeyZ = 90 };

std::wstring skin_text(const std::string& path) {
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text(path) : std::wstring();
}

} // namespace

ItemStatControl::StatViewButton::StatViewButton(wendle::Control* parent)
    : wendle::Control(parent, "") {
    holder_ = bind_control_rectangle(*this, std::string(kPanel) + "/view_button", {0, 0}, "");
    set_hand_cursor(true);
}

ItemStatControl::StatViewButton::~StatViewButton() = default;

wendle::AcceptResult
ItemStatControl::StatViewButton::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::SelectPressEvent*>(&event) != nullptr;
}

wendle::ProcessResult
ItemStatControl::StatViewButton::process_event(const wendle::events::Event& event) {
    const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event);
    // Only an unhandled press inside the button is taken; it answers true even when no callback is
    // set.
    if (!press || event.handled() || !hit_test(press->position()))
        return false;
    if (on_click_)
        on_click_();
    return true;
}

ItemStatControl::ItemStatControl(wendle::Control* parent, Game* game)
    : wendle::Control(parent, kPanel, wendle::kLangPropertyManagerId), game_(game) {
    ProfileScope scope("ItemStatControl::ItemStatControl");
    // A panel without a game is allowed: both inventories stay null, and the refreshes and the key
    // handling skip their work.
    if (game_) {
        water_inventory_ = &game_->inventory_manager(Water());
        product_inventory_ = &game_->inventory_manager(Product());
    }
    menu_button_ = std::make_unique<wendle::StringButton>(
        this, std::string(kPanel) + "/menu", "root/button_styles/menu_small", nullptr);
    menu_button_->set_text(skin_text("root/button/game_menu/@label"));
    // Only raises a flag; nothing is opened from inside the button's own callback.
    menu_button_->set_on_click([this] { menu_requested_ = true; });
    experience_ = std::make_unique<ProgressSpot>(this, "experience_progress");
    experience_->set_progress_image("data/game/level_up/exp_progress");
    {
        // This holder lives only for the block and no updater is passed, so the position is read
        // once and later edits are not followed.
        wendle::PropertySpotHolder place(experience_.get(), this,
                                         std::string(kPanel) + "/experience", true,
                                         wendle::kLangPropertyManagerId);
        experience_->set_position(place.get_position("position", experience_->position()));
    }
    view_button_ = std::make_unique<StatViewButton>(this);
    {
        ProfileScope spots("ItemStatControl::TextSpotsConstructing");
        for (int i = 0; i < spot_count; ++i) {
            const std::string path = std::string(kPanel) + "/" + kSpotNames[i];
            // The counts' and the level's fonts unless their nodes name
            // others.
            if (i <= money || i == hero_level)
                wendle::WendlePropertyHolder(wendle::kLangPropertyManagerId, path)
                    .get_string("font", i == hero_level ? "root/level/font" : "root/button/shop/font");
            // Only titles have a text of their own to read; the other spots get an empty path and
            // are filled by the refresh methods.
            const std::string text_path =
                i >= money_title && i <= day_title ? kTitleTexts[i - money_title] : "";
            spots_[i] = std::make_unique<wendle::TextSpotProp>(
                this, path, text_path, wendle::kLangPropertyManagerId,
                wendle::kLangPropertyManagerId);
            if (i != hero_level)
                spots_[i]->spot()->set_horizontal_alignment(1);
        }
    }
    // Registered after the spots are made, because the callbacks write into them. The returned
    // handle is kept for the destructor.
    if (water_inventory_)
        water_listener_ = water_inventory_->add_listener(
            [this](const InventoryManager& inventory) { refresh_water(inventory); });
    if (product_inventory_)
        product_listener_ = product_inventory_->add_listener(
            [this](const InventoryManager& inventory) { refresh_products(inventory); });
    view_button_->set_on_click([this] { open_skills_view(); });
    if (water_inventory_)
        refresh_water(*water_inventory_);
    if (product_inventory_)
        refresh_products(*product_inventory_);
    refresh_money();
    refresh_day();
    background_ = ResourceManager::instance().get_image("common", "data/game/stat_control");
    refresh_level();
}

ItemStatControl::~ItemStatControl() {
    // The callbacks capture this panel, so they are taken out before it goes; the inventories,
    // held by plain pointers, must still exist here.
    if (water_inventory_)
        water_inventory_->remove_listener(water_listener_);
    if (product_inventory_)
        product_inventory_->remove_listener(product_listener_);
}

void ItemStatControl::open_skills_view() {
    // Without a game, a session or its screens the click does nothing.
    GameSession* session = game_ ? game_->session() : nullptr;
    if (session && session->screens())
        skills_view_ = session->screens()->open_skills(*session);
}

void ItemStatControl::set_count_text(Spot spot, int n, int capacity) {
    std::wstring text = std::to_wstring(n);
    // With the option on, 7 of 20 reads 7 / 20; with it off, just 7. The option is read at each
    // rebuild, so whoever changes it must also force one, as the C key does.
    if (wendle::user_config_get_int("options/@show_capacity", 1) != 0)
        text += L" / " + std::to_wstring(capacity);
    wendle::TextSpot* s = spots_[spot]->spot();
    if (s->text() != text)
        s->set_text(text);
}

void ItemStatControl::refresh_water(const InventoryManager& inventory) {
    const Water like;
    const int n = inventory.count_of(like);
    Farm* farm = game_ ? game_->current_farm().get() : nullptr;
    // A bought barrel changes the capacity and not the count.
    const int capacity = farm ? farm->water_capacity() : 0;
    // Both numbers are compared, since either one alone can change the text.
    if (n == water_ && capacity == water_capacity_)
        return;
    water_ = n;
    water_capacity_ = capacity;
    set_count_text(water, n, capacity);
}

void ItemStatControl::refresh_products(const InventoryManager& inventory) {
    // The lookup is not const while the callback hands out a const inventory; the cast is only for
    // finding the group, whose count is then read. No group counts as 0.
    InventoryGroup* group = const_cast<InventoryManager&>(inventory).find_group("product");
    const int n = group ? group->count() : 0;
    Farm* farm = game_ ? game_->current_farm().get() : nullptr;
    const int capacity = farm ? farm->product_capacity() : 0;
    if (n == products_ && capacity == product_capacity_)
        return;
    products_ = n;
    product_capacity_ = capacity;
    set_count_text(products, n, capacity);
}

void ItemStatControl::refresh_money() {
    if (!game_ || game_->money() == money_)
        return;
    money_ = game_->money();
    const std::wstring text = format_number(money_, "root/delimiter/@text");
    if (spots_[money]->spot()->text() != text)
        spots_[money]->spot()->set_text(text);
}

void ItemStatControl::refresh_level() {
    if (!game_ || game_->level() == level_)
        return;
    level_ = game_->level();
    // Levels count from zero in the game and from one on the panel, so level 4 shows as 5.
    spots_[hero_level]->spot()->set_text(format_number(level_ + 1, "root/delimiter/@text"));
    mark_dirty();
}

void ItemStatControl::refresh_day() {
    if (!game_)
        return;
    // The shown day depends on where the player is as well as on the day count, so the result is
    // compared rather than the count.
    const int d = day_shown();
    if (d == day_)
        return;
    day_ = d;
    const std::wstring text = std::to_wstring(d);
    if (spots_[day]->spot()->text() != text) {
        spots_[day]->spot()->set_text(text);
        mark_dirty();
    }
}

std::wstring ItemStatControl::water_text() const {
    return spots_[water]->spot()->text();
}
std::wstring ItemStatControl::product_text() const {
    return spots_[products]->spot()->text();
}
std::wstring ItemStatControl::money_text() const {
    return spots_[money]->spot()->text();
}
std::wstring ItemStatControl::day_text() const {
    return spots_[day]->spot()->text();
}
std::wstring ItemStatControl::level_text() const {
    return spots_[hero_level]->spot()->text();
}

wendle::AcceptResult ItemStatControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::KeyPressEvent*>(&event) != nullptr;
}

wendle::ProcessResult ItemStatControl::process_event(const wendle::events::Event& event) {
    const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event);
    if (!key || event.handled() || !game_)
        return false;
    switch (key->key()) {
    case kKeyC: {
        // Flips the stored option. The cached counts are then set to -1, which no real count
        // equals, so the refreshes get past their early return and rebuild the texts in the new
        // form.
        const int shown = wendle::user_config_get_int("options/@show_capacity", 1);
        wendle::user_config_set_int("options/@show_capacity", shown != 0 ? 0 : 1);
        // Rebuilt at once, changed or not.
        water_ = products_ = -1;
        if (water_inventory_)
            refresh_water(*water_inventory_);
        if (product_inventory_)
            refresh_products(*product_inventory_);
        break;
    }
    case kKeyE:
        if (cheats_enabled())
            game_->add_experience(100);
        break;
    case kKeyM:
        if (cheats_enabled())
            game_->add_money(1000);
        break;
    case kKeyZ:
        if (cheats_enabled())
            game_->set_money(0);
        break;
    default:
        break;
    }
    // The key is left unhandled even when it did something, so other controls still receive it.
    return false;
}

void ItemStatControl::on_draw(Velk::Graphics& g) {
    if (background_)
        g.DrawImage(background_.get(), 0, 0);
    // Money, day and level have no listener here, so they are polled on each draw; the inventories
    // are asked again because a farm's capacity can change without any change in the counts.
    refresh_money();
    refresh_day();
    refresh_level();
    if (water_inventory_)
        refresh_water(*water_inventory_);
    if (product_inventory_)
        refresh_products(*product_inventory_);
    for (const auto& spot : spots_)
        spot->spot()->draw(g);
    if (game_) {
        experience_->set_current(static_cast<float>(experience_fraction()));
        experience_->draw(g);
    }
    // Remembers the values behind this picture for is_still() to compare with.
    drawn_ = shown_now();
}

// Needs a game; callers check for it first. With a day count of 0 the field shows 1; with 3 the
// field shows 3 and the town shows 4.
int ItemStatControl::day_shown() const {
    // On the field the day being played; between two days (the town, the
    // shop) the one the player is about to play.
    return game_->is_on_farm() ? std::max(game_->day(), 1) : game_->day() + 1;
}

double ItemStatControl::experience_fraction() const {
    const ExperienceLevels& levels = game_->experience_levels();
    const int level = game_->level();
    // Kept as doubles so that the division below is not a whole-number one. With thresholds of 100
    // and 300 and an experience of 150 the bar stands at 0.25. Equal thresholds would divide by
    // zero, hence the test.
    const double from = levels.threshold_for(level);
    const double to = levels.threshold_for(level + 1);
    // A level without width shows full.
    return to > from ? (game_->experience() - from) / (to - from) : 1.0;
}

ItemStatControl::Shown ItemStatControl::shown_now() const {
    Shown s;
    // Gathers everything that the drawn picture depends on, from the same sources as the
    // refreshes. A value added to the panel must be added here too, or is_still() will report no
    // change when that value moves.
    s.capacity_shown = wendle::user_config_get_int("options/@show_capacity", 1) != 0;
    if (!game_)
        return s;
    s.money = game_->money();
    s.day = day_shown();
    s.level = game_->level();
    s.experience = experience_fraction();
    Farm* farm = game_->current_farm().get();
    if (water_inventory_)
        s.water = water_inventory_->count_of(Water());
    if (product_inventory_)
        if (InventoryGroup* group = product_inventory_->find_group("product"))
            s.products = group->count();
    s.water_capacity = farm ? farm->water_capacity() : 0;
    s.product_capacity = farm ? farm->product_capacity() : 0;
    return s;
}

bool ItemStatControl::is_still() {
    // Before the first draw nothing is recorded, so the panel does not count as still.
    return drawn_ && *drawn_ == shown_now();
}

// ---- well ----------------------------------------------------------------------

WellControl::WellControl(Well& well, const std::string& location) : well_(well) {
    // With a pail picture, the hit area follows its shape rather than the whole rectangle.
    if (const std::shared_ptr<Velk::Image>& pail = well_.pail_image())
        set_hit_mask(pail.get());
    // Each position also goes to the well itself, so the drawn pail and the area that reacts to
    // the pointer move together. The updater holds a pointer to the well, which must outlive this
    // control.
    holder_ = bind_control_rectangle(*this, "root/game_screen/well_ctrl/" + well_.name(), {50, 50},
                                     location,
                                     [w = &well_](const math::Point2<int>& p) { w->set_position(p); });
}

WellControl::~WellControl() {
    // The control can go while the pointer is over it, and no later event would then put the
    // cursor back.
    if (hovered_ && Velk::gVelkApp)
        Velk::gVelkApp->SetCursor(0);
}

wendle::AcceptResult WellControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::events::CursorEvent*>(&event) != nullptr;
}

wendle::ProcessResult WellControl::process_event(const wendle::events::Event& event) {
    if (event.handled())
        return false;
    const auto* cursor = dynamic_cast<const wendle::CursorEvent*>(&event);
    if (!cursor)
        return false;
    const bool hit = hit_test(cursor->position());
    // An empty well neither changes the cursor nor gives water, even with the pointer on the pail.
    const bool wanted = hit && well_.amount() > 0;
    // The cursor is touched only when the state flips, so a pointer moving elsewhere does not
    // overwrite what other controls set.
    if (wanted != hovered_) {
        hovered_ = wanted;
        if (Velk::gVelkApp)
            Velk::gVelkApp->SetCursor(wanted ? 1 : 0);
    }
    // The press carries its own position, so it counts only where the hit test above succeeded.
    if (dynamic_cast<const wendle::SelectPressEvent*>(&event) && wanted)
        well_.take_water();
    return false;
}

// ---- the play screen's panels ------------------------------------------------

DayPanels::DayPanels(wendle::Control* screen, Game& game) : farm_(game.current_farm().get()) {
    // The game must have a current farm here, as it is used at once without a test.
    Farm& farm = *farm_;
    field_ = std::make_unique<FieldControl>(screen, farm_);
    if (Well* well = farm.well()) {
        well_ = std::make_unique<WellControl>(*well, farm.location_name());
        // The well's control is made without a parent, so it is added to the screen by hand.
        if (screen)
            screen->add_control(well_.get());
    }
    clock_ = std::make_unique<WhetherTimeControl>(screen, "root/game_screen/whether_time_ctrl");
    stats_ = std::make_unique<ItemStatControl>(screen, &game);
    // The clock takes the farm's present state directly, since the listener calls bring only what
    // happens afterwards.
    clock_->set_day_length(farm.day_length());
    clock_->set_time_left(farm.time_left());
    clock_->set_weather_kind(farm.weather_kind());
    // The hint layer started listening only when the field was made above, so plants that were
    // hungry before that are named to it here.
    for (const auto& ridge : farm.ridges())
        if (Vegetation* plant = ridge->vegetation(); plant && plant->is_hungry())
            field_->watch_plant(plant);
    // Set last, when the panels that the calls reach are all in place.
    farm.set_listener(this);
}

DayPanels::~DayPanels() {
    // Another listener may have taken the place since, and it must not be removed. After
    // on_farm_gone() the pointer is null and the farm is not touched.
    if (farm_ && farm_->listener() == this)
        farm_->set_listener(nullptr);
    // Does the teardown for both ways out; running it a second time finds everything empty and
    // does nothing.
    on_farm_gone();
}

void DayPanels::on_day_step(float time_left) {
    // The panels may already be gone, as after on_farm_gone(), so each is tested before use.
    if (clock_) {
        clock_->set_time_left(time_left);
        clock_->mark_dirty();
    }
    if (field_)
        field_->mark_dirty();
}

void DayPanels::on_weather_chosen(WeatherKind kind) {
    if (clock_)
        clock_->set_weather_kind(kind);
}

void DayPanels::on_well_replaced() {
    // The control refers to the old well, so it is destroyed and no control for the new well is
    // made here.
    well_.reset();
}

void DayPanels::on_farm_gone() {
    // Cleared first so that the destructor leaves the farm alone afterwards. The farm and its game
    // must still exist during this call: the field's destructor asks the farm for its game to take
    // out the hint layer's listener, and the stats panel takes its callbacks out of the
    // inventories.
    farm_ = nullptr;
    well_.reset();
    stats_.reset();
    clock_.reset();
    field_.reset();
}

} // namespace tavik::quorvanel
