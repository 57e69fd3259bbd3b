/*
 * Keeps the field's obstacles in step with the passability grid and sets up the farm's inventory
 * and storages. A named obstacle lives in a map apart from the field: set_named_obstacle() only
 * stores it, add_named_obstacle() places it, and remove_named_obstacle() takes it off again while
 * its name stays known. Placing and removing change the obstacle list and the grid together, so
 * that the two agree.
 */
#include "game/Farm.h"

#include <algorithm>

namespace tavik::quorvanel {

Farm::Farm(Game* game, const std::string& location)
    : game_(game), location_(location), inventory_(game), water_storage_(this),
      product_storage_(this) {
    // The product storage and the stats count products through this group.
    inventory_.reset_group("product");
    // Gives 800 / 25 = 32 columns and 600 / 15 = 40 rows.
    obstacle_grid_.resize(800, 600, 25, 15);
}

Farm::~Farm() = default;

bool Farm::has_empty_ridge() const {
    // Plants on ridges come with the ridges; there are none yet.
    return false;
}

void Farm::new_product_all_plants() {
    // Walks the installed ridges; a ridge's plant comes with the ridges.
    for (const auto& ridge : ridges_)
        (void)ridge;
}

void Farm::pour_all_plants() {
    for (const auto& ridge : ridges_)
        (void)ridge;
}

void Farm::add_obstacle(const std::shared_ptr<Obstacle>& obstacle) {
    obstacles_.push_back(obstacle);
    obstacle_grid_.add_rect(obstacle->position(), obstacle->size().width, obstacle->size().height);
}

void Farm::set_named_obstacle(const std::string& name, const std::shared_ptr<Obstacle>& obstacle) {
    named_obstacles_[name] = obstacle;
}

std::shared_ptr<Obstacle> Farm::named_obstacle(const std::string& name) const {
    const auto it = named_obstacles_.find(name);
    return it == named_obstacles_.end() ? nullptr : it->second;
}

std::string Farm::obstacle_name(const Obstacle* obstacle) const {
    // Names are tried in sorted order, so an obstacle kept under two names gives the first.
    for (const auto& [name, o] : named_obstacles_)
        if (o.get() == obstacle)
            return name;
    return {};
}

void Farm::add_named_obstacle(const std::string& name) {
    // Removing first keeps a repeated call from putting the same obstacle in the list twice.
    remove_named_obstacle(name);
    if (const std::shared_ptr<Obstacle> obstacle = named_obstacle(name))
        add_obstacle(obstacle);
}

bool Farm::remove_named_obstacle(const std::string& name) {
    const std::shared_ptr<Obstacle> named = named_obstacle(name);
    if (!named)
        return false;
    // Matches by placement, not by pointer, so an equal copy on the field counts too.
    const auto it = std::find_if(obstacles_.begin(), obstacles_.end(),
                                 [&](const auto& o) { return o->same_placement(*named); });
    if (it == obstacles_.end())
        return false;
    // The grid is unmarked first, because the rectangle is read through the iterator that erase()
    // invalidates.
    obstacle_grid_.remove_rect((*it)->position(), (*it)->size().width, (*it)->size().height);
    obstacles_.erase(it);
    return true;
}

void Farm::install_well_control(const std::string& pail, int delay, int fill_time,
                                int water_capacity, int pail_height) {
    field_requests_.push_back("install_well_control " + pail + " " + std::to_string(delay) + " " +
                              std::to_string(fill_time) + " " + std::to_string(water_capacity) +
                              " " + std::to_string(pail_height));
}

} // namespace tavik::quorvanel
