// The body of a bug on the field: its position, the direction it faces, the
// path of way-map nodes it follows, the ridge whose plant it wants to eat,
// whether it is eating, and the mark it keeps on the farm's way map so that
// other walkers path around it. Each frame it chooses a planted ridge at
// random, walks to a free node beside the bed at the bug's speed, turns to
// the bed and eats the plant with a looping sound until the plant dies; with
// no plant on the field it wanders to random reachable nodes.
#pragma once
#include "game/farm/WayMap.h"
#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Bug;
class Ridge;

class BugPathWalker {
public:
    // At (0, 0), without a mark, facing up.
    explicit BugPathWalker(Bug* bug);
    // At the position, marked on the way map at once.
    BugPathWalker(Bug* bug, const math::Point2<float>& position);
    // Takes the mark off and stops the eating sound.
    ~BugPathWalker();
    BugPathWalker(const BugPathWalker&) = delete;
    BugPathWalker& operator=(const BugPathWalker&) = delete;

    // The per-frame step: a read walker first leaves an occupied node, then
    // the target is checked, and the walker eats, wanders or walks.
    void update(float dt);
    // Replaces the mark: at the path's first node, or at the position
    // rounded half up when there is no path; the bug's obst_radius.
    void update_grid_mark();
    // Only takes the mark off.
    void clear_grid_mark();

    math::Point2<float>& position() { return position_; }
    const math::Point2<float>& position() const { return position_; }
    int direction() const { return direction_; }
    const WayMap::Path& path() const { return path_; }
    bool is_path_empty() const { return path_.empty(); }
    bool is_eating() const { return eating_; }
    Ridge* target() const { return target_; }
    int mark_id() const { return mark_id_; }
    const math::Point2<int>& final_point() const { return final_point_; }

    // Version 0: position (x then y), mark id.
    friend void write_bug_path_walker(io::OStream& s, const BugPathWalker& walker);
    // Reads the position; the stored mark id names a mark of the way map as
    // it was at the save and is dropped (the walker has none until its first
    // update, which also moves it off an occupied node).
    friend void read_bug_path_walker(io::IStream& s, BugPathWalker& walker);

private:
    WayMap* grid() const;
    // The node of the position, both coordinates truncated.
    WayMap::NodeIndex node() const;
    void choose_target();
    void wander();
    void walk(float dt);

    Bug* bug_;
    math::Point2<float> position_;
    math::Point2<int> final_point_;
    WayMap::Path path_;
    int mark_id_ = -1;
    bool eating_ = false;
    int direction_ = kUp;
    Ridge* target_ = nullptr;
    int sound_id_ = -1;
    bool reposition_ = false;
};

void write_bug_path_walker(io::OStream& s, const BugPathWalker& walker);
void read_bug_path_walker(io::IStream& s, BugPathWalker& walker);

} // namespace tavik::quorvanel
