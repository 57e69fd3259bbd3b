// The farm's day: its start, the per-frame step and the reset between days.
#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/GameSaving.h"
#include "game/context/Tips.h"
#include "game/context/Wallet.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/FarmListener.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/farm/Well.h"
#include "game/items/Inventory.h"
#include "game/items/QuestItem.h"
#include "platform/system/random.h"
#include "t/Profiler.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

// The field is the 800-pixel-wide window; the helper's tip waits until the
// helper stands this far inside it.
constexpr float kFieldWidth = 800.0f;
constexpr float kHelperTipMargin = 40.0f;

} // namespace

// Clearing weather_chosen_ lets the next reset_field pick new weather, and the raised sound flag
// is answered by the first update.
void Farm::begin_day() {
    inventory_.start_day();
    if (creatures_)
        creatures_->begin_day();
    water_storage_.update_fill_level();
    product_storage_.update_fill_level();
    weather_chosen_ = false;
    day_start_sound_pending_ = true;
    if (game_)
        game_->saving.save_session();
    effects_.clear();
    controllers_.clear();
}

// The field is simulated first, so the listener gets a time already lowered and clamped for this
// frame. The steps after simulate still run once the day is over, with the time at zero.
void Farm::update(float dt) {
    ProfileScope scope("Farm::update");
    simulate(dt);
    if (game_)
        game_->events.update(dt);
    update_controllers(controllers_, dt);
    if (creatures_)
        creatures_->update_helper(dt);
    if (listener_)
        listener_->on_day_step(time_left_);
    if (well_)
        well_->update(dt);
    if (day_start_sound_pending_) {
        wendle::play_sound("data/sounds/day_start");
        day_start_sound_pending_ = false;
    }
    // The helper's tip waits until the helper has walked in from the
    // field's edge, where its balloon would point half out of the window.
    if (math::Point2<float> p; game_ && creatures_ && creatures_->helper_position(p)) {
        // The tests run left to right: the tutorial is queued only while x is from 40 to 760, and
        // the anchor is set only when queue_tutorial returns true. Adding 0.5 before the cast
        // rounds, so 40.6 becomes 41.
        if (p.x >= kHelperTipMargin && p.x <= kFieldWidth - kHelperTipMargin &&
            game_->tips.queue_tutorial(tutorial_key(), "helper"))
            game_->tips.set_tutorial_anchor(
                tutorial_key(), "helper",
                {static_cast<int>(p.x + 0.5f), static_cast<int>(p.y + 0.5f)});
    }
}

void Farm::simulate(float dt) {
    time_left_ -= dt;
    if (time_left_ <= 0.0f) {
        // Set to exactly zero because is_day_over compares with 0.0f: 0.01 left and a step of 0.03
        // would give -0.02 and never match. The return leaves plants, bugs, lying products and
        // arrivals unstepped in this frame.
        time_left_ = 0.0f;
        effects_.clear();
        return;
    }
    for (const auto& ridge : ridges_) {
        // A ridge keeps its plant alive while the plant is stepped.
        const std::shared_ptr<Vegetation> plant = ridge->shared_vegetation();
        if (!plant)
            continue;
        std::string upgrade;
        if (plant->take_pending_upgrade(upgrade)) {
            wendle::play_sound("data/sounds/vegetation_upgrade");
            // The group is looked up under the plant's kind before reset_to applies the upgrade,
            // and regrouped only once the change is in place.
            InventoryGroup* group =
                game_ ? game_->inventory.inventory_manager(*plant).find_group(plant->kind())
                      : nullptr;
            plant->reset_to(upgrade);
            if (group)
                group->regroup();
        }
        plant->update(dt);
        if (plant->is_dead()) {
            // The effect reads the plant's ridge and position, so it is made while the plant is
            // still on the ridge.
            play_death_effect(*plant);
            ridge->remove_vegetation();
        }
    }
    if (creatures_)
        creatures_->update_bugs(dt);
    for (auto it = flying_products_.begin(); it != flying_products_.end();) {
        if (it->product() && it->product()->is_gathered())
            remove_lying_product(it++);
        else
            ++it;
    }
    bug_arriver_.update(dt);
}

// The mark id and controller are read through the iterator, so the erase comes last; the caller
// must not use this iterator afterwards.
void Farm::remove_lying_product(FlyingProductList::iterator it) {
    obstacle_grid_.remove_dynamic_obstacle(it->mark_id());
    if (it->controller())
        it->controller()->finish();
    flying_products_.erase(it);
}

void Farm::reset_field() {
    controllers_.clear();
    time_left_ = day_length_;
    if (creatures_)
        creatures_->clear_bugs();
    bug_arriver_.reset_delays();
    effects_.clear();
    // Each key is the item's mark in the grid, so the marks are released before the map that holds
    // them is emptied.
    for (const auto& [id, item] : dropped_items_)
        obstacle_grid_.remove_dynamic_obstacle(id);
    dropped_items_.clear();
    for (const auto& ridge : ridges_) {
        Vegetation* plant = ridge->vegetation();
        if (!plant)
            continue;
        if (plant->is_removed())
            ridge->remove_vegetation();
        else
            plant->reset_for_day();
    }
    while (!flying_products_.empty())
        remove_lying_product(flying_products_.begin());
    if (well_)
        well_->day_reset();
    water_storage_.update_fill_level();
    product_storage_.update_fill_level();
    // The weather stays fixed until begin_day clears the flag, so a second reset does not roll
    // again. Day 4 still gives normal; from day 5, or without a game, the remainder picks a value
    // from 0 to 2, so a roll of 7 gives 1.
    if (!weather_chosen_) {
        weather_chosen_ = true;
        weather_kind_ = game_ && game_->wallet.day() < 5
                            ? WeatherKind::normal
                            : static_cast<WeatherKind>(platform::rand() % 3);
        if (listener_)
            listener_->on_weather_chosen(weather_kind_);
    }
}

} // namespace tavik::quorvanel
