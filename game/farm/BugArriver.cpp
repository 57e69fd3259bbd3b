/*
 * Turns the location's property nodes into bug waves and plays them frame by frame. load fills the
 * wave list, which serves as a template: starting a wave copies its groups into the running list,
 * and update uses up those copies, so the same wave can run again later. The pests key decides
 * which waves qualify, and a change of key ends the running wave at the next update. Reading a
 * record calls load first and then lays the saved running state over it.
 */
#include "game/farm/BugArriver.h"

#include "game/common/PropertyUpdaters.h"
#include "game/context/GameRoles.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/saving/StreamBindings.h"
#include "platform/system/random.h"
#include "t/Log.h"
#include "t/Stream.h"
#include "wendle/prop_wnd/PositionOnWindowPropertyValueSelecter.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

namespace {

using properties::make_property_value_updater;

// The updaters of a wave's or a group's node hold it weakly: a running copy
// may keep the holder after the wave itself has been rebuilt.
template <class T, class F> auto weak_setter(const std::shared_ptr<T>& object, F apply) {
    // A strong pointer here would close a ring: the object owns its holder, the holder its
    // updaters, and an updater the object. The lock keeps the object alive for the length of the
    // call, and an updater that fires after the object is gone does nothing.
    return [weak = std::weak_ptr<T>(object), apply](auto value) {
        if (const std::shared_ptr<T> o = weak.lock())
            apply(*o, value);
    };
}

} // namespace

BugArriver::BugArriver(Farm* farm) : farm_(farm) {}

BugArriver::~BugArriver() {
    // The holders go first: their updaters point into this arriver.
    positions_holder_.reset();
    holder_.reset();
}

// Can be called again on a loaded arriver. Both old holders are replaced before clear empties the
// lists, so no updater of an earlier load writes into them.
void BugArriver::load() {
    const std::string path = "root/locations/" + farm_->location_name() + "/bug_arriver";
    positions_holder_.reset();
    holder_ = std::make_unique<wendle::WendlePropertyHolder>(path, true);
    positions_holder_ =
        std::make_unique<wendle::WendlePropertyHolder>(path + "/arrive_positions", true);
    clear();
    holder_->get_int("waves_count", 1,
                     make_property_value_updater<int>([this](int n) { load_waves(n); }));
    // The two points must exist before the updaters below are bound: these write with at(), which
    // throws on an empty list.
    arrival_points_.assign(2, math::Point2<int>{});
    positions_holder_->get_position(
        "pos_1", {0, 0},
        make_property_value_updater<math::Point2<int>>(
            [this](math::Point2<int> p) { arrival_points_.at(0) = p; }));
    positions_holder_->get_position(
        "pos_2", {0, 0},
        make_property_value_updater<math::Point2<int>>(
            [this](math::Point2<int> p) { arrival_points_.at(1) = p; }));
    // The developer picks the arrival points on the game window (the
    // registry exists only with the developer's tools).
    if (properties::property_value_selecters()) {
        const std::string node = positions_holder_->path();
        properties::set_property_value_selecter(node, "pos_1",
                                                wendle::make_position_selecter({0, 0}, "", true));
        properties::set_property_value_selecter(node, "pos_2",
                                                wendle::make_position_selecter({0, 0}, "", true));
    }
}

// The wave cursor, the pests key and the running wave's key are left alone, so after a reload the
// search for a wave goes on from the same cursor.
void BugArriver::clear() {
    waves_.clear();
    current_groups_.clear();
    wave_timer_ = 0;
    arrival_points_.clear();
    current_wave_index_ = 0;
    groups_done_ = 0;
}

// Nodes are numbered from 1: a count of 2 reads waves/wave.1 and waves/wave.2 below the arriver's
// node. A count of 0 or less leaves no waves. Groups already running are copies and are not
// touched by the rebuild.
void BugArriver::load_waves(int count) {
    waves_.clear();
    const std::string base = holder_ ? holder_->path() : std::string();
    for (int i = 1; i <= count; ++i) {
        auto wave = std::make_shared<Wave>();
        wave->holder = std::make_shared<wendle::WendlePropertyHolder>(
            base + "/waves/wave." + std::to_string(i), true);
        wave->holder->get_string("key", "",
                                 make_property_value_updater<std::string>(weak_setter(
                                     wave, [](Wave& w, const std::string& k) { w.key = k; })));
        wave->holder->get_float("delay", 1.0f,
                                make_property_value_updater<float>(
                                    weak_setter(wave, [](Wave& w, float d) { w.delay = d; })));
        wave->holder->get_int("groups_count", 1,
                              make_property_value_updater<int>(weak_setter(
                                  wave, [this](Wave& w, int n) { load_groups(w, n); })));
        waves_.push_back(std::move(wave));
    }
}

