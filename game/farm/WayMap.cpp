/*
 * Keeps a grid of obstacle counters over the field and finds ways through its free cells.
 * Rectangles and dynamic obstacles raise the counters of the cells they cover and lower them again
 * when removed, so a cell under two obstacles stays blocked until both are gone. resize() must
 * come first and wipes all of this. The free functions search the grid without changing it, and
 * the legacy reader only fills a plain record from an old stream.
 */
#include "game/farm/WayMap.h"

#include <algorithm>
#include <cmath>

#include "t/Stream.h"

namespace tavik::quorvanel {

namespace {

// Neighbour order of the flood and of the back-trace: W, NW, N, NE, E, SE, S, SW.
constexpr int32_t kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Read together with kStepX, index by index; north is y - 1 because rows grow downwards. The order
// decides which of several equally short paths find_path() returns.
constexpr int32_t kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

} // namespace

// One more column than whole cells fit, since cells stand for grid points and both edges get one:
// width 100 with cells of 20 gives columns 0 to 5. The cell sizes must not be 0. All counters
// restart at 0, so obstacles have to be added again afterwards.
void WayMap::resize(int32_t width, int32_t height, int32_t cell_width, int32_t cell_height) {
    cell_width_ = cell_width;
    cell_height_ = cell_height;
    columns_ = std::max(0, width / cell_width + 1);
    rows_ = std::max(0, height / cell_height + 1);
    counters_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
    next_id_ = 0;
    // Ids restart at 0: an entry kept from before would alias a new id and
    // lower counters that the new grid never raised.
    dynamic_.clear();
}

WayMap::NodeIndex WayMap::world_to_cell(int x, int y) const {
    const float fx = static_cast<float>(x) / static_cast<float>(cell_width_) + 0.5f;
    const float fy = static_cast<float>(y) / static_cast<float>(cell_height_) + 0.5f;
    return {static_cast<int32_t>(fx), static_cast<int32_t>(fy)};
}

WayMap::Point WayMap::cell_to_world(int32_t cx, int32_t cy) const {
    return {cx * cell_width_, cy * cell_height_};
}

// The radius becomes whole cells of the larger cell side, rounded down: 45 with cells of 20 by 10
// gives 2, a square of 5 by 5 cells. A radius below one cell tests the centre alone. The bounds
// test must precede the counter lookups.
bool WayMap::is_area_free(int32_t cx, int32_t cy, int radius) const {
    const int32_t r = radius / std::max(cell_width_, cell_height_);
    // A square that reaches the last column or the last row is not free.
    if (cx - r < 0 || cy - r < 0 || cx + r >= columns_ - 1 || cy + r >= rows_ - 1)
        return false;
    for (int32_t x = cx - r; x <= cx + r; ++x)
        for (int32_t y = cy - r; y <= cy + r; ++y)
            if (counters_[index(x, y)] != 0)
                return false;
    return true;
}

// Covers the grid points inside the rectangle, its far edges included: the near edge rounds up and
// the far edge rounds down. From x = 30 with width 50 and cells of 20, ceil(1.5) = 2 and 80 / 20 =
// 4, so columns 2 to 4 are marked.
void WayMap::mark_rect(const Point& top_left, int32_t width, int32_t height, int32_t delta) {
    if (columns_ <= 0)
        return;
    int32_t first_column = static_cast<int32_t>(
        std::ceil(static_cast<float>(top_left.x) / static_cast<float>(cell_width_)));
    int32_t first_row = static_cast<int32_t>(
        std::ceil(static_cast<float>(top_left.y) / static_cast<float>(cell_height_)));
    // Far-off rectangles from the data must not overflow the edge sums.
    const auto last_column = static_cast<int32_t>(
        std::min<int64_t>((int64_t{top_left.x} + width) / cell_width_, int64_t{columns_} - 1));
    const auto last_row = static_cast<int32_t>(
        std::min<int64_t>((int64_t{top_left.y} + height) / cell_height_, int64_t{rows_} - 1));
    first_column = std::max(first_column, 0);
    first_row = std::max(first_row, 0);
    for (int32_t x = first_column; x <= last_column; ++x)
        for (int32_t y = first_row; y <= last_row; ++y)
            counters_[index(x, y)] += delta;
}

void WayMap::add_rect(const Point& top_left, int32_t width, int32_t height) {
    mark_rect(top_left, width, height, 1);
}

// Undoes add_rect() only when given the same rectangle on the same grid, as both then clip to the
// same cells. Nothing here checks that the rectangle was added before.
void WayMap::remove_rect(const Point& top_left, int32_t width, int32_t height) {
    mark_rect(top_left, width, height, -1);
}

// Only the centre has to be free; other cells of the square may be blocked already and simply
// count one higher. The square is cut at the grid's edges. Ids rise by one with each success, and
// -1 means nothing was placed.
int32_t WayMap::add_dynamic_obstacle(const Point& centre, int radius) {
    if (columns_ <= 0)
        return -1;
    const NodeIndex c = world_to_cell(centre);
    if (!is_free(c))
        return -1;
    const int32_t r = radius / std::max(cell_width_, cell_height_);
    const int32_t x0 = std::max(c.cx - r, 0);
    const int32_t x1 = std::min(c.cx + r, columns_ - 1);
    const int32_t y0 = std::max(c.cy - r, 0);
    const int32_t y1 = std::min(c.cy + r, rows_ - 1);
    const int32_t id = static_cast<int32_t>(next_id_);
    std::vector<NodeIndex>& nodes = dynamic_[id];
    nodes.clear();
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            ++counters_[index(x, y)];
            // The touched cells are remembered so that removal lowers exactly these, without
            // working out the square again.
            nodes.emplace_back(x, y);
        }
    ++next_id_;
    return id;
}

