// The farm's passability grid: a lattice of nodes laid over the field, node
// (cx, cy) standing for the pixel point (cx * cell width, cy * cell height).
// Static rectangles and numbered dynamic obstacles raise the counters of the
// nodes they cover; a node is free while its counter is 0. Walkers search
// shortest 8-connected node paths and the nearest free node.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
}

namespace tavik::quorvanel {

class WayMap {
public:
    // A node: column, then row.
    struct NodeIndex {
        int32_t cx = 0;
        int32_t cy = 0;

        constexpr NodeIndex() = default;
        constexpr NodeIndex(int32_t cx_, int32_t cy_) : cx(cx_), cy(cy_) {}
        friend constexpr bool operator==(const NodeIndex&, const NodeIndex&) = default;
    };
    using Path = std::list<NodeIndex>;
    using Point = math::Point2<int>;

    WayMap() = default;

    // Stores the cell size, makes width / cell width + 1 columns and
    // height / cell height + 1 rows of free nodes and restarts the ids at 0.
    // Dynamic obstacles registered before are forgotten.
    void resize(int32_t width, int32_t height, int32_t cell_width, int32_t cell_height);

    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    int32_t cell_width() const { return cell_width_; }
    int32_t cell_height() const { return cell_height_; }
    uint32_t next_id() const { return next_id_; }

    // The nearest node of a pixel point (x / cell width + 0.5 truncated toward
    // zero, likewise y); not clamped to the grid.
    NodeIndex world_to_cell(int x, int y) const;
    NodeIndex world_to_cell(const Point& p) const { return world_to_cell(p.x, p.y); }
    Point cell_to_world(int32_t cx, int32_t cy) const;
    Point cell_to_world(const NodeIndex& n) const { return cell_to_world(n.cx, n.cy); }

    bool contains(int32_t cx, int32_t cy) const {
        return cx >= 0 && cy >= 0 && cx < columns_ && cy < rows_;
    }
    // Inside the grid and not marked.
    bool is_free(int32_t cx, int32_t cy) const {
        return contains(cx, cy) && counters_[index(cx, cy)] == 0;
    }
    bool is_free(const NodeIndex& n) const { return is_free(n.cx, n.cy); }
    // The square of nodes within radius / max(cell width, cell height) of the
    // node lies inside the grid, short of its last column and last row, and
    // is free.
    bool is_area_free(int32_t cx, int32_t cy, int radius) const;
    // The counter of a node inside the grid (0 outside).
    int32_t counter(int32_t cx, int32_t cy) const {
        return contains(cx, cy) ? counters_[index(cx, cy)] : 0;
    }

    // Raises (lowers) by one every node whose pixel point lies inside the
    // rectangle, its edges included.
    void add_rect(const Point& top_left, int32_t width, int32_t height);
    void remove_rect(const Point& top_left, int32_t width, int32_t height);

    // Marks the square of nodes around the centre's node and returns its id;
    // -1 (nothing marked) when the centre's node is outside or not free.
    int32_t add_dynamic_obstacle(const Point& centre, int radius);
    // Lowers every node recorded under the id; an unknown id does nothing.
    void remove_dynamic_obstacle(int32_t id);
    const std::map<int32_t, std::vector<NodeIndex>>& dynamic_obstacles() const { return dynamic_; }

private:
    std::size_t index(int32_t cx, int32_t cy) const {
        return static_cast<std::size_t>(cx) * static_cast<std::size_t>(rows_) +
               static_cast<std::size_t>(cy);
    }
    void mark_rect(const Point& top_left, int32_t width, int32_t height, int32_t delta);

    std::vector<int32_t> counters_; // column by column
    uint32_t next_id_ = 0;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t cell_width_ = 0;
    int32_t cell_height_ = 0;
    std::map<int32_t, std::vector<NodeIndex>> dynamic_;
};

// Direction codes of the field's walkers; the names are the folders of the
// direction pictures.
enum Direction : int32_t {
    kLeft = 0,
    kRight = 1,
    kUp = 2,
    kDown = 3,
    kLeftUp = 4,
    kRightUp = 5,
    kLeftDown = 6,
    kRightDown = 7,
    kNoDirection = 8,
};
// "left", "right", "up", "down", "left_up", "right_up", "left_down",
// "right_down"; "" for kNoDirection.
const char* direction_name(int32_t direction);

// A shortest 8-connected path of free nodes from `from` to `to`, both
// included; false and an empty path when either end is not free or `to`
// cannot be reached.
bool find_path(WayMap::Path& path, const WayMap& map, const WayMap::NodeIndex& from,
               const WayMap::NodeIndex& to);
// The first free node among the centre and, for each distance up to
// max_radius, the eight compass points S, W, E, N, SW, SE, NW, NE.
bool find_free_cell_near(const WayMap& map, const WayMap::NodeIndex& centre, int max_radius,
                         WayMap::NodeIndex& found);
// The direction code of the step from one node to another.
int32_t direction_between_cells(const WayMap::NodeIndex& from, const WayMap::NodeIndex& to);

// The grid record of old farm records, read and thrown away by the farm.
struct LegacyWayMap {
    int32_t version = 0;
    std::vector<std::vector<int32_t>> counters; // version 0 and older only
    int32_t next_id = 0;
    int32_t cell_width = 0;
    int32_t cell_height = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    std::map<int32_t, std::vector<WayMap::NodeIndex>> dynamic_obstacles;
};
// Reads the record; a truncated record or a bad count fails the stream.
void read_legacy_way_map(io::IStream& s, LegacyWayMap& record);

} // namespace tavik::quorvanel