// The wave's holder must be set before this runs, as its path is the base of the group nodes: the
// second group of the first wave is read from waves/wave.1/group.2.
void BugArriver::load_groups(Wave& wave, int count) {
    wave.groups.clear();
    const std::string base = wave.holder ? wave.holder->path() : std::string();
    for (int j = 1; j <= count; ++j) {
        auto group = std::make_shared<Group>();
        group->holder = std::make_shared<wendle::WendlePropertyHolder>(
            base + "/group." + std::to_string(j), true);
        group->holder->get_string("bugs", "",
                                  make_property_value_updater<std::string>(
                                      weak_setter(group, [](Group& g, const std::string& text) {
                                          split_semicolon_list(g.bugs, text);
                                      })));
        group->holder->get_float("delay", 1.0f,
                                 make_property_value_updater<float>(
                                     weak_setter(group, [](Group& g, float d) { g.delay = d; })));
        wave.groups.push_back(std::move(group));
    }
}

// A multiplier for pauses: with 0.5 a delay of 10 becomes 5, so bugs come sooner. Without a game
// the delays stay as they are.
float BugArriver::arrive_factor() const {
    GameRoles* game = farm_->game();
    return game ? game->farmland.weather().bug_arrive(weather_index(farm_->weather_kind())) : 1.0f;
}

math::Point2<int> BugArriver::random_arrival_position() const {
    if (arrival_points_.empty())
        return {0, 0};
    // With two points, a random value of 7 gives 7 % 2 = 1, the point from pos_2.
    return arrival_points_[static_cast<std::size_t>(platform::rand()) % arrival_points_.size()];
}

// Reads the loaded waves and not the running copies, so names already released are still included;
// the set drops repeats.
std::set<std::string> BugArriver::bug_names_for_key() const {
    std::set<std::string> names;
    for (const auto& wave : waves_)
        if (wave->key == pests_key_)
            for (const auto& group : wave->groups)
                names.insert(group->bugs.begin(), group->bugs.end());
    return names;
}

// Each call releases at most one bug or counts down one pause of a group. The key test comes
// first: groups of a wave with another key are dropped and the timer is zeroed, yet the next wave
// still waits until the bugs already on the field are gone.
void BugArriver::update(float dt) {
    if (current_key_ != pests_key_) {
        current_groups_.clear();
        wave_timer_ = 0;
    }
    if (!current_groups_.empty()) {
        Group& group = current_groups_.front();
        if (!group.bugs.empty()) {
            const math::Point2<int> p = random_arrival_position();
            const WayMap& grid = farm_->obstacle_grid();
            // The point is tested before a name is taken. When its cell is blocked the group stays
            // unchanged, and the next frame draws a point again.
            if (grid.is_free(grid.world_to_cell(p))) {
                const std::size_t k =
                    static_cast<std::size_t>(platform::rand()) % group.bugs.size();
                // Copied out because the erase below destroys the element.
                const std::string name = group.bugs[k];
                group.bugs.erase(group.bugs.begin() + static_cast<std::ptrdiff_t>(k));
                // The weather factor is applied once, as the last name leaves, so the day's
                // weather at that moment counts. A delay of 4 with a factor of 0.5 becomes 2, and
                // the countdown starts on the next frame.
                if (group.bugs.empty())
                    group.delay *= arrive_factor();
                farm_->create_bug(name, p);
            }
        } else {
            group.delay -= dt;
            if (group.delay <= 0.0f) {
                current_groups_.pop_front();
                ++groups_done_;
            }
        }
    }
    // Deliberately not an else: when the last group has just been popped, the wave pause can start
    // in the same frame. The timer stands still while bugs remain. It was set when the wave
    // started, so it is the pause after that wave, not before it.
    if (current_groups_.empty()) {
        if (farm_->has_bugs())
            return;
        wave_timer_ -= dt;
        if (wave_timer_ <= 0.0f)
            start_next_wave();
    }
}