// An unknown id does nothing, so removing twice is harmless and the -1 of a failed add may be
// passed in.
void WayMap::remove_dynamic_obstacle(int32_t id) {
    const auto it = dynamic_.find(id);
    if (it == dynamic_.end())
        return;
    for (const NodeIndex& n : it->second)
        if (contains(n.cx, n.cy))
            --counters_[index(n.cx, n.cy)];
    dynamic_.erase(it);
}

// Any value outside 0 to 7 gives an empty string, not null.
const char* direction_name(int32_t direction) {
    static const char* const names[] = {"left",    "right",    "up",        "down",
                                        "left_up", "right_up", "left_down", "right_down"};
    return direction >= 0 && direction < 8 ? names[direction] : "";
}

// Floods outwards from the start in waves, numbering each cell one higher than the cell it was
// reached from, then walks back from the target along falling numbers. A target numbered 4 is
// traced through 3 and 2 to 1, giving four cells with both ends included. Diagonal steps cost the
// same as straight ones and need only their target cell free. Equal ends give a path of one cell.
bool find_path(WayMap::Path& path, const WayMap& map, const WayMap::NodeIndex& from,
               const WayMap::NodeIndex& to) {
    path.clear();
    if (!map.is_free(from) || !map.is_free(to))
        return false;
    const int32_t columns = map.columns();
    const int32_t rows = map.rows();
    // Wave values column by column; 0 is "not reached".
    std::vector<int32_t> wave(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows),
                              0);
    const auto at = [rows](int32_t cx, int32_t cy) {
        return static_cast<std::size_t>(cx) * static_cast<std::size_t>(rows) +
               static_cast<std::size_t>(cy);
    };
    wave[at(from.cx, from.cy)] = 1;
    std::vector<WayMap::NodeIndex> current{from};
    std::vector<WayMap::NodeIndex> next;
    // The whole region reachable from `from` is flooded.
    while (!current.empty()) {
        next.clear();
        for (const WayMap::NodeIndex& n : current) {
            const int32_t v = wave[at(n.cx, n.cy)] + 1;
            for (int k = 0; k < 8; ++k) {
                const int32_t x = n.cx + kStepX[k];
                const int32_t y = n.cy + kStepY[k];
                // Neighbours may lie outside the grid, so this test has to come before the wave
                // lookup.
                if (!map.is_free(x, y))
                    continue;
                int32_t& w = wave[at(x, y)];
                // The first number a cell gets is its lowest, because a whole wave is finished
                // before the next begins; later visits must not overwrite it.
                if (w != 0)
                    continue;
                w = v;
                next.emplace_back(x, y);
            }
        }
        current.swap(next);
    }
    // Back-trace from `to`, preferring the neighbours in the same order.
    WayMap::NodeIndex node = to;
    for (;;) {
        path.push_front(node);
        if (node == from)
            break;
        const int32_t wanted = wave[at(node.cx, node.cy)] - 1;
        bool stepped = false;
        // A target the flood never reached holds 0, making this -1; no step is taken, and the path
        // is cleared to report failure.
        if (wanted > 0) {
            for (int k = 0; k < 8; ++k) {
                const int32_t x = node.cx + kStepX[k];
                const int32_t y = node.cy + kStepY[k];
                // Blocked cells hold 0 and can never equal a positive number, so only the grid's
                // bounds need testing here.
                if (!map.contains(x, y) || wave[at(x, y)] != wanted)
                    continue;
                node = {x, y};
                stepped = true;
                break;
            }
        }
        if (!stepped) {
            path.clear();
            break;
        }
    }
    return !path.empty();
}

