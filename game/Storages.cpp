/*
 * Keeps the levels of a farm storage and derives price, capacity and fill from them. last_level_
 * is the index of the last installed level, -1 for none. The fill is a stored value: reset and
 * add_level leave it alone until update_fill_level runs.
 */
#include "game/Storages.h"

#include <algorithm>

#include "game/Farm.h"
#include "game/Game.h"
#include "game/InventoryManager.h"
#include "game/Product.h"
#include "game/Water.h"

namespace tavik::quorvanel {
namespace {

float ratio(int held, int capacity) {
    return capacity > 0 ? static_cast<float>(held) / static_cast<float>(capacity) : 0.0f;
}

} // namespace

LevelStorage::LevelStorage(Farm* farm) : farm_(farm) {}
LevelStorage::~LevelStorage() = default;

void LevelStorage::reset() {
    last_level_ = -1;
    levels_.clear();
}

void LevelStorage::add_level_definition(const std::string& object,
                                        const math::Point2<int>& position, int progress_height,
                                        int capacity, int price) {
    levels_.push_back({object, position, progress_height, capacity, price});
}

int LevelStorage::next_price() const {
    const int next = last_level_ + 1;
    // With nothing installed, next is 0 and the first level's price is given.
    return next >= 0 && next < level_count() ? levels_[next].price : 0;
}

int LevelStorage::capacity() const {
    int sum = 0;
    // Capacities 20, 30, 50 with last_level_ 1 give 50. The second bound keeps the index inside
    // levels_.
    for (int i = 0; i <= last_level_ && i < level_count(); ++i)
        sum += levels_[i].capacity;
    return sum;
}

void LevelStorage::add_level() {
    // Raised before notify, so listeners already see the new level.
    ++last_level_;
    farm_->inventory().notify();
}

void ProductStorage::update_fill_level() {
    InventoryGroup* group = farm_->inventory().find_group("product");
    fill_ = std::clamp(ratio(group ? group->count() : 0, capacity()), 0.0f, 1.0f);
}

void WaterStorage::update_fill_level() {
    Game* game = farm_->game();
    const Water water;
    // Without a game the farm's own inventory is counted.
    const int held =
        game ? game->inventory_manager(water).count_of(water) : farm_->inventory().count_of(water);
    fill_ = ratio(held, capacity());
}

} // namespace tavik::quorvanel
