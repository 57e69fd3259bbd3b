/*
 * Steers one bug over the farm's way map and lets it eat. update() settles the target first and
 * then eats, wanders or walks; choose_target() and wander() only lay a path into path_, which
 * walk() uses up node by node. These three lift the bug's own mark before they test nodes, since
 * it would stand in their way, and set it again on each way out.
 */
#include "game/bugs/BugPathWalker.h"

#include <cmath>
#include <vector>

#include "game/bugs/Bug.h"
#include "game/farm/BugArriver.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/saving/StreamBindings.h"
#include "platform/system/random.h"
#include "t/Stream.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

BugPathWalker::BugPathWalker(Bug* bug) : bug_(bug) {}

BugPathWalker::BugPathWalker(Bug* bug, const math::Point2<float>& position)
    : bug_(bug), position_(position) {
    update_grid_mark();
}

BugPathWalker::~BugPathWalker() {
    // The mark is taken off through the bug and its farm, so both must still be alive when a
    // marked walker is destroyed.
    clear_grid_mark();
    if (sound_id_ != -1)
        wendle::stop_sound(sound_id_);
}

WayMap* BugPathWalker::grid() const {
    // Null without a bug or a farm. update() returns early then, which is why choose_target(),
    // wander() and walk() can dereference the result.
    Farm* farm = bug_ ? bug_->farm() : nullptr;
    return farm ? &farm->obstacle_grid() : nullptr;
}

WayMap::NodeIndex BugPathWalker::node() const {
    const WayMap* map = grid();
    return map ? map->world_to_cell(static_cast<int>(position_.x), static_cast<int>(position_.y))
               : WayMap::NodeIndex();
}

void BugPathWalker::clear_grid_mark() {
    if (mark_id_ != -1)
        if (WayMap* map = grid())
            map->remove_dynamic_obstacle(mark_id_);
    // Forgotten even when no way map can be reached, so that the id is not tried later on a
    // different map.
    mark_id_ = -1;
}

void BugPathWalker::update_grid_mark() {
    clear_grid_mark();
    WayMap* map = grid();
    if (!map)
        return;
    // A walking bug claims the node it is heading for, not the spot it stands on. For a standing
    // bug 10.5 becomes 11, while node() would cut it to 10.
    const WayMap::Point centre = path_.empty() ? WayMap::Point{static_cast<int>(position_.x + 0.5f),
                                                               static_cast<int>(position_.y + 0.5f)}
                                               : map->cell_to_world(path_.front());
    mark_id_ = map->add_dynamic_obstacle(centre, bug_->obst_radius());
}

void BugPathWalker::update(float dt) {
    WayMap* map = grid();
    if (!map)
        return;
    // Set by read_bug_path_walker(). If the node is occupied the bug moves to a free cell near a
    // random arrival position; if none is found it stays. The flag is cleared either way, so this
    // is tried once.
    if (reposition_) {
        if (!map->is_free(node())) {
            const math::Point2<int> p = bug_->farm()->bug_arriver().random_arrival_position();
            WayMap::NodeIndex found;
            if (find_free_cell_near(*map, map->world_to_cell(p), 150, found)) {
                const WayMap::Point at = map->cell_to_world(found);
                position_ = {static_cast<float>(at.x), static_cast<float>(at.y)};
            }
        }
        reposition_ = false;
    }
    // A target whose plant is gone counts as none. Without a target each update chooses again, so
    // a wandering bug can turn to a newly planted ridge in mid-path.
    if (!target_ || !target_->vegetation()) {
        eating_ = false;
        choose_target();
    }
    if (eating_) {
        if (sound_id_ == -1)
            sound_id_ = wendle::play_sound("data/sounds/bug_attack", true);
        Vegetation* plant = target_ ? target_->vegetation() : nullptr;
        if (plant) {
            // Scaled by time, so the frame rate does not matter: an attack of 10 at dt 0.05 deals
            // 0.5 per frame, 10 in a second.
            plant->damage(static_cast<float>(bug_->attack()) * dt);
            if (plant->is_dead()) {
                target_ = nullptr;
                eating_ = false;
            }
        } else {
            eating_ = false;
        }
        return;
    }
    // Reached on the first update after the eating has ended; until then the looping sound plays
    // on.
    if (sound_id_ != -1) {
        wendle::stop_sound(sound_id_);
        sound_id_ = -1;
    }
    if (path_.empty())
        wander();
    else
        walk(dt);
}