// Looks along eight rays, nearest distance first, not over whole rings: at distance 2 it tries (2,
// 0) and (2, 2) from the centre but not (2, 1). Distance 0 tests the centre itself. When nothing
// is free, the output cell keeps its old value.
bool find_free_cell_near(const WayMap& map, const WayMap::NodeIndex& centre, int max_radius,
                         WayMap::NodeIndex& found) {
    // S, W, E, N, SW, SE, NW, NE.
    static constexpr int32_t dx[8] = {0, -1, 1, 0, -1, 1, -1, 1};
    static constexpr int32_t dy[8] = {1, 0, 0, -1, 1, 1, -1, -1};
    for (int i = 0; i <= max_radius; ++i)
        for (int k = 0; k < 8; ++k) {
            const WayMap::NodeIndex probe(centre.cx + dx[k] * i, centre.cy + dy[k] * i);
            if (map.is_free(probe)) {
                found = probe;
                return true;
            }
        }
    return false;
}

// Only the signs of the differences count, so the cells need not be neighbours: from (2, 5) to (6,
// 3) is right and up. The straight cases are settled first, which leaves pure diagonals for the
// last two tests.
int32_t direction_between_cells(const WayMap::NodeIndex& from, const WayMap::NodeIndex& to) {
    const int32_t dx = to.cx - from.cx;
    const int32_t dy = to.cy - from.cy;
    if (dy == 0)
        return dx < 0 ? kLeft : dx > 0 ? kRight : kNoDirection;
    if (dx == 0)
        return dy < 0 ? kUp : kDown;
    if (dx < 0)
        return dy < 0 ? kLeftUp : kLeftDown;
    return dy < 0 ? kRightUp : kRightDown;
}

namespace {

// A count with the -2 rule, checked against the bytes left (units bytes per
// element); false when the stream failed.
bool read_marked_count(io::IStream& s, int32_t& count, int64_t units) {
    io::read_int32(s, count);
    if (!s)
        return false;
    if (count == -2) {
        io::read_int32(s, count);
        if (!s)
            return false;
    }
    return s.check_count(count, units);
}

void read_nodes(io::IStream& s, std::vector<WayMap::NodeIndex>& nodes) {
    int32_t count = 0;
    if (!read_marked_count(s, count, 8))
        return;
    for (int32_t i = 0; i < count && s; ++i) {
        WayMap::NodeIndex n;
        io::read_int32(s, n.cx);
        io::read_int32(s, n.cy);
        // A cell cut off halfway by the end of the stream is not kept.
        if (s)
            nodes.push_back(n);
    }
}

} // namespace

// The record is reset first, but whatever was read before a failure stays in it, so the caller has
// to check the stream.
void read_legacy_way_map(io::IStream& s, LegacyWayMap& record) {
    record = LegacyWayMap{};
    io::read_int32(s, record.version);
    if (!s)
        return;
    // Only these old records carry the counter grid, and it comes before the other fields. Each
    // column needs at least the 4 bytes of its own row count, which bounds the column count.
    if (record.version <= 0) {
        int32_t columns = 0;
        if (!read_marked_count(s, columns, 4))
            return;
        for (int32_t c = 0; c < columns; ++c) {
            int32_t rows = 0;
            if (!read_marked_count(s, rows, 4))
                return;
            std::vector<int32_t>& column = record.counters.emplace_back();
            for (int32_t r = 0; r < rows; ++r) {
                int32_t v = 0;
                io::read_int32(s, v);
                if (!s)
                    return;
                column.push_back(v);
            }
        }
    }
    io::read_int32(s, record.next_id);
    io::read_int32(s, record.cell_width);
    io::read_int32(s, record.cell_height);
    io::read_int32(s, record.columns);
    io::read_int32(s, record.rows);
    int32_t entries = 0;
    io::read_int32(s, entries);
    // An entry takes at least 8 bytes: its id and its node count.
    if (!s || !s.check_count(entries, 8))
        return;
    for (int32_t i = 0; i < entries; ++i) {
        int32_t id = 0;
        io::read_int32(s, id);
        if (!s)
            return;
        std::vector<WayMap::NodeIndex>& nodes = record.dynamic_obstacles[id];
        // When an id appears twice, the later entry replaces the earlier one instead of adding to
        // it.
        nodes.clear();
        read_nodes(s, nodes);
        if (!s)
            return;
    }
}

} // namespace tavik::quorvanel