// Searches from the cursor for the next wave with the pests key, trying each wave at most once.
// With keys a, b, a, the pests key a and the cursor at 1, it skips wave 1, takes wave 2 and leaves
// the cursor at 3.
void BugArriver::start_next_wave() {
    const int count = static_cast<int>(waves_.size());
    if (count == 0)
        return;
    current_wave_index_ = -1;
    for (int i = 0; i < count; ++i) {
        // The wrap happens on use, so the cursor may rest at the count between calls. This also
        // covers a cursor from a saved record that lies beyond a shorter wave list.
        if (wave_cursor_ >= count)
            wave_cursor_ = 0;
        const bool found = waves_[static_cast<std::size_t>(wave_cursor_)]->key == pests_key_;
        if (found)
            current_wave_index_ = wave_cursor_;
        ++wave_cursor_;
        if (found)
            break;
    }
    // Without a match the timer and the running key stay as they were, so the search is repeated
    // on later updates.
    if (current_wave_index_ < 0)
        return;
    const Wave& wave = *waves_[static_cast<std::size_t>(current_wave_index_)];
    wave_timer_ = wave.delay;
    current_key_ = wave.key;
    current_groups_.clear();
    // Copied by value, because update erases names and scales delays in the running groups, which
    // must not wear out the loaded wave.
    for (const auto& group : wave.groups)
        current_groups_.push_back(*group);
    wave_timer_ *= arrive_factor();
    groups_done_ = 0;
}

// Names still waiting in the front group are released one per frame as before; its delay stays 0
// when scaled, so the next group follows directly. Later groups keep their delays.
void BugArriver::reset_delays() {
    if (!current_groups_.empty())
        current_groups_.front().delay = 0;
    wave_timer_ = 0;
}

namespace {

// The leading 0 is the group's own version number. The holder is not saved.
void write_group(io::OStream& s, const BugArriver::Group& group) {
    io::write_int32(s, 0);
    io::write_string_vector(s, group.bugs);
    io::write_float(s, group.delay);
}

void read_group(io::IStream& s, BugArriver::Group& group) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string_vector(s, group.bugs);
    io::read_float(s, group.delay);
}

} // namespace

// The first number is the version of the whole record, the second that of the running wave's part.
// The order of the fields must match read_bug_arriver. Waves and arrival points are not written,
// since load takes them from the properties.
void write_bug_arriver(io::OStream& s, const BugArriver& arriver) {
    io::write_int32(s, 2);
    io::write_int32(s, 1);
    io::write_container(s, arriver.current_groups_,
                        [](io::OStream& o, const BugArriver::Group& g) { write_group(o, g); });
    io::write_float(s, arriver.wave_timer_);
    io::write_string(s, arriver.current_key_);
    io::write_int32(s, arriver.wave_cursor_);
    io::write_string(s, arriver.pests_key_);
    io::write_int32(s, arriver.groups_done_);
    io::write_int32(s, arriver.current_wave_index_);
}

void read_bug_arriver(io::IStream& s, BugArriver& arriver) {
    // Must come before the reads: load clears the running groups and the timer and would wipe out
    // what was read.
    arriver.load();
    int32_t version = 0;
    io::read_int32(s, version);
    int32_t wave_version = 0;
    io::read_int32(s, wave_version);
    io::read_list(s, arriver.current_groups_,
                  [](io::IStream& in, BugArriver::Group& g) { read_group(in, g); });
    io::read_float(s, arriver.wave_timer_);
    if (wave_version >= 1)
        io::read_string(s, arriver.current_key_);
    int32_t cursor = 0;
    io::read_int32(s, cursor);
    arriver.wave_cursor_ = cursor;
    arriver.pests_key_.clear();
    // Older records end at the cursor; their groups done and wave index keep the 0 that load gave
    // them.
    if (version >= 2) {
        io::read_string(s, arriver.pests_key_);
        int32_t done = 0;
        int32_t index = 0;
        io::read_int32(s, done);
        io::read_int32(s, index);
        arriver.groups_done_ = done;
        arriver.current_wave_index_ = index;
    }
    // The cursor wraps at the number of waves; the wave index may be -1 (no
    // wave) and is set afresh when the next wave starts.
    if (s && (cursor < 0 || arriver.groups_done_ < 0 || arriver.current_wave_index_ < -1)) {
        log_text_entry(io::io_error_log, "Damaged wave position in a saved record.") << std::endl;
        // Marks the read as failed for the caller; the values already read stay in the arriver.
        s.setstate(io::Stream::failbit);
    }
}

} // namespace tavik::quorvanel
