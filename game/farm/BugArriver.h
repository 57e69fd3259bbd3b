// The bug waves of a farm's location. The location's common properties
// ("root/locations/" + location + "/bug_arriver") list waves; a wave is a
// list of groups, a group a list of bug names. One wave runs at a time: the
// bugs of its first group are released one per frame at the two arrival
// points, the group's delay passes, the next group follows, and once the
// groups are done and the field is empty the wave's delay passes before the
// next wave whose key is the farm's pests key. Delays are scaled by the
// "bug_arrive" factor of the day's weather.
#pragma once
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io
namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class Farm;

class BugArriver {
public:
    struct Group {
        // The names still to release.
        std::vector<std::string> bugs;
        float delay = 1.0f;
        // Copies share it; a group read from a record has none.
        std::shared_ptr<wendle::WendlePropertyHolder> holder;
    };
    struct Wave {
        std::list<std::shared_ptr<Group>> groups;
        float delay = 1.0f;
        std::string key;
        std::shared_ptr<wendle::WendlePropertyHolder> holder;
    };

    // Empty lists and keys, counters 0, no holders.
    explicit BugArriver(Farm* farm);
    ~BugArriver();
    BugArriver(const BugArriver&) = delete;
    BugArriver& operator=(const BugArriver&) = delete;

    // Builds the waves and the two arrival points from the properties of
    // the farm's location, each bound with an updater.
    void load();
    // Empties the waves, the running groups and the arrival points; the
    // timer, the wave index and the groups done go to 0.
    void clear();
    // The per-frame step (after the farm's bugs).
    void update(float dt);
    // The running group's pause and the wave pause are cut to 0.
    void reset_delays();

    void set_pests_key(const std::string& key) { pests_key_ = key; }
    const std::string& pests_key() const { return pests_key_; }
    // An arrival point chosen with rand() % count; (0, 0) without one.
    math::Point2<int> random_arrival_position() const;
    // Every bug name of the waves whose key is the pests key.
    std::set<std::string> bug_names_for_key() const;
    int current_wave_index() const { return current_wave_index_; }
    int groups_done() const { return groups_done_; }

    const std::vector<math::Point2<int>>& arrival_points() const { return arrival_points_; }
    const std::vector<std::shared_ptr<Wave>>& waves() const { return waves_; }
    const std::list<Group>& current_groups() const { return current_groups_; }
    const std::string& current_key() const { return current_key_; }
    float wave_timer() const { return wave_timer_; }
    int wave_cursor() const { return wave_cursor_; }

    // Version 2: the running wave (version 1: its groups, timer and key),
    // the wave cursor, the pests key, the groups done and the wave index.
    friend void write_bug_arriver(io::OStream& s, const BugArriver& arriver);
    // load first; the pests key is "" for records older than version 2.
    friend void read_bug_arriver(io::IStream& s, BugArriver& arriver);

private:
    void load_waves(int count);
    void load_groups(Wave& wave, int count);
    void start_next_wave();
    float arrive_factor() const;

    Farm* farm_;
    std::vector<math::Point2<int>> arrival_points_;
    std::vector<std::shared_ptr<Wave>> waves_;
    std::string current_key_;
    std::list<Group> current_groups_;
    float wave_timer_ = 0;
    int wave_cursor_ = 0;
    int current_wave_index_ = 0;
    int groups_done_ = 0;
    std::string pests_key_;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
    std::unique_ptr<wendle::WendlePropertyHolder> positions_holder_;
};

void write_bug_arriver(io::OStream& s, const BugArriver& arriver);
void read_bug_arriver(io::IStream& s, BugArriver& arriver);

} // namespace tavik::quorvanel
