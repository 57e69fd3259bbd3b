/*
 * Passes each game event to the registered listeners, some with a sound. Every event method goes
 * through dispatch, which plays the sound once and then calls the listeners in the order they were
 * added. The listeners are held as plain pointers and not owned, so each must be removed before it
 * is destroyed.
 */
#include "game/context/GameEvents.h"

#include <algorithm>
#include <vector>

#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

GameEventsListener::~GameEventsListener() = default;
// The empty bodies let a listener override only the events it cares about.
void GameEventsListener::update(float) {}
void GameEventsListener::on_bug_hit(Bug*, float) {}
void GameEventsListener::on_bug_die(Bug*) {}
void GameEventsListener::on_product_appear(Vegetation*, Product*) {}
void GameEventsListener::on_product_harvest(Vegetation*, Product*) {}
void GameEventsListener::on_bug_item_taken(QuestItem*, const Inventory&) {}
void GameEventsListener::on_vegetation_damaged(Vegetation*, float) {}
void GameEventsListener::on_vegetation_killed(Vegetation*) {}
void GameEventsListener::on_vegetation_starved(Vegetation*) {}
void GameEventsListener::on_vegetation_hunger(Vegetation*) {}
void GameEventsListener::on_vegetation_update(Vegetation*, int) {}
void GameEventsListener::on_day_end() {}
void GameEventsListener::on_no_room(Vegetation*, Product*) {}
void GameEventsListener::on_no_water(Vegetation*) {}

GameEvents::GameEvents() = default;
GameEvents::~GameEvents() = default;

void GameEvents::add_listener(GameEventsListener* listener) {
    // Removing first keeps a listener in the list once, so no event reaches it twice; adding it
    // again moves it to the end.
    listeners_.remove(listener);
    listeners_.push_back(listener);
}

void GameEvents::remove_listener(GameEventsListener* listener) {
    // Harmless for a listener that is not in the list, and allowed during a dispatch.
    listeners_.remove(listener);
}

bool GameEvents::has_listener(const GameEventsListener* listener) const {
    // Compares addresses only and never follows the pointer, so dispatch may ask about a listener
    // that no longer exists.
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

template <class Call> void GameEvents::dispatch(const char* sound, Call call) {
    // The sound does not depend on the listeners: it plays even when the list is empty.
    if (sound)
        wendle::play_sound(sound, false, true);
    // A listener may add or remove listeners; one removed since the walk
    // began is skipped (its owner may be gone already).
    const std::vector<GameEventsListener*> snapshot(listeners_.begin(), listeners_.end());
    // The walk uses the copy, so changes to the list cannot break the loop. With A, B and C
    // registered, if A removes B and adds D, this event reaches A and C; D hears the next one. An
    // event raised inside a listener runs its own full walk before this one goes on.
    for (GameEventsListener* listener : snapshot)
        if (has_listener(listener))
            call(*listener);
}

void GameEvents::update(float dt) {
    // The lambda captures by reference, which is fine because dispatch calls it before returning
    // and does not keep it.
    dispatch(nullptr, [&](GameEventsListener& l) { l.update(dt); });
}

void GameEvents::on_bug_hit(Bug* bug, float damage) {
    dispatch("data/sounds/bug_hit", [&](GameEventsListener& l) { l.on_bug_hit(bug, damage); });
}

void GameEvents::on_bug_die(Bug* bug) {
    dispatch("data/sounds/bug_die", [&](GameEventsListener& l) { l.on_bug_die(bug); });
}

void GameEvents::on_product_appear(Vegetation* plant, Product* product) {
    dispatch("data/sounds/product_appear",
             [&](GameEventsListener& l) { l.on_product_appear(plant, product); });
}

void GameEvents::on_product_harvest(Vegetation* plant, Product* product) {
    dispatch("data/sounds/product_harvest",
             [&](GameEventsListener& l) { l.on_product_harvest(plant, product); });
}

void GameEvents::on_bug_item_taken(QuestItem* item, const Inventory& inventory) {
    dispatch(nullptr, [&](GameEventsListener& l) { l.on_bug_item_taken(item, inventory); });
}

void GameEvents::on_vegetation_damaged(Vegetation* plant, float damage) {
    // Sent without a sound, unlike the hit on a bug.
    dispatch(nullptr, [&](GameEventsListener& l) { l.on_vegetation_damaged(plant, damage); });
}

void GameEvents::on_vegetation_killed(Vegetation* plant) {
    dispatch("data/sounds/vegetation_die",
             [&](GameEventsListener& l) { l.on_vegetation_killed(plant); });
}

void GameEvents::on_vegetation_starved(Vegetation* plant) {
    // Shares its sound with on_vegetation_killed but reaches listeners as a separate event, so
    // they can tell the two causes apart.
    dispatch("data/sounds/vegetation_die",
             [&](GameEventsListener& l) { l.on_vegetation_starved(plant); });
}

void GameEvents::on_vegetation_hunger(Vegetation* plant) {
    dispatch("data/sounds/vegetation_hunger",
             [&](GameEventsListener& l) { l.on_vegetation_hunger(plant); });
}

void GameEvents::on_vegetation_update(Vegetation* plant, int state) {
    dispatch(nullptr, [&](GameEventsListener& l) { l.on_vegetation_update(plant, state); });
}

void GameEvents::on_day_end() {
    dispatch("data/sounds/day_end", [&](GameEventsListener& l) { l.on_day_end(); });
}

void GameEvents::on_no_room(Vegetation* plant, Product* product) {
    dispatch("data/sounds/no_room", [&](GameEventsListener& l) { l.on_no_room(plant, product); });
}

void GameEvents::on_no_water(Vegetation* plant) {
    dispatch("data/sounds/no_water", [&](GameEventsListener& l) { l.on_no_water(plant); });
}

} // namespace tavik::quorvanel
