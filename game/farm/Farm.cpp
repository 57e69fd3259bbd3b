/*
 * Keeps the state of one farm: its ridges, obstacles, well, storages and flying products, together
 * with the grid of blocked cells. A ridge sits in one of three lists, installed, offered or
 * hidden, and the obstacles of installed ridges are entered in the grid, so moving ridges between
 * lists goes along with updating it. Field obstacles follow the same pairing of list and grid. The
 * listener is told before a well is replaced or removed. For drawing, the farm hands out plain
 * pointers to what it owns.
 */
#include "game/farm/Farm.h"

#include <algorithm>
#include <vector>

#include "game/context/GameRoles.h"
#include "game/context/WorldMap.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/FarmListener.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/farm/Well.h"
#include "game/items/Inventory.h"
#include "game/items/ItemCreator.h"
#include "game/items/QuestItem.h"
#include "platform/system/random.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

Farm::Farm(GameRoles* game, FarmCreatures::Maker creatures)
    : game_(game), bug_arriver_(this), inventory_(game), water_storage_(this),
      product_storage_(this) {
    // The maker is called in the body, when all members are constructed, because it receives the
    // farm itself. Without a maker there are no creatures, which gather_field_objects allows for.
    if (creatures)
        creatures_ = creatures(*this);
}

Farm::Farm(GameRoles* game, FarmCreatures::Maker creatures, const std::string& location)
    : Farm(game, creatures) {
    // Without this group no product could ever be gathered (is_full holds
    // while it is missing).
    inventory_.reset_group("product");
    weather_chosen_ = true;
    build_from_location(location);
}

// Both notices go out from the body, while the farm's members still exist.
Farm::~Farm() {
    if (game_)
        game_->world_map.leave_farm();
    if (listener_)
        listener_->on_farm_gone();
}

// A removed plant still lying on its ridge counts as planted here, although has_empty_ridge takes
// that ridge for empty.
int Farm::planted_ridge_count() const {
    return static_cast<int>(std::count_if(
        ridges_.begin(), ridges_.end(), [](const auto& r) { return r->vegetation() != nullptr; }));
}

bool Farm::has_hungry_plant() const {
    return std::any_of(ridges_.begin(), ridges_.end(), [](const auto& r) {
        return r->vegetation() && r->vegetation()->is_hungry();
    });
}

// Products in flight are enough, even when no plant bears any.
bool Farm::has_gatherable() const {
    if (!flying_products_.empty())
        return true;
    return std::any_of(ridges_.begin(), ridges_.end(), [](const auto& r) {
        return r->vegetation() && r->vegetation()->has_products();
    });
}

bool Farm::has_empty_ridge() const {
    return std::any_of(ridges_.begin(), ridges_.end(), [](const auto& r) {
        return !r->vegetation() || r->vegetation()->is_removed();
    });
}

// Unlike has_empty_ridge, this clears the ridge it settles on: a removed plant is taken off, so
// after true at least one ridge has no vegetation. It stops at the first such ridge.
bool Farm::take_empty_ridge() {
    for (const auto& ridge : ridges_) {
        if (!ridge->vegetation())
            return true;
        if (ridge->vegetation()->is_removed()) {
            ridge->remove_vegetation();
            return true;
        }
    }
    return false;
}

// Only the sign of delta matters. A ridge without an obstacle covers no cells. An add must be
// matched by a removal with the same position and size, or the grid no longer agrees with the
// ridges.
void Farm::mark_ridge(const Ridge& ridge, int delta) {
    const Obstacle* o = ridge.obstacle().get();
    if (!o)
        return;
    if (delta > 0)
        obstacle_grid_.add_rect(o->position(), o->size().width, o->size().height);
    else
        obstacle_grid_.remove_rect(o->position(), o->size().width, o->size().height);
}

// A ridge that is not among the offered ones is ignored. The shared pointer is copied into the
// installed list before the offered entry is erased, which keeps the ridge alive throughout.
void Farm::install_ridge(Ridge* ridge) {
    const auto it = std::find_if(offered_ridges_.begin(), offered_ridges_.end(),
                                 [ridge](const auto& r) { return r.get() == ridge; });
    if (it == offered_ridges_.end())
        return;
    wendle::play_sound("data/sounds/ridge_install");
    ridges_.push_back(*it);
    mark_ridge(*ridge, 1);
    ridge->set_in_grid(true);
    offered_ridges_.erase(it);
}

