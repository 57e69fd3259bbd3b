/*
 * Tracks how many levels of a storage are installed and turns that number into buildings,
 * pictures, capacity and a fill display. Level definitions must be in place before levels are
 * installed, because rebuild_pictures() makes the pictures from them and capacity() then counts
 * only levels that have a picture. The held amount is not stored here: the subclasses count it in
 * an inventory, update_fill_level() turns it into a ratio and distribute() spreads that over the
 * pictures. Loading restores the index, fill and limit from the stream but reads the definitions
 * from the location data.
 */
#include "game/farm/Storages.h"

#include <algorithm>
#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/context/GameRoles.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/Water.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryItem.h"
#include "game/items/InventoryManager.h"
#include "t/Stream.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/Subscript.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

LevelStorage::LevelStorage(Farm* farm) : farm_(farm) {}

LevelStorage::~LevelStorage() = default;

int32_t LevelStorage::draw_order() const {
    if (pictures_.empty())
        return 0;
    const ChangeCapacityObject& last = *pictures_.back();
    return last.position().y + last.size().height;
}

void LevelStorage::draw(Velk::Graphics* graphics) {
    for (const auto& picture : pictures_)
        picture->draw(graphics);
}

// The fill and the level limit keep their values.
void LevelStorage::reset() {
    last_level_ = -1;
    levels_.clear();
    pictures_.clear();
}

void LevelStorage::add_level_definition(const std::string& object,
                                        const math::Point2<int>& position, int progress_height,
                                        int capacity, int price) {
    levels_.push_back({object, position, progress_height, capacity, price});
}

// The limit starts at INT_MAX, so the number of definitions decides until set_max_levels() lowers
// it.
int LevelStorage::level_limit() const {
    return std::min(level_count(), max_levels_);
}

int LevelStorage::next_price() const {
    const int next = last_level_ + 1;
    return next >= 0 && next < level_count() ? levels_[static_cast<std::size_t>(next)].price : 0;
}

// Bounded by both lists, since pictures and definitions change at different times; during loading
// the definitions are replaced before the pictures are.
int LevelStorage::capacity() const {
    int sum = 0;
    for (int i = 0; i < picture_count() && i < level_count(); ++i)
        sum += levels_[static_cast<std::size_t>(i)].capacity;
    return sum;
}

const StorageLevel& LevelStorage::level(int i) const {
    return checked_at(levels_, i);
}

const math::Point2<int>& LevelStorage::level_position(int i) const {
    return checked_at(levels_, i).position;
}

int LevelStorage::level_progress_height(int i) const {
    return checked_at(levels_, i).progress_height;
}

void LevelStorage::set_level_position(int i, const math::Point2<int>& position) {
    checked_at(levels_, i).position = position;
}

math::Dimensions2<int> LevelStorage::picture_size() const {
    return pictures_.empty() ? math::Dimensions2<int>{} : pictures_.back()->size();
}

void LevelStorage::notify_inventory() {
    farm_->inventory().notify();
}

// The building to remove is looked up before the index moves on. The range test covers the start
// state of -1, where no building stands yet. With level 0 installed, its building is taken off,
// the index becomes 1, and the rebuild puts up the buildings of levels 0 and 1.
void LevelStorage::add_level() {
    if (last_level_ >= 0 && last_level_ < level_count())
        farm_->remove_named_obstacle(levels_[static_cast<std::size_t>(last_level_)].object);
    ++last_level_;
    rebuild_pictures();
    notify_inventory();
}

// The image path joins the storage's node name, the level's object and the picture name, as in
// "root/water_storage/<object>/barrel".
std::shared_ptr<ChangeCapacityObject> LevelStorage::make_picture(const StorageLevel& level) const {
    // The pictures come from the language skin; a skin that lacks one
    // raises. Without any skin (a run without screen) the pictures are empty.
    std::shared_ptr<Velk::Image> container, content, mask;
    if (wendle::Skin* skin = wendle::skin()) {
        const std::string base = std::string("root/") + node_name() + "/" + level.object + "/";
        container = skin->image(base + container_name());
        content = skin->image(base + content_name());
        mask = skin->image(base + "mask");
    }
    return std::make_shared<ChangeCapacityObject>(container, content, mask, level.progress_height);
}

