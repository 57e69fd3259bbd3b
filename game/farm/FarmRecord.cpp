// The farm record of the saved game: the farm's dynamic state, written as
// version 6 and read back from any version 0 to 6. The layout that comes
// from the location's data (static obstacles, named obstacles, storage
// places, well and pail) is not taken from the record but read again.
#include "game/farm/FarmRecord.h"

#include <cmath>

#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/farm/Well.h"
#include "game/items/QuestItem.h"
#include "game/saving/StreamBindings.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "t/SharedStream.h"
#include "t/Stream.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

namespace {

// Must go up when the sequence of fields in Farm::save changes, and Farm::load then needs a branch
// for the older records.
constexpr int32_t kFarmVersion = 6;

void write_ridge_list(io::OStream& s, const Farm::RidgeList& ridges) {
    io::write_container(s, ridges, [](io::OStream& o, const auto& r) { write_ridge(o, *r); });
}

// Every entry becomes a new Ridge, not yet attached to a farm; Farm::load does that once the whole
// record is read. A failure empties the list, so no half-read ridges remain.
void read_ridge_list(io::IStream& s, Farm::RidgeList& ridges) {
    io::read_list(s, ridges, [](io::IStream& in, std::shared_ptr<Ridge>& r) {
        r = std::make_shared<Ridge>();
        read_ridge(in, *r);
    });
    if (!s)
        ridges.clear();
}

// A count without the -2 rule, bounded by the bytes left.
bool read_plain_count(io::IStream& s, int32_t& count) {
    // Zeroed first, so a failed read does not leave an old count behind.
    count = 0;
    io::read_int32(s, count);
    return s && s.check_count(count);
}

// The obstacles and named obstacles of records older than version 5: read
// and dropped.
void skip_old_obstacles(io::IStream& s) {
    // Two lists follow each other: bare obstacles, then pairs of name and obstacle. Their bytes
    // must be consumed exactly, because the ridge lists come straight after them.
    int32_t count = 0;
    if (!read_plain_count(s, count))
        return;
    // The stream is tested on each round, so a damaged record stops the loop at its first bad
    // entry.
    for (int32_t i = 0; i < count && s; ++i) {
        Obstacle dropped;
        read_obstacle(s, dropped);
    }
    if (!s || !read_plain_count(s, count))
        return;
    for (int32_t i = 0; i < count && s; ++i) {
        std::string name;
        io::read_string(s, name);
        Obstacle dropped;
        read_obstacle(s, dropped);
    }
}

} // namespace

void write_quest_item_map(io::OStream& s, const std::map<int32_t, std::shared_ptr<QuestItem>>& m) {
    io::write_map(
        s, m, [](io::OStream& o, int32_t key) { io::write_int32(o, key); },
        [](io::OStream& o, const std::shared_ptr<QuestItem>& item) {
            io::write_shared_ptr(o, item);
        });
}

void read_quest_item_map(io::IStream& s, std::map<int32_t, std::shared_ptr<QuestItem>>& m) {
    io::read_map(
        s, m, [](io::IStream& in, int32_t& key) { io::read_int32(in, key); },
        [](io::IStream& in, std::shared_ptr<QuestItem>& item) {
            io::read_shared_ptr(in, item);
            // A dropped item is never empty: an empty one is a damaged entry.
            if (in && !item) {
                log_text_entry(io::io_error_log, "Dropped item without an item.") << std::endl;
                in.setstate(io::Stream::failbit);
            }
        });
    // One bad entry discards the whole map, not just itself.
    if (!s)
        m.clear();
}

void Farm::read_bug_list(io::IStream& s) {
    if (creatures_)
        creatures_->read_bugs(s);
    else if (!s.fail())
        s.setstate(io::Stream::failbit); // no one here could read the bugs
}

// The order of these calls is the record's format, and Farm::load reads in the same order. Moving
// or adding a call calls for a new version.
void Farm::save(io::OStream& s) const {
    io::write_int32(s, kFarmVersion);
    io::write_string(s, location_);
    io::write_float(s, day_length_);
    io::write_float(s, time_left_);
    io::write_int32(s, reserved_1_);
    io::write_int32(s, reserved_2_);
    write_bouquet_orders(s);
    io::write_int32(s, bouquet_cursor_);
    write_bug_arriver(s, bug_arriver_);
    write_inventory(s, inventory_);
    write_controller_list(s, controllers_);
    write_flying_product_list(s, flying_products_);
    write_storage(s, water_storage_);
    write_storage(s, product_storage_);
    write_quest_item_map(s, dropped_items_);
    io::write_bool(s, weather_chosen_);
    io::write_int32(s, weather_index(weather_kind_));
    io::write_string_list(s, buy_vegetation_set_);
    io::write_bool(s, can_buy_well_);
    io::write_bool(s, can_buy_water_);
    io::write_bool(s, manual_work_);
    // This flag tells the reader whether a well's record follows or the bugs come next.
    io::write_bool(s, well_ != nullptr);
    if (well_)
        well_->write(s);
    if (creatures_)
        creatures_->write_bugs(s);
    else
        io::write_int32(s, 0); // a farm without its creatures has no bugs
    write_ridge_list(s, ridges_);
    write_ridge_list(s, offered_ridges_);
    write_ridge_list(s, hidden_ridges_);
}

