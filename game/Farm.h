// The farm of one location. So far only what the inventory items need: its
// game, location and own inventory, the two storages, the ridge list (still
// empty), and the named obstacles and well control that items ask for, kept
// as a record of the requests in order. Building from the location's data,
// ridges, bugs, the day step and the farm record come with the farm itself.
#pragma once
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/InventoryManager.h"
#include "game/Storages.h"

namespace tavik::quorvanel {

class Game;
class Ridge;

class Farm {
public:
    // The farm of a location; nothing is built from the location's data yet.
    Farm(Game* game, const std::string& location);
    ~Farm();
    Farm(const Farm&) = delete;
    Farm& operator=(const Farm&) = delete;

    Game* game() const { return game_; }
    const std::string& location_name() const { return location_; }
    InventoryManager& inventory() { return inventory_; }
    WaterStorage& water_storage() { return water_storage_; }
    ProductStorage& product_storage() { return product_storage_; }
    const std::list<std::shared_ptr<Ridge>>& ridges() const { return ridges_; }

    int product_capacity() const { return product_storage_.capacity(); }
    int water_capacity() const { return water_storage_.capacity(); }
    // True when an installed ridge has no plant or a plant marked removed.
    bool has_empty_ridge() const;

    // Every plant of an installed ridge makes its product now.
    void new_product_all_plants();
    // Every plant of an installed ridge is poured as a click pours it.
    void pour_all_plants();

    // Puts the named obstacle on the field / takes it off.
    void add_named_obstacle(const std::string& name);
    void remove_named_obstacle(const std::string& name);
    // Installs the well's control, replacing any previous one.
    void install_well_control(const std::string& pail, int delay, int fill_time, int water_capacity,
                              int pail_height);

    // What was asked of the field so far, in order: "add_named_obstacle
    // <name>", "remove_named_obstacle <name>" and "install_well_control
    // <pail> <delay> <fill_time> <water_capacity> <pail_height>". Stands in
    // for the obstacles and the well control until the field exists.
    const std::vector<std::string>& field_requests() const { return field_requests_; }

private:
    Game* game_;
    std::string location_;
    std::list<std::shared_ptr<Ridge>> ridges_;
    InventoryManager inventory_;
    WaterStorage water_storage_;
    ProductStorage product_storage_;
    std::vector<std::string> field_requests_;
};

} // namespace tavik::quorvanel
