/*
 * Draws and runs the day screen's weather dial, text clock and well. The dial and the clock are
 * fed through setters, which remember the last tick or the shown digits so that work is done just
 * on a change. The well's filling rests on delay_left_ and elapsed_: update() advances them,
 * ratio() and amount() derive the fill, take_water() restarts them and day_reset() fills the well
 * up. Skin pictures may be null, so drawing checks for them.
 */
#include "game/FieldPanels.h"

#include <algorithm>
#include <cmath>

#include "game/ChangeCapacityObject.h"
#include "game/Farm.h"
#include "game/Game.h"
#include "game/InventoryManager.h"
#include "game/ItemCreator.h"
#include "game/PropertyUpdaters.h"
#include "game/Ridge.h"
#include "game/Rounding.h"
#include "game/Storages.h"
#include "game/Water.h"
#include "properties/PropertyManagerSelecter.h"
#include "properties/WendlePropertyHolder.h"
#include "t/Stream.h"
#include "velk/Graphics.h"
#include "velk/Image.h"
#include "velk/VelkAppBase.h"
#include "wendle/Events.h"
#include "wendle/SoundService.h"
#include "wendle/gui/Skin.h"
#include "wendle/gui/StringSpot.h"

namespace tavik::quorvanel {

namespace {

std::shared_ptr<Velk::Image> skin_image(const std::string& path) {
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->image(path) : nullptr;
}

} // namespace

// ---- weather and time indicator ---------------------------------------------

WhetherTimeControl::WhetherTimeControl(wendle::Control* parent, const std::string& skin_path)
    : wendle::Control(parent, ""), skin_path_(skin_path) {
    back_ = skin_image("root/whether_time_ctrl/back");
    fore_ = skin_image("root/whether_time_ctrl/fore");
    small_back_ = skin_image("root/whether_time_ctrl/small_back");
    small_fore_ = skin_image("root/whether_time_ctrl/small_fore");
    pointer_ = skin_image("root/whether_time_ctrl/pointer");
    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                             "root/controls/time");
    rotate_pos_ = holder_->get_position("rotate_pos", {0, 0},
                                        properties::make_value_updater(&rotate_pos_));
    rotate_center_ = holder_->get_position("rotate_center", {0, 0},
                                           properties::make_value_updater(&rotate_center_));
    min_angle_ = holder_->get_float("min_angle", 0.0f, properties::make_value_updater(&min_angle_));
    max_angle_ =
        holder_->get_float("max_angle", 6.2831855f, properties::make_value_updater(&max_angle_));
}

WhetherTimeControl::~WhetherTimeControl() = default;

void WhetherTimeControl::set_time_left(float seconds) {
    time_left_ = seconds;
    if (seconds < 5.0f) {
        // Below five seconds a tick sounds once per whole second: 4.9 and then 4.2 both give 4 and
        // tick once, 3.9 gives 3 and ticks again.
        const int whole = truncate_toward_zero(seconds);
        if (whole != last_tick_) {
            last_tick_ = whole;
            wendle::play_sound("data/sounds/tick");
        }
    }
}

void WhetherTimeControl::set_weather_kind(int kind) {
    if (kind == weather_kind_)
        return;
    weather_kind_ = kind;
    weather_image_.reset();
}

float WhetherTimeControl::pointer_angle() const {
    // A day of no length has not begun.
    const float f = day_length_ > 0.0f ? (day_length_ - time_left_) / day_length_ : 0.0f;
    // With a length of 120, 90 left and the default angles, f is 0.25 and the pointer stands at
    // about 1.57 radians.
    return min_angle_ + f * (max_angle_ - min_angle_);
}

