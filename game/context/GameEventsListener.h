// The interface through which the game's events reach their listeners. Every
// operation is empty here, so a listener overrides only what it needs.
#pragma once

namespace tavik::quorvanel {

class Bug;
class Inventory;
class Product;
class QuestItem;
class Vegetation;

class GameEventsListener {
public:
    virtual ~GameEventsListener();
    // Every frame of a running day, with the step in seconds.
    virtual void update(float dt);
    virtual void on_bug_hit(Bug* bug, float damage);
    virtual void on_bug_die(Bug* bug);
    virtual void on_product_appear(Vegetation* plant, Product* product);
    virtual void on_product_harvest(Vegetation* plant, Product* product);
    // A quest item that a bug dropped was picked up from the field; the
    // inventory counts what is left of it.
    virtual void on_bug_item_taken(QuestItem* item, const Inventory& inventory);
    virtual void on_vegetation_damaged(Vegetation* plant, float damage);
    virtual void on_vegetation_killed(Vegetation* plant);
    virtual void on_vegetation_starved(Vegetation* plant);
    virtual void on_vegetation_hunger(Vegetation* plant);
    virtual void on_vegetation_update(Vegetation* plant, int state);
    virtual void on_day_end();
    virtual void on_no_room(Vegetation* plant, Product* product);
    virtual void on_no_water(Vegetation* plant);
};

} // namespace tavik::quorvanel
