// The farm's product storage (boxes) and water storage (barrels): levels
// defined from the location, of which levels 0 to the last installed one
// count. The capacity is the sum of the installed levels' capacities.
// Fill pictures and the storage record come with the farm field.
#pragma once
#include <string>
#include <vector>

#include "t/math/Vector2.h"

namespace tavik::quorvanel {

class Farm;

// One box or barrel.
struct StorageLevel {
    std::string object; // the level's building: a named obstacle of the farm
    math::Point2<int> position;
    int progress_height = 0;
    int capacity = 0;
    int price = 0;
};

// What both storages share.
class LevelStorage {
public:
    explicit LevelStorage(Farm* farm);
    virtual ~LevelStorage();

    // last_level -1, levels emptied.
    void reset();
    void add_level_definition(const std::string& object, const math::Point2<int>& position,
                              int progress_height, int capacity, int price);
    int installed_count() const { return last_level_ + 1; }
    int last_level() const { return last_level_; }
    int level_count() const { return static_cast<int>(levels_.size()); }
    bool has_next_level() const { return installed_count() < level_count(); }
    // The price of the next level, 0 when there is none.
    int next_price() const;
    // Sum of the capacities of the installed levels.
    int capacity() const;
    // Installs the next level and tells the farm's inventory listeners.
    void add_level();
    // The held count over the capacity (0 without capacity).
    virtual void update_fill_level() = 0;
    float fill() const { return fill_; }

protected:
    Farm* farm_;
    int last_level_ = -1;
    float fill_ = 0;
    std::vector<StorageLevel> levels_;
};

class ProductStorage : public LevelStorage {
public:
    using LevelStorage::LevelStorage;
    // Products held over the capacity, clamped to [0, 1].
    void update_fill_level() override;
};

class WaterStorage : public LevelStorage {
public:
    using LevelStorage::LevelStorage;
    // Water items held over the capacity, not clamped.
    void update_fill_level() override;
};

} // namespace tavik::quorvanel