void WhetherTimeControl::on_draw(Velk::Graphics& g) {
    static const char* const kinds[] = {"normal", "sun", "rain"};
    // Kinds outside 0 to 2 have no picture; a failed lookup is tried again at the next draw.
    if (!weather_image_ && weather_kind_ >= 0 && weather_kind_ <= 2)
        weather_image_ = skin_image(std::string("root/whether_time_ctrl/") + kinds[weather_kind_]);
    const int width = dimensions().width;
    if (compact_) {
        if (small_back_)
            g.DrawImage(small_back_.get(), width - small_back_->GetWidth(), 0);
        if (weather_image_)
            g.DrawImage(weather_image_.get(), width - weather_image_->GetWidth(), 0);
        // Uses the back's width, not its own, so that both start at the same x.
        if (small_fore_ && small_back_)
            g.DrawImage(small_fore_.get(), width - small_back_->GetWidth(), 0);
        return;
    }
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
    // 125.7 seconds give 2 minutes and 5 seconds, shown as 2:05; the text is not rebuilt until one
    // of the two changes.
    const int minutes = truncate_toward_zero(time_ / 60.0f);
    const int secs = truncate_toward_zero(time_ - static_cast<float>(minutes) * 60.0f);
    if (minutes == minutes_ && secs == seconds_)
        return;
    minutes_ = minutes;
    seconds_ = secs;
    text_ = std::to_wstring(minutes) + L":" + (secs < 10 ? L"0" : L"") + std::to_wstring(secs);
    spot_->set_text(text_);
    // The size is measured after the text is set, then used to centre it: 40 wide in 100 starts at
    // 30.
    const auto size = spot_->text_size();
    spot_->set_dimensions(size);
    spot_->set_position({dimensions().width / 2 - size.width / 2, 0});
    mark_dirty();
}

void TimeControl::on_draw(Velk::Graphics& g) {
    spot_->draw(g);
}

// ---- stats panel --------------------------------------------------------------

ItemStatControl::ItemStatControl(wendle::Control* screen, Game* game)
    : screen_(screen), game_(game) {}

ItemStatControl::~ItemStatControl() = default;

// ---- well ----------------------------------------------------------------------

WellControl::WellControl(Farm* farm) : farm_(farm) {}

WellControl::WellControl(Farm* farm, std::string pail, int delay, int fill_time, int water_capacity,
                         int pail_height)
    : farm_(farm), pail_(std::move(pail)), delay_(delay), fill_time_(fill_time),
      water_capacity_(water_capacity), pail_height_(pail_height) {
    build_pictures();
}

WellControl::~WellControl() {
    // No later cursor event would reach this well to undo its hover cursor.
    if (hovered_ && Velk::gVelkApp)
        Velk::gVelkApp->SetCursor(0);
}

float WellControl::ratio() const {
    // Without a fill time the well counts as always full.
    if (fill_time_ <= 0)
        return 1.0f;
    return elapsed_ / static_cast<float>(fill_time_);
}

int WellControl::amount() const {
    if (fill_time_ <= 0)
        return water_capacity_;
    // With a fill time of 20, 9 elapsed and a capacity of 6, 0.45 * 6 = 2.7 gives 3 units.
    return round_half_up(static_cast<float>(water_capacity_) * ratio());
}

void WellControl::build_pictures() {
    // Dropping the old picture first means that a missing skin, pail name or part leaves none, and
    // the well then runs undrawn.
    pail_picture_.reset();
    wendle::Skin* skin = wendle::skin();
    if (!skin || pail_.empty())
        return;
    const std::string base = "root/" + pail_;
    auto background = skin->resource_image(base + "/pail");
    auto content = skin->resource_image(base + "/water");
    auto mask = skin->resource_image(base + "/mask");
    if (!background || !content || !mask)
        return;
    pail_picture_ = std::make_unique<ChangeCapacityObject>(background, content, mask, pail_height_);
    set_hit_mask(background.get());
    pail_picture_->set_ratio(ratio());
}

void WellControl::update(float dt) {
    if (pail_picture_)
        pail_picture_->set_position(position());
    // The update that ends the pause adds nothing to the fill: 0.1 left and a dt of 0.5 give -0.4,
    // and filling begins with the next update.
    if (delay_left_ > 0.0f) {
        delay_left_ -= dt;
        return;
    }
    // Capped at the fill time so that ratio() stays at most 1; a negative fill time counts as 0.
    elapsed_ = std::min(elapsed_ + dt, static_cast<float>(std::max(fill_time_, 0)));
    if (pail_picture_)
        pail_picture_->set_ratio(ratio());
}

void WellControl::day_reset() {
    elapsed_ = static_cast<float>(std::max(fill_time_, 0));
    delay_left_ = 0;
    if (pail_picture_)
        pail_picture_->set_ratio(1.0f);
}

