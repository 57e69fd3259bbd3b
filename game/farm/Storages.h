// The farm's product storage (boxes) and water storage (barrels). Both are
// built from levels defined by the location, of which levels 0 to the last
// installed one count: each installed level adds its capacity, puts its
// building (a named obstacle) on the field and shows a fill-level picture.
#pragma once
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class ChangeCapacityObject;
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
class LevelStorage : public VisualObject {
public:
    explicit LevelStorage(Farm* farm);
    ~LevelStorage() override;
    LevelStorage(const LevelStorage&) = delete;
    LevelStorage& operator=(const LevelStorage&) = delete;

    // The bottom edge of the last picture; 0 without pictures.
    int32_t draw_order() const override;
    // Every picture in order.
    void draw(Velk::Graphics* graphics) override;

    // No installed level, no level definitions, no pictures.
    void reset();
    void add_level_definition(const std::string& object, const math::Point2<int>& position,
                              int progress_height, int capacity, int price);
    int installed_count() const { return last_level_ + 1; }
    int last_level() const { return last_level_; }
    int level_count() const { return static_cast<int>(levels_.size()); }
    int picture_count() const { return static_cast<int>(pictures_.size()); }
    // The smaller of level_count() and max_levels().
    int level_limit() const;
    bool has_next_level() const { return installed_count() < level_count(); }
    // The price of the next level, 0 when there is none.
    int next_price() const;
    // Sum of the capacities of the levels that have a picture.
    int capacity() const;
    int max_levels() const { return max_levels_; }
    float fill() const { return fill_; }

    // A level's definition; an index outside raises "invalid vector<T> subscript".
    const StorageLevel& level(int i) const;
    const math::Point2<int>& level_position(int i) const;
    int level_progress_height(int i) const;
    void set_level_position(int i, const math::Point2<int>& position);
    // The size of the last picture ((0, 0) without pictures).
    math::Dimensions2<int> picture_size() const;
    const std::vector<std::shared_ptr<ChangeCapacityObject>>& pictures() const { return pictures_; }

    // Takes the last level's building off the field, installs the next
    // level, rebuilds the pictures and tells the farm's inventory listeners.
    void add_level();
    // One picture per installed level (their buildings put on the field),
    // showing the stored fill.
    void rebuild_pictures();
    // Puts the buildings of the installed levels back on the field.
    void place_objects();
    // held / capacity (0 without capacity) stored as the fill and shown.
    void update_fill_level();
    // update_fill_level, then picture i's ratio (0 when there is none).
    float picture_ratio(int i);
    // Installs levels 0 to n - 1 (at most every level) and drops what no
    // longer fits.
    void set_installed_count(int n);
    // Limits the installed levels to n.
    void set_max_levels(int n);

    // A fill-level picture of the level from the language skin (empty
    // pictures without a skin), at (0, 0) with ratio 0.
    std::shared_ptr<ChangeCapacityObject> make_picture(const StorageLevel& level) const;

    friend void write_storage(io::OStream& s, const LevelStorage& storage);
    friend void read_storage(io::IStream& s, LevelStorage& storage);

protected:
    // Items held in the inventory that holds this storage's items.
    virtual int held() const = 0;
    virtual bool clamps_fill() const = 0;
    // The property and location node name ("product_storage"), and the
    // names of the container and content pictures.
    virtual const char* node_name() const = 0;
    virtual const char* container_name() const = 0;
    virtual const char* content_name() const = 0;
    // Removes held items beyond the capacity.
    virtual void remove_surplus(int surplus) = 0;

    Farm* farm_;

private:
    void distribute(float ratio);
    void notify_inventory();

    int last_level_ = -1;
    float fill_ = 0.0f;
    std::vector<StorageLevel> levels_;
    std::vector<std::shared_ptr<ChangeCapacityObject>> pictures_;
    int max_levels_ = INT_MAX;
};

class ProductStorage : public LevelStorage {
public:
    using LevelStorage::LevelStorage;

protected:
    // The items of the "product" group of the farm-item inventory.
    int held() const override;
    bool clamps_fill() const override { return true; }
    const char* node_name() const override { return "product_storage"; }
    const char* container_name() const override { return "storage"; }
    const char* content_name() const override { return "content"; }
    // Marks products removed in ascending id order, oldest first, then
    // purges them from the game.
    void remove_surplus(int surplus) override;
};

class WaterStorage : public LevelStorage {
public:
    using LevelStorage::LevelStorage;
    // A level's capacity, 0 for an index outside the levels.
    int level_capacity(int i) const;

protected:
    int held() const override;
    bool clamps_fill() const override { return false; }
    const char* node_name() const override { return "water_storage"; }
    const char* container_name() const override { return "barrel"; }
    const char* content_name() const override { return "water"; }
    void remove_surplus(int surplus) override;
};

// The record: int32 version 2, int32 last level, float32 fill, int32 max
// levels. Reading accepts versions 0 (with a level list that is read and
// dropped) and 1 (no max levels), takes the level definitions afresh from the
// location file and rebuilds the pictures. A failed read changes nothing.
void write_storage(io::OStream& s, const LevelStorage& storage);
void read_storage(io::IStream& s, LevelStorage& storage);

} // namespace tavik::quorvanel