// An index past the definitions leaves the present pictures as they are.
void LevelStorage::rebuild_pictures() {
    // Compared signed: no installed level empties the pictures.
    if (last_level_ >= level_count())
        return;
    pictures_.clear();
    for (int i = 0; i <= last_level_; ++i) {
        const StorageLevel& level = levels_[static_cast<std::size_t>(i)];
        std::shared_ptr<ChangeCapacityObject> picture = make_picture(level);
        picture->set_position(level.position);
        farm_->add_named_obstacle(level.object);
        pictures_.push_back(std::move(picture));
    }
    // New pictures start at ratio 0, so the stored fill has to be spread over them again.
    distribute(fill_);
}

void LevelStorage::place_objects() {
    if (last_level_ < 0 || last_level_ >= level_count())
        return;
    for (int i = 0; i <= last_level_; ++i)
        farm_->add_named_obstacle(levels_[static_cast<std::size_t>(i)].object);
}

// Fills the pictures one after another, each standing for an equal share of the whole whatever its
// level's capacity. With three pictures and x = 0.5 the share is 1/3: the first shows 1, about
// 0.167 remains, the second shows 0.5 and the third 0.
void LevelStorage::distribute(float x) {
    if (pictures_.empty())
        return;
    const float share = 1.0f / static_cast<float>(pictures_.size());
    for (const auto& picture : pictures_) {
        picture->set_ratio(x > share ? 1.0f : x / share);
        x = std::max(x - share, 0.0f);
    }
}

void LevelStorage::update_fill_level() {
    const int cap = capacity();
    // No capacity shows empty rather than a division by zero.
    float ratio = cap > 0 ? static_cast<float>(held()) / static_cast<float>(cap) : 0.0f;
    // Without the clamp the stored fill may exceed 1, as when 30 are held against a capacity of 20
    // (1.5); distribute() still shows each picture as full at most.
    if (clamps_fill())
        ratio = std::clamp(ratio, 0.0f, 1.0f);
    fill_ = ratio;
    distribute(fill_);
}

// Refreshes the fill from the inventory first, so the ratio matches what is held now and not the
// last stored fill.
float LevelStorage::picture_ratio(int i) {
    update_fill_level();
    return i >= 0 && i < picture_count() ? pictures_[static_cast<std::size_t>(i)]->ratio() : 0.0f;
}

void LevelStorage::set_installed_count(int n) {
    // Held to the defined levels: no count below none, none past the last.
    last_level_ = n <= 0 ? -1 : std::min(n, level_count()) - 1;
    rebuild_pictures();
    // Relies on the rebuild above, because capacity() follows the pictures. With capacities 10 and
    // 20 and 25 items held, going from two levels to one leaves room for 10, so 15 are removed.
    // The listeners are told last, when the surplus is gone.
    const int surplus = held() - capacity();
    if (surplus > 0)
        remove_surplus(surplus);
    notify_inventory();
}

// A negative limit counts as 0. Lowering the limit below the installed count uninstalls levels and
// drops the surplus; raising it later does not bring them back.
void LevelStorage::set_max_levels(int n) {
    max_levels_ = std::max(n, 0);
    if (max_levels_ < installed_count())
        set_installed_count(max_levels_);
}

namespace {

// The item serves only as a sample by which the game picks the inventory. A farm without a game
// falls back to its own inventory.
InventoryManager& inventory_holding(Farm* farm, const InventoryItem& like) {
    GameRoles* game = farm->game();
    return game ? game->inventory.inventory_manager(like) : farm->inventory();
}

} // namespace

// No "product" group means nothing is held.
int ProductStorage::held() const {
    InventoryGroup* group = inventory_holding(farm_, Product()).find_group("product");
    return group ? group->count() : 0;
}

void ProductStorage::remove_surplus(int surplus) {
    InventoryGroup* group = inventory_holding(farm_, Product()).find_group("product");
    if (group)
        for (auto& [id, items] : group->items())
            for (const auto& item : items) {
                // Leaves the inner loop only; the groups that follow are entered and left at their
                // first item. A surplus of 3 over groups of 2 and 4 items takes two from the first
                // and one from the second.
                if (surplus <= 0)
                    break;
                item->mark_removed();
                --surplus;
            }
    // Items are only marked inside the loops; the purge waits until nothing iterates over the
    // group any more.
    if (GameRoles* game = farm_->game())
        game->inventory.purge_removed_items();
}