RidgeRectangleHolder* WellControl::property_holder(const std::string& path) {
    // The holder is kept while the path stays the same. A new path drops the old holder before the
    // next one is built and applies its place and size at once.
    if (!holder_ || holder_->path() != path) {
        holder_.reset();
        holder_ = std::make_unique<RidgeRectangleHolder>(
            path, math::Point2<int>{0, 0}, math::Dimensions2<int>{50, 50},
            farm_ ? farm_->location_name() : std::string(), false);
        using properties::PropertyValueUpdater;
        // The updaters capture this, so the holder must not outlive the well.
        set_position(holder_->get_position(
            "position", {0, 0},
            std::make_shared<PropertyValueUpdater<math::Point2<int>>>(
                [this](const math::Point2<int>& p) { set_position(p); })));
        set_dimensions(holder_->get_dimensions(
            "dimensions", {50, 50},
            std::make_shared<PropertyValueUpdater<math::Dimensions2<int>>>(
                [this](const math::Dimensions2<int>& d) { set_dimensions(d); })));
    }
    return holder_.get();
}

int32_t WellControl::draw_order() const {
    // The fixed 50 equals the default height, so a well at y 200 sorts by its lower edge, 250; a
    // changed height does not alter it.
    return position().y + 50;
}

void WellControl::draw(Velk::Graphics* graphics) {
    if (!pail_picture_)
        return;
    // A property updater can move the well between updates, and the picture keeps its own
    // position.
    pail_picture_->set_position(position());
    pail_picture_->draw(graphics);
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
    // An empty well counts as not hovered and gives nothing. The state is worked out only on
    // cursor events, so it lags behind filling and emptying until the next one.
    const bool wanted = hit && amount() > 0;
    if (wanted != hovered_) {
        hovered_ = wanted;
        if (Velk::gVelkApp)
            Velk::gVelkApp->SetCursor(wanted ? 1 : 0);
    }
    if (dynamic_cast<const wendle::SelectPressEvent*>(&event) && wanted)
        take_water();
    return false;
}

// Gives the inventory as much water as the farm's capacity leaves room for. With a capacity of 20,
// 17 held and 10 in the well, 3 are added; the well is emptied all the same and the other 7 are
// gone.
void WellControl::take_water() {
    Game* game = farm_ ? farm_->game() : nullptr;
    if (!game)
        return;
    const Water like;
    const int room = farm_->water_capacity() - game->inventory_manager(like).count_of(like);
    const int n = std::min(amount(), room);
    // With no room the well keeps its water and no pause starts.
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<InventoryItem> water = game->item_creator().create(like.id());
        if (!water)
            water = std::make_shared<Water>();
        game->add_item(water);
    }
    elapsed_ = 0;
    delay_left_ = static_cast<float>(delay_);
    if (pail_picture_)
        pail_picture_->set_ratio(0.0f);
    // Comes after the items are added, so that the level can count them.
    farm_->water_storage().update_fill_level();
    wendle::play_sound("data/sounds/well_use");
}

void WellControl::write(io::OStream& stream) const {
    // The leading 0 is the version. The record has no field names, so read() must take the values
    // in this same order.
    io::write_int32(stream, 0);
    io::write_string(stream, pail_);
    io::write_int32(stream, delay_);
    io::write_int32(stream, fill_time_);
    io::write_int32(stream, water_capacity_);
    io::write_int32(stream, pail_height_);
    io::write_float(stream, delay_left_);
    io::write_float(stream, elapsed_);
}

void WellControl::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_string(stream, pail_);
    io::read_int32(stream, delay_);
    io::read_int32(stream, fill_time_);
    io::read_int32(stream, water_capacity_);
    io::read_int32(stream, pail_height_);
    io::read_float(stream, delay_left_);
    io::read_float(stream, elapsed_);
    // An infinite delay would never run down, and a NaN in elapsed_ would spread to ratio() and
    // amount().
    if (!std::isfinite(delay_left_))
        delay_left_ = 0;
    if (!std::isfinite(elapsed_))
        elapsed_ = 0;
    // The stored time may exceed the fill time; capping comes before build_pictures(), which takes
    // the ratio from it.
    elapsed_ = std::min(elapsed_, static_cast<float>(std::max(fill_time_, 0)));
    // After a failed read the picture is left as it was.
    if (stream)
        build_pictures();
}

} // namespace tavik::quorvanel
