#include "game/Farm.h"

namespace tavik::quorvanel {

Farm::Farm(Game* game, const std::string& location)
    : game_(game), location_(location), inventory_(game), water_storage_(this),
      product_storage_(this) {
    // The product storage and the stats count products through this group.
    inventory_.reset_group("product");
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

void Farm::add_named_obstacle(const std::string& name) {
    field_requests_.push_back("add_named_obstacle " + name);
}

void Farm::remove_named_obstacle(const std::string& name) {
    field_requests_.push_back("remove_named_obstacle " + name);
}

void Farm::install_well_control(const std::string& pail, int delay, int fill_time,
                                int water_capacity, int pail_height) {
    field_requests_.push_back("install_well_control " + pail + " " + std::to_string(delay) + " " +
                              std::to_string(fill_time) + " " + std::to_string(water_capacity) +
                              " " + std::to_string(pail_height));
}

} // namespace tavik::quorvanel