void BugPathWalker::choose_target() {
    std::vector<Ridge*> candidates;
    for (const auto& ridge : bug_->farm()->ridges())
        if (ridge->vegetation())
            candidates.push_back(ridge.get());
    // With nothing planted path_ is left alone, so a bug on its way still walks to the end.
    if (candidates.empty())
        return;
    target_ = candidates[static_cast<std::size_t>(platform::rand()) % candidates.size()];
    WayMap& map = *grid();
    const WayMap::NodeIndex from = node();
    clear_grid_mark();
    const math::Point2<int> centre = target_->position();
    const int half_w = target_->dimensions().width / 2;
    const int half_h = target_->dimensions().height / 2;
    const WayMap::NodeIndex c = map.world_to_cell(centre);
    auto tried = [&](const WayMap::NodeIndex& n) {
        if (!map.is_free(n))
            return false;
        final_point_ = map.cell_to_world(n);
        return find_path(path_, map, from, n);
    };
    // Below, above, right, then left of the bed: each scan tries a node,
    // then goes on while the node's pixel point still lies along the bed.
    struct Scan {
        int dx;
        int dy;
    };
    const Scan scans[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    for (const Scan& scan : scans) {
        WayMap::NodeIndex n = c;
        for (;;) {
            if (tried(n)) {
                update_grid_mark();
                return;
            }
            // The node is tried before this test, so a scan can also reach the first node past the
            // edge. With the centre at y 200, half_h 30 and nodes at 200, 220 and 240, the
            // downward scan tries 240 too and then stops, as 230 is less than 239.
            const WayMap::Point p = map.cell_to_world(n);
            const bool go_on = scan.dy > 0   ? centre.y + half_h >= p.y - 1
                               : scan.dy < 0 ? centre.y - half_h <= p.y + 1
                               : scan.dx > 0 ? centre.x + half_w >= p.x - 1
                                             : centre.x - half_w <= p.x + 1;
            // A scan that has left the grid finds nothing further.
            if (!go_on || !map.contains(n.cx, n.cy))
                break;
            n.cx += scan.dx;
            n.cy += scan.dy;
        }
    }
    // No node along the four scans could be reached. The next update draws a ridge at random
    // again.
    target_ = nullptr;
    update_grid_mark();
}

void BugPathWalker::wander() {
    WayMap& map = *grid();
    const WayMap::NodeIndex from = node();
    clear_grid_mark();
    // The first 8 columns are left out: with 40 columns, rand() % 32 + 8 gives 8 to 39.
    const int columns = map.columns() - 8;
    const int rows = map.rows();
    // A grid of 8 columns or fewer, or without rows, has nowhere to go.
    if (columns > 0 && rows > 0) {
        // The limit bounds the path searches of one frame; after 20 misses the bug waits for the
        // next update.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int x = platform::rand() % columns + 8;
            const int y = platform::rand() % rows;
            if (map.is_free(x, y) && find_path(path_, map, from, WayMap::NodeIndex(x, y))) {
                final_point_ = map.cell_to_world(x, y);
                update_grid_mark();
                return;
            }
        }
    }
    // The bug stays where it is, and keeps its place on the grid.
    update_grid_mark();
}

void BugPathWalker::walk(float dt) {
    WayMap& map = *grid();
    clear_grid_mark();
    // path_ must not be empty here. One step can pass several nodes: with a step of 6 and the
    // first node 4 away, 2 are left for the next one.
    float step = static_cast<float>(bug_->speed()) * dt;
    for (;;) {
        const WayMap::Point t = map.cell_to_world(path_.front());
        const float dx = static_cast<float>(t.x) - position_.x;
        const float dy = static_cast<float>(t.y) - position_.y;
        const float dist = std::sqrt(dx * dx + dy * dy);
        // An exact fit lands on the node but leaves it in path_; the next longer step pops it at
        // distance 0. The inner test keeps 0 from being divided by 0.
        if (step <= dist) {
            if (dist > 0.0f) {
                position_.x += dx * step / dist;
                position_.y += dy * step / dist;
            }
            update_grid_mark();
            return;
        }
        step -= dist;
        position_ = {static_cast<float>(t.x), static_cast<float>(t.y)};
        // Kept past the pop, because the new direction runs from this node to the next.
        const WayMap::NodeIndex reached = path_.front();
        path_.pop_front();
        if (path_.empty()) {
            position_ = {static_cast<float>(final_point_.x), static_cast<float>(final_point_.y)};
            update_grid_mark();
            // Without a target the walk was a wander, and the bug just stops.
            if (target_) {
                eating_ = true;
                const int d = direction_between_cells(map.world_to_cell(final_point_),
                                                      map.world_to_cell(target_->position()));
                if (d >= 0 && d < kNoDirection)
                    direction_ = d;
            }
            return;
        }
        const int d = direction_between_cells(reached, path_.front());
        if (d >= 0 && d < kNoDirection)
            direction_ = d;
        // Something may have been put in the way since the path was found. Dropping the target as
        // well makes the next update choose afresh.
        if (!map.is_free(path_.front())) {
            path_.clear();
            target_ = nullptr;
            update_grid_mark();
            return;
        }
    }
}

void write_bug_path_walker(io::OStream& s, const BugPathWalker& walker) {
    io::write_int32(s, 0);
    io::write_float(s, walker.position_.x);
    io::write_float(s, walker.position_.y);
    io::write_int32(s, walker.mark_id_);
}

void read_bug_path_walker(io::IStream& s, BugPathWalker& walker) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_float(s, walker.position_.x);
    io::read_float(s, walker.position_.y);
    int32_t stored_mark = -1;
    io::read_int32(s, stored_mark);
    // A position that fails the check becomes (0, 0).
    if (!check_field_point(s, walker.position_.x, walker.position_.y, "bug position"))
        walker.position_ = {};
    // Takes off a mark this walker may have held before the read.
    walker.clear_grid_mark();
    walker.reposition_ = true;
}

} // namespace tavik::quorvanel