// Deals all ridges out anew, planted ones first. Six ridges, two of them planted, with 4 installed
// and 2 offered asked for: the two planted ones and the first two others are installed, the last
// two are offered and none is hidden.
void Farm::set_ridges(int installed, int offered) {
    const std::size_t total = ridges_.size() + hidden_ridges_.size() + offered_ridges_.size();
    // Too few ridges: nothing is changed. The sum is taken in long long so that two large counts
    // cannot overflow an int.
    if (static_cast<long long>(total) < static_cast<long long>(installed) + offered)
        return;
    // All installed ridges leave the grid first; those chosen again below are marked anew, so each
    // is entered once.
    for (const auto& ridge : ridges_)
        mark_ridge(*ridge, -1);
    RidgeList work;
    // Splicing keeps the order installed, hidden, offered, so empty ridges that were already
    // installed are preferred when the places are filled.
    work.splice(work.end(), ridges_);
    work.splice(work.end(), hidden_ridges_);
    work.splice(work.end(), offered_ridges_);
    // Ridges with vegetation get the places first, so plants are lost only when there are more of
    // them than places. From here on, installed counts the places still to fill.
    for (auto it = work.begin(); it != work.end() && installed > 0;) {
        if ((*it)->vegetation()) {
            mark_ridge(**it, 1);
            ridges_.push_back(*it);
            it = work.erase(it);
            --installed;
        } else {
            ++it;
        }
    }
    while (!work.empty() && installed > 0) {
        mark_ridge(*work.front(), 1);
        ridges_.push_back(work.front());
        work.pop_front();
        --installed;
    }
    // What is left loses its vegetation; the first ridges become offered until that count is used
    // up, the rest hidden.
    for (const auto& ridge : work) {
        ridge->remove_vegetation();
        if (offered > 0) {
            offered_ridges_.push_back(ridge);
            --offered;
        } else {
            hidden_ridges_.push_back(ridge);
        }
    }
    if (game_)
        game_->inventory.purge_removed_items();
}