// Reads the record field by field, then links the ridges to the farm, takes the layout from the
// location's data and calls reload. A damaged record leaves the stream failed and returns early,
// with the fields read so far already overwritten, so the caller must look at the stream's state.
void Farm::load(io::IStream& s) {
    int32_t version = 0;
    io::read_int32(s, version);
    if (!s)
        return;
    // A version above the known one raises, while a negative one counts as damage and only fails
    // the stream.
    if (version > kFarmVersion)
        raise(TAVIK_SITE("tavik::quorvanel::Farm::load"),
              io::IOVersionException(version, "Farm", kFarmVersion));
    if (version < 0) {
        log_text_entry(io::io_error_log, "Farm record of a negative version.") << std::endl;
        s.setstate(io::Stream::failbit);
        return;
    }
    // The name is checked before use, as it later selects the location data that the layout is
    // read from.
    io::read_string(s, location_);
    if (!check_location_name(s, location_))
        return;
    io::read_float(s, day_length_);
    io::read_float(s, time_left_);
    io::read_int32(s, reserved_1_);
    io::read_int32(s, reserved_2_);
    // The day's times are durations: finite and not negative.
    if (s && !(std::isfinite(day_length_) && day_length_ >= 0.0f && std::isfinite(time_left_) &&
               time_left_ >= 0.0f)) {
        log_text_entry(io::io_error_log, "Damaged day times in a saved record.") << std::endl;
        s.setstate(io::Stream::failbit);
        return;
    }
    // Records of versions 0 to 5 hold a way map at this place. It is read only to reach the next
    // field, since reload builds the grid afresh.
    if (version < 6) {
        LegacyWayMap dropped;
        read_legacy_way_map(s, dropped);
    }
    read_bouquet_orders(s);
    io::read_int32(s, bouquet_cursor_);
    if (!s)
        return;
    read_bug_arriver(s, bug_arriver_);
    read_inventory(s, inventory_);
    read_controller_list(s, controllers_);
    // The effects are not in the record; those of withered plants are made again from the
    // controllers just read.
    effects_.clear();
    for (const auto& controller : controllers_)
        if (const auto* withered = dynamic_cast<const WitheredPlantController*>(controller.get()))
            show_withered_plant(withered->point());
    read_flying_product_list(s, flying_products_);
    read_storage(s, water_storage_);
    read_storage(s, product_storage_);
    // The keys are mark ids of the grid at saving time; reload gives the items new ones.
    read_quest_item_map(s, dropped_items_);
    io::read_bool(s, weather_chosen_);
    int32_t weather = weather_index(weather_kind_);
    io::read_int32(s, weather);
    weather_kind_ = static_cast<WeatherKind>(weather);
    if (!check_index(s, weather, 0, WeatherCoefficients::kKinds, "weather kind"))
        return;
    io::read_string_list(s, buy_vegetation_set_);
    // Each flag is read only from the version that introduced it. A version 3 record holds the
    // well and water flags but not manual_work_, which keeps the value the farm already had.
    if (version >= 1)
        io::read_bool(s, can_buy_well_);
    if (version >= 3)
        io::read_bool(s, can_buy_water_);
    if (version >= 4)
        io::read_bool(s, manual_work_);
    // Starts as false, so a failed read makes no well.
    bool has_well = false;
    io::read_bool(s, has_well);
    if (!s)
        return;
    if (has_well) {
        well_ = std::make_unique<Well>(this);
        well_->read(s);
    }
    read_bug_list(s);
    // What these records say about obstacles is dropped, and the lists are emptied so that
    // load_obstacles and reload fill them from the location's data alone.
    if (version < 5) {
        obstacles_.clear();
        skip_old_obstacles(s);
        named_obstacles_.clear();
    }
    read_ridge_list(s, ridges_);
    read_ridge_list(s, offered_ridges_);
    if (version >= 2)
        read_ridge_list(s, hidden_ridges_);
    else
        hidden_ridges_.clear();
    if (!s)
        return;

    // Links are made only after the stream has proved good to the end. An installed ridge's plant
    // also needs its way back to the ridge, which was created anew while reading.
    for (const auto& ridge : ridges_) {
        ridge->attach(this);
        if (Vegetation* plant = ridge->vegetation())
            plant->set_ridge(ridge.get());
    }
    for (const auto& ridge : offered_ridges_)
        ridge->attach(this);
    for (const auto& ridge : hidden_ridges_)
        ridge->attach(this);
    // Binding the sets makes orders for a fresh farm; a loaded farm keeps
    // the orders and the turn it saved.
    auto orders = std::move(bouquet_orders_);
    // The turn is set aside along with the orders, because bind_bouquet_sets may change both.
    const int32_t cursor = bouquet_cursor_;
    bind_bouquet_sets();
    bouquet_orders_ = std::move(orders);
    bouquet_cursor_ = cursor;
    const pugi::xml_node farm = location_data(location_)->find_node("farm");
    // The location's data overrules the saved day length, so a changed day takes effect in old
    // saves too.
    if (const pugi::xml_attribute time = farm.attribute("time"))
        day_length_ = properties::text_to_float(time.value());
    load_obstacles(farm);
    // Keeps the time left within the day: with 90 seconds left in the save and a day of 60 in the
    // data, the length becomes 90.
    if (day_length_ < time_left_)
        day_length_ = time_left_;
    // Comes last because it marks the ridges, items, products, obstacles and well read above, in a
    // grid it first empties.
    reload();
}

} // namespace tavik::quorvanel
