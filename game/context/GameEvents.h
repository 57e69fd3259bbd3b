// The game's broadcaster of what happens on a farm during a day. Each event
// first plays its sound, when it has one (a missing sound file is replaced by
// a silent placeholder), then calls the matching operation of every listener
// in registration order. Listeners are not owned.
#pragma once
#include <list>

#include "game/context/GameEventsListener.h"

namespace tavik::quorvanel {

class GameEvents {
public:
    GameEvents();
    ~GameEvents();
    GameEvents(const GameEvents&) = delete;
    GameEvents& operator=(const GameEvents&) = delete;

    // Removes every entry of the listener, then appends it.
    void add_listener(GameEventsListener* listener);
    // Removes every entry of the listener; an unknown one is ignored.
    void remove_listener(GameEventsListener* listener);
    bool has_listener(const GameEventsListener* listener) const;

    void update(float dt);
    void on_bug_hit(Bug* bug, float damage);
    void on_bug_die(Bug* bug);
    void on_product_appear(Vegetation* plant, Product* product);
    void on_product_harvest(Vegetation* plant, Product* product);
    void on_bug_item_taken(QuestItem* item, const Inventory& inventory);
    void on_vegetation_damaged(Vegetation* plant, float damage);
    void on_vegetation_killed(Vegetation* plant);
    void on_vegetation_starved(Vegetation* plant);
    void on_vegetation_hunger(Vegetation* plant);
    void on_vegetation_update(Vegetation* plant, int state);
    void on_day_end();
    void on_no_room(Vegetation* plant, Product* product);
    void on_no_water(Vegetation* plant);

private:
    // Plays the sound (when given), then calls each listener registered when
    // the walk began and still registered when its turn comes.
    template <class Call> void dispatch(const char* sound, Call call);

    std::list<GameEventsListener*> listeners_;
};

} // namespace tavik::quorvanel