int WaterStorage::held() const {
    const Water water;
    return inventory_holding(farm_, water).count_of(water);
}

void WaterStorage::remove_surplus(int surplus) {
    const Water water;
    if (GameRoles* game = farm_->game()) {
        game->inventory.remove_items(water, surplus);
        game->inventory.purge_removed_items();
    } else {
        farm_->inventory().remove(water, surplus);
        farm_->inventory().purge_removed();
    }
}

// Tests the index itself because level() raises on one outside the list.
int WaterStorage::level_capacity(int i) const {
    return i >= 0 && i < level_count() ? level(i).capacity : 0;
}

void write_storage(io::OStream& s, const LevelStorage& storage) {
    io::write_int32(s, 2);
    io::write_int32(s, storage.last_level_);
    io::write_float(s, storage.fill_);
    io::write_int32(s, storage.max_levels_);
}

namespace {

// The level list of version-0 records, read and dropped.
void skip_level_list(io::IStream& s) {
    int32_t count = 0;
    io::read_int32(s, count);
    if (!s)
        return;
    // A first value of -2 is a marker, and the real count follows it.
    if (count == -2) {
        io::read_int32(s, count);
        if (!s)
            return;
    }
    // version, object length, position, progress height, capacity, price
    if (!s.check_count(count, 28))
        return;
    for (int32_t i = 0; i < count && s; ++i) {
        int32_t v = 0;
        std::string object;
        io::read_int32(s, v);
        io::read_string(s, object);
        for (int k = 0; k < 5; ++k)
            io::read_int32(s, v);
    }
}

} // namespace

// Reads into locals and copies them over only once the stream has held up, so a broken record
// leaves the storage untouched. The maximum starts from the storage's own value, which records
// before version 2 therefore keep.
void read_storage(io::IStream& s, LevelStorage& storage) {
    int32_t version = 0;
    int32_t last_level = -1;
    float fill = 0.0f;
    int32_t max_levels = storage.max_levels_;
    io::read_int32(s, version);
    io::read_int32(s, last_level);
    // The old list sits between the level index and the fill, so it must be consumed here for the
    // fill to be read from the right place.
    if (s && version == 0)
        skip_level_list(s);
    io::read_float(s, fill);
    if (version >= 2)
        io::read_int32(s, max_levels);
    if (s.fail())
        return;
    storage.last_level_ = last_level;
    storage.fill_ = fill;
    storage.max_levels_ = max_levels;

    // The level definitions come afresh from the location file; a level
    // needs all five attributes.
    storage.levels_.clear();
    const auto document = location_data(storage.farm_->location_name());
    const pugi::xml_node node = document->find_node(std::string("farm/") + storage.node_name());
    for (const pugi::xml_node& e : node.children()) {
        // Comments and text are children too in pugixml; only elements can define a level.
        if (e.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute object = e.attribute("object");
        const pugi::xml_attribute position = e.attribute("position");
        const pugi::xml_attribute progress = e.attribute("progress_height");
        const pugi::xml_attribute capacity = e.attribute("capacity");
        const pugi::xml_attribute price = e.attribute("price");
        // A skipped element takes no index, so the levels after it move down by one.
        if (!object || !position || !progress || !capacity || !price)
            continue;
        const std::vector<int> xy = parse_integers(position.value());
        const math::Point2<int> p =
            xy.size() == 2 ? math::Point2<int>{xy[0], xy[1]} : math::Point2<int>{0, 0};
        storage.add_level_definition(object.value(), p, parse_integer(progress.value()),
                                     parse_integer(capacity.value()), parse_integer(price.value()));
    }
    // A damaged level index counts as the nearest one that exists.
    storage.last_level_ = std::clamp(storage.last_level_, -1, storage.level_count() - 1);
    storage.rebuild_pictures();
}

} // namespace tavik::quorvanel
