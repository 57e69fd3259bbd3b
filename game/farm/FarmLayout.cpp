// The farm's layout from its location's data: the build of a new farm, the
// re-reading after a load and the named obstacles.
#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/context/GameRoles.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/Farm.h"
#include "game/farm/Well.h"
#include "game/items/QuestItem.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/SplitList.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

namespace {

// The first two integers of an attribute; missing ones read as 0.
math::Point2<int> pair_of(const pugi::xml_node& element, const char* name) {
    const std::vector<int> v = parse_integers(element.attribute(name).value());
    return {v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0};
}

// Returns a pugixml handle, not a copy, so it serves only while the location's document lives. On
// a null handle pugixml gives null children and empty attributes, so the loops over a missing farm
// element do nothing.
pugi::xml_node farm_element(const std::string& location) {
    return location_data(location)->find_node("farm");
}

// Building and reloading both size the grid here, so marks are always laid on a grid of the same
// dimensions.
void resize_grid(WayMap& grid) {
    grid.resize(800, 600, 25, 15);
}

} // namespace

// Position and dimensions count only as a pair: with either attribute missing, both keep the
// default of Point, even if the other is given.
std::shared_ptr<Obstacle> make_obstacle(const pugi::xml_node& element) {
    Obstacle::Point position;
    Obstacle::Point dimensions;
    if (element.attribute("position") && element.attribute("dimensions")) {
        position = pair_of(element, "position");
        dimensions = pair_of(element, "dimensions");
    }
    Obstacle::Point offset;
    // Stricter than pair_of: a list of one or three numbers is ignored as a whole and the default
    // offset stays.
    const std::vector<int> o = parse_integers(element.attribute("image_offset").value());
    if (o.size() == 2)
        offset = {o[0], o[1]};
    auto obstacle = std::make_shared<Obstacle>(position, Obstacle::Size{dimensions.x, dimensions.y},
                                               element.attribute("image").value(), offset);
    if (const pugi::xml_attribute priority = element.attribute("draw_priority_offset"))
        obstacle->set_draw_priority(parse_integer(priority.value()));
    return obstacle;
}

// Appends in document order and empties nothing, so build_from_location clears obstacles_ before
// calling it.
void Farm::load_obstacles(const pugi::xml_node& farm_element) {
    for (pugi::xml_node child = farm_element.child("obstacle"); child;
         child = child.next_sibling("obstacle"))
        add_obstacle(make_obstacle(child));
}

