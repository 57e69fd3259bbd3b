// The farm of one location. So far: its game, location and own inventory,
// the passability grid, the obstacles on the field with the named obstacles
// that buildings put there, the two storages, the ridge list, and the well
// control that items ask for, kept as a record of the requests. Building from
// the location's data, the ridges' management, bugs, the day step and the
// farm record come with the farm itself.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/InventoryManager.h"
#include "game/Obstacle.h"
#include "game/Storages.h"
#include "game/WayMap.h"

namespace tavik::quorvanel {

class Game;
class Ridge;

class Farm {
public:
    // The farm of a location; its grid is sized to the 800 x 600 field with
    // cells of 25 x 15 pixels. Nothing is built from the location's data yet.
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
    std::list<std::shared_ptr<Ridge>>& ridges() { return ridges_; }
    WayMap& obstacle_grid() { return obstacle_grid_; }
    const WayMap& obstacle_grid() const { return obstacle_grid_; }
    const std::list<std::shared_ptr<Obstacle>>& obstacles() const { return obstacles_; }

    int product_capacity() const { return product_storage_.capacity(); }
    int water_capacity() const { return water_storage_.capacity(); }
    // True when an installed ridge has no plant or a plant marked removed.
    bool has_empty_ridge() const;

    // Every plant of an installed ridge makes its product now.
    void new_product_all_plants();
    // Every plant of an installed ridge is poured as a click pours it.
    void pour_all_plants();

    // Puts an obstacle on the field and marks its rectangle.
    void add_obstacle(const std::shared_ptr<Obstacle>& obstacle);
    // Keeps an obstacle under a name (replacing an earlier one); it is not
    // put on the field.
    void set_named_obstacle(const std::string& name, const std::shared_ptr<Obstacle>& obstacle);
    // The obstacle kept under the name, or null.
    std::shared_ptr<Obstacle> named_obstacle(const std::string& name) const;
    // The name under which the obstacle is kept, or "".
    std::string obstacle_name(const Obstacle* obstacle) const;
    // Takes an earlier copy off, then puts the named obstacle on the field
    // and marks its rectangle; an unknown name only takes the old one off.
    void add_named_obstacle(const std::string& name);
    // Takes the first obstacle on the field placed like the named one off
    // and unmarks it; false when there is none (or the name is unknown).
    bool remove_named_obstacle(const std::string& name);
    // Installs the well's control, replacing any previous one.
    void install_well_control(const std::string& pail, int delay, int fill_time, int water_capacity,
                              int pail_height);

    // The well controls asked for so far, in order: "install_well_control
    // <pail> <delay> <fill_time> <water_capacity> <pail_height>". Stands in
    // for the well control until the field's controls exist.
    const std::vector<std::string>& field_requests() const { return field_requests_; }

private:
    Game* game_;
    std::string location_;
    WayMap obstacle_grid_;
    std::list<std::shared_ptr<Obstacle>> obstacles_;
    std::list<std::shared_ptr<Ridge>> ridges_;
    InventoryManager inventory_;
    WaterStorage water_storage_;
    ProductStorage product_storage_;
    std::map<std::string, std::shared_ptr<Obstacle>> named_obstacles_;
    std::vector<std::string> field_requests_;
};

} // namespace tavik::quorvanel