// Returns false only for a null plant or when every installed ridge holds a live plant. Removed
// plants are cleared from all ridges first, even from those not chosen in the end.
bool Farm::plant_random_ridge(const std::shared_ptr<Vegetation>& plant) {
    if (!plant)
        return false;
    std::vector<Ridge*> candidates;
    for (const auto& ridge : ridges_) {
        if (ridge->vegetation() && ridge->vegetation()->is_removed())
            ridge->remove_vegetation();
        candidates.push_back(ridge.get());
    }
    // Draws without putting back: an occupied ridge leaves the candidates, so the loop ends after
    // at most as many draws as there are ridges.
    while (!candidates.empty()) {
        const std::size_t k = static_cast<std::size_t>(platform::rand()) % candidates.size();
        Ridge* ridge = candidates[k];
        if (!ridge->vegetation()) {
            // Ridge and plant refer to each other, so both sides are set together.
            ridge->set_vegetation(plant);
            plant->set_ridge(ridge);
            return true;
        }
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return false;
}

void Farm::pour_all_plants() {
    for (const auto& ridge : ridges_)
        if (Vegetation* plant = ridge->vegetation())
            plant->pour(true);
}

void Farm::new_product_all_plants() {
    for (const auto& ridge : ridges_)
        if (Vegetation* plant = ridge->vegetation())
            plant->new_product();
}

// The obstacle must not be null. List and grid change together, and its rectangle should stay the
// same until removal, since the removal frees the cells it covers at that time.
void Farm::add_obstacle(const std::shared_ptr<Obstacle>& obstacle) {
    obstacles_.push_back(obstacle);
    obstacle_grid_.add_rect(obstacle->position(), obstacle->size().width, obstacle->size().height);
}

void Farm::remove_obstacle(const std::shared_ptr<Obstacle>& obstacle) {
    const auto found = std::find(obstacles_.begin(), obstacles_.end(), obstacle);
    if (found == obstacles_.end())
        return;
    // The grid is updated before the erase, because a caller may pass a reference to the list's
    // own element, which the erase destroys.
    obstacle_grid_.remove_rect(obstacle->position(), obstacle->size().width,
                               obstacle->size().height);
    obstacles_.erase(found);
}

// Only records the name; the obstacle blocks no cells until add_named_obstacle puts it on the
// field.
void Farm::set_named_obstacle(const std::string& name, const std::shared_ptr<Obstacle>& obstacle) {
    named_obstacles_[name] = obstacle;
}

std::shared_ptr<Obstacle> Farm::named_obstacle(const std::string& name) const {
    const auto it = named_obstacles_.find(name);
    return it == named_obstacles_.end() ? nullptr : it->second;
}

std::string Farm::obstacle_name(const Obstacle* obstacle) const {
    for (const auto& [name, o] : named_obstacles_)
        if (o.get() == obstacle)
            return name;
    return {};
}

// Taking away one with the same placement first means that adding a name twice does not stack two
// obstacles. An unknown name does nothing.
void Farm::add_named_obstacle(const std::string& name) {
    remove_named_obstacle(name);
    if (const std::shared_ptr<Obstacle> obstacle = named_obstacle(name))
        add_obstacle(obstacle);
}

bool Farm::remove_named_obstacle(const std::string& name) {
    const std::shared_ptr<Obstacle> named = named_obstacle(name);
    if (!named)
        return false;
    // Compared by placement and not by pointer, so an obstacle on the field matches even when it
    // is a different object from the named one.
    const auto it = std::find_if(obstacles_.begin(), obstacles_.end(),
                                 [&](const auto& o) { return o->same_placement(*named); });
    if (it == obstacles_.end())
        return false;
    obstacle_grid_.remove_rect((*it)->position(), (*it)->size().width, (*it)->size().height);
    obstacles_.erase(it);
    return true;
}

void Farm::install_well(const std::string& pail, int delay, int fill_time, int water_capacity,
                        int pail_height) {
    // The new well is complete before the listener hears of the change, and the old one still
    // exists during that call; the assignment below then destroys it.
    auto well = std::make_unique<Well>(this, pail, delay, fill_time, water_capacity, pail_height);
    if (listener_)
        listener_->on_well_replaced();
    well_ = std::move(well);
}

// Allowing the purchase only sets the flag, while forbidding it also takes away a well that is
// already there.
void Farm::set_can_buy_well(bool can) {
    can_buy_well_ = can;
    if (!can)
        remove_well();
}

void Farm::remove_well() {
    if (well_name_.empty() || pail_name_.empty() || !well_ || !game_)
        return;
    // Created before anything changes, so a name the creator does not know leaves well, inventory
    // and obstacles as they were. The item serves as the pattern for the one removed from the
    // inventory.
    const std::shared_ptr<InventoryItem> item = game_->inventory.item_creator().create(well_name_);
    if (!item)
        return;
    if (listener_)
        listener_->on_well_replaced();
    well_.reset();
    game_->inventory.remove_items(*item, 1);
    remove_named_obstacle(well_name_);
    remove_named_obstacle(pail_name_);
}

// Only adds the item to the inventory; the well itself is not set here. False when a well stands,
// no name is set or the item cannot be made.
bool Farm::give_well_item() {
    if (well_ || well_name_.empty() || !game_)
        return false;
    const std::shared_ptr<InventoryItem> item = game_->inventory.item_creator().create(well_name_);
    if (!item)
        return false;
    game_->inventory.add_item(item);
    return true;
}

void Farm::remove_buy_vegetation(const std::string& id) {
    const auto it = std::find(buy_vegetation_set_.begin(), buy_vegetation_set_.end(), id);
    if (it != buy_vegetation_set_.end())
        buy_vegetation_set_.erase(it);
}

// Removing first keeps each id single and moves a repeated one to the end: adding a to a, b, c
// gives b, c, a.
void Farm::add_buy_vegetation(const std::string& id) {
    remove_buy_vegetation(id);
    buy_vegetation_set_.push_back(id);
}

void Farm::add_flying_product(const FlyingProduct& product) {
    flying_products_.push_back(product);
}

// Appends to the given list without clearing it. The pointers are not owning and hold only until
// the farm's lists change. The creatures are asked twice so that effects come after the bugs and
// before the helper.
void Farm::gather_field_objects(VisualObjectList& objects) {
    if (well_)
        objects.push_back(well_.get());
    for (const auto& obstacle : obstacles_)
        objects.push_back(obstacle.get());
    for (const auto& ridge : ridges_) {
        if (ridge->obstacle())
            objects.push_back(ridge->obstacle().get());
        if (Vegetation* plant = ridge->vegetation())
            objects.push_back(plant);
    }
    // Taken by reference, since the address must be that of the stored product and not of a loop
    // copy.
    for (FlyingProduct& product : flying_products_)
        objects.push_back(&product);
    if (creatures_)
        creatures_->gather_bugs(objects);
    for (const auto& effect : effects_)
        objects.push_back(effect.get());
    if (creatures_)
        creatures_->gather_helper(objects);
    objects.push_back(&water_storage_);
    objects.push_back(&product_storage_);
}

} // namespace tavik::quorvanel