namespace {

// Takes each child element as a level whatever its tag name, in document order. One without
// object, position or progress_height is skipped, while a missing capacity or price goes to
// parse_integer as empty text.
void read_levels(const pugi::xml_node& storage_element, LevelStorage& storage) {
    for (pugi::xml_node level = storage_element.first_child(); level;
         level = level.next_sibling()) {
        // pugixml can also list text and comments as children; only elements describe levels.
        if (level.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute object = level.attribute("object");
        const pugi::xml_attribute position = level.attribute("position");
        const pugi::xml_attribute progress = level.attribute("progress_height");
        if (!object || !position || !progress)
            continue;
        storage.add_level_definition(object.value(), pair_of(level, "position"),
                                     parse_integer(progress.value()),
                                     parse_integer(level.attribute("capacity").value()),
                                     parse_integer(level.attribute("price").value()));
    }
}

// A missing attribute leaves its string untouched, so a reload keeps the name that was there
// before.
void read_well(const pugi::xml_node& element, std::string& well, std::string& pail) {
    if (const pugi::xml_attribute a = element.attribute("well"))
        well = a.value();
    if (const pugi::xml_attribute a = element.attribute("pail"))
        pail = a.value();
}

} // namespace

// Makes the ridges of one list, numbered from 1: with a count of 2 in "at_start" their property
// paths end in "at_start/ridge_1" and "at_start/ridge_2". It uses location_ for the path, so that
// must be set first.
void Farm::load_ridge_list(const std::string& list, int default_count, bool installed) {
    const std::string path = "root/locations/" + location_ + "/farm/ridges/" + list;
    wendle::WendlePropertyHolder holder(path, true);
    // default_count applies when the data gives no count; a negative count makes no ridges.
    const int count = std::max(0, holder.get_int("ridges_count", default_count));
    for (int n = 1; n <= count; ++n) {
        auto obstacle = std::make_shared<Obstacle>(Obstacle::Point{0, 0}, Obstacle::Size{50, 50},
                                                   std::string(), Obstacle::Point{0, 0});
        obstacle->set_draw_priority(-10000);
        auto ridge = std::make_shared<Ridge>(Ridge::Point{0, 0}, Ridge::Size{50, 50}, obstacle,
                                             path + "/ridge_" + std::to_string(n));
        ridge->attach(this);
        // Only installed ridges are marked in the grid. Offered ones just wait in their list and
        // take up no cells.
        if (installed) {
            ridges_.push_back(ridge);
            mark_ridge(*ridge, 1);
            ridge->set_in_grid(true);
        } else {
            offered_ridges_.push_back(ridge);
        }
    }
}

// Starts from an emptied grid, lists and storages, then reads the location's farm element. The
// steps depend on their order: location_ is set before the ridge lists build their paths from it,
// and the storages are reset before their level definitions are added.
void Farm::build_from_location(const std::string& location) {
    resize_grid(obstacle_grid_);
    location_ = location;
    obstacles_.clear();
    ridges_.clear();
    offered_ridges_.clear();
    water_storage_.reset();
    product_storage_.reset();
    reserved_1_ = reserved_2_ = 0;

    const pugi::xml_node farm = farm_element(location);
    // A new farm begins with the whole day ahead, so both times get the same value; without the
    // attribute both keep what they had.
    if (const pugi::xml_attribute time = farm.attribute("time"))
        day_length_ = time_left_ = properties::text_to_float(time.value());
    load_obstacles(farm);
    // Plain "obstacle" children need no branch here, since load_obstacles has already added them.
    for (pugi::xml_node child = farm.first_child(); child; child = child.next_sibling()) {
        const std::string name = child.name();
        if (name == "dynamic_obstacle") {
            // A named obstacle is only stored under its name, not put on the field; a later child
            // of the same name replaces it.
            if (const pugi::xml_attribute n = child.attribute("name"))
                named_obstacles_[n.value()] = make_obstacle(child);
        } else if (name == "water_storage") {
            read_levels(child, water_storage_);
        } else if (name == "product_storage") {
            read_levels(child, product_storage_);
        } else if (name == "buy_vegetation_set") {
            if (const pugi::xml_attribute v = child.attribute("vegetations")) {
                std::vector<std::string> ids;
                split_semicolon_list(ids, v.value());
                buy_vegetation_set_.assign(ids.begin(), ids.end());
            }
        } else if (name == "well_object") {
            read_well(child, well_name_, pail_name_);
        }
    }
    load_ridge_list("at_start", 3, true);
    load_ridge_list("not_installed", 0, false);
    bug_arriver_.load();
    bind_bouquet_sets();
    // Each storage gets its first level only here, after the loop has read the level definitions.
    water_storage_.add_level();
    product_storage_.add_level();
}

// Rebuilds the grid's marks around the farm's present state and reads the named obstacles and the
// well's names again from the location's data. Farm::load ends with it. Ridges, storages and
// static obstacles are kept as objects; only their marks are made anew.
void Farm::reload() {
    // Emptying the grid forgets every dynamic mark, so the lying things are
    // registered again at once, while no cell can refuse them: the dropped
    // items in key order, then the lying products in list order.
    resize_grid(obstacle_grid_);
    // The map is keyed by mark id and the emptied grid hands out new ids, so the items are
    // gathered in a second map. Re-keying dropped_items_ in place would disturb the loop over it.
    DroppedItems items;
    for (const auto& [old_id, item] : dropped_items_) {
        // Only an item lying outside the field can be refused; it is lost.
        const int32_t id =
            obstacle_grid_.add_dynamic_obstacle(item->position(), QuestItem::radius());
        if (id >= 0)
            items[id] = item;
    }
    dropped_items_ = std::move(items);
    // A refused product stays in the list with the negative id the grid returned, and an entry
    // without a product gets -1; unlike dropped items, neither is removed.
    for (FlyingProduct& lying : flying_products_) {
        const std::shared_ptr<Product>& product = lying.product();
        lying.set_mark_id(product ? obstacle_grid_.add_dynamic_obstacle(
                                        product->position(), product->radius(product->id()))
                                  : -1);
    }
    // The helper's mark went with the grid; its old id could name another
    // object's mark by now.
    if (creatures_)
        creatures_->mark_helper_again();
    // Named obstacles already on the field keep their marks, so that taking
    // one off below balances.
    for (const auto& obstacle : obstacles_)
        if (!obstacle_name(obstacle.get()).empty())
            obstacle_grid_.add_rect(obstacle->position(), obstacle->size().width,
                                    obstacle->size().height);

    const pugi::xml_node farm = farm_element(location_);
    for (pugi::xml_node child = farm.first_child(); child; child = child.next_sibling()) {
        const std::string name = child.name();
        if (name == "obstacle") {
            // Only the rectangle is marked; the obstacle itself is already in obstacles_ and must
            // not be added twice. An empty or negative size marks nothing.
            const math::Point2<int> position = pair_of(child, "position");
            const math::Point2<int> size = pair_of(child, "dimensions");
            if (size.x > 0 && size.y > 0)
                obstacle_grid_.add_rect(position, size.x, size.y);
        } else if (name == "dynamic_obstacle") {
            const pugi::xml_attribute n = child.attribute("name");
            if (!n)
                continue;
            const std::string key = n.value();
            // The old obstacle comes off the field before its map entry is replaced. Afterwards
            // the name would lead to the new one, and the old one would stay on the field with its
            // mark.
            const bool was_on = remove_named_obstacle(key);
            named_obstacles_[key] = make_obstacle(child);
            if (was_on)
                add_named_obstacle(key);
            // The "removed" attribute gives the name an obstacle on the field goes on under. If
            // "a" with removed "b" was on the field, it ends there as "b"; if it was not, "a" is
            // just forgotten and no "b" is made. Either way the old key goes.
            if (const pugi::xml_attribute removed = child.attribute("removed")) {
                const std::string renamed = removed.value();
                if (was_on) {
                    remove_named_obstacle(key);
                    named_obstacles_[renamed] = named_obstacles_[key];
                    add_named_obstacle(renamed);
                }
                named_obstacles_.erase(key);
            }
        } else if (name == "well_object") {
            read_well(child, well_name_, pail_name_);
        }
    }
    water_storage_.place_objects();
    product_storage_.place_objects();
    // Only installed ridges get marks again; offered and hidden ones are left out of the grid.
    for (const auto& ridge : ridges_)
        mark_ridge(*ridge, 1);
    // Comes after the loop, which may have changed both names and replaced the obstacles stored
    // under them. A farm without a well shows neither pail nor well.
    if (well_ && !well_name_.empty()) {
        add_named_obstacle(pail_name_);
        add_named_obstacle(well_name_);
    }
}

} // namespace tavik::quorvanel
