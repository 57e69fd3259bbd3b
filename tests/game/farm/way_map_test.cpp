/*
 * Exercises the walking grid: marking nodes as blocked, finding paths and free nodes on it, and
 * reading its old binary record. Each node holds a counter of the obstacles covering it, and it is
 * free only at zero, so overlapping obstacles can be removed one by one. Rectangles are undone by
 * passing the same rectangle again, dynamic obstacles by the id they were given. The path and
 * free-node searches only read those counters. A grid needs resize before anything can be marked
 * on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "field_fixture.h"
#include "game/farm/WayMap.h"
#include "t/Stream.h"

using tavik::quorvanel::WayMap;
using Node = WayMap::NodeIndex;
using Path = WayMap::Path;
using namespace tavik::quorvanel;

namespace {

// Nodes sit on cell corners, so 800 / 25 gives 32 cells but 33 columns, and 600 / 15 gives 41
// rows.
WayMap farm_grid() {
    WayMap m;
    m.resize(800, 600, 25, 15);
    return m;
}

// Blocks one node with a one-pixel rectangle on its point.
void block(WayMap& m, int cx, int cy) {
    // A zero-sized rectangle still covers the node point it starts on. Blocking the same node
    // twice raises its counter to 2.
    m.add_rect(m.cell_to_world(cx, cy), 0, 0);
}

// Copies the path so that it can be compared with a literal list of nodes.
std::vector<Node> as_vector(const Path& p) {
    return {p.begin(), p.end()};
}

} // namespace

TEST(WayMap, FarmAreaHasNodesOnBothEdges) {
    WayMap m = farm_grid();
    EXPECT_EQ(m.columns(), 33);
    EXPECT_EQ(m.rows(), 41);
    EXPECT_EQ(m.cell_to_world(32, 40), (WayMap::Point{800, 600}));
    EXPECT_TRUE(m.is_free(32, 40));
    EXPECT_FALSE(m.is_free(33, 0));
    EXPECT_FALSE(m.is_free(0, -1));
}

TEST(WayMap, WorldToCellRoundsHalfAndTruncatesTowardZero) {
    WayMap m = farm_grid();
    // Half a cell is added before dividing: 12 + 12 = 24 is still below 25 and gives column 0,
    // while 13 + 12 = 25 gives column 1.
    EXPECT_EQ(m.world_to_cell(12, 7), Node(0, 0));
    EXPECT_EQ(m.world_to_cell(13, 8), Node(1, 1));
    // -20 + 12 = -8, and dividing by 25 truncates to 0 where flooring would give -1. Points
    // slightly outside the grid therefore still map to its edge.
    EXPECT_EQ(m.world_to_cell(-20, 0), Node(0, 0));
    EXPECT_EQ(m.world_to_cell(-40, 0), Node(-1, 0));
    EXPECT_EQ(m.world_to_cell(5000, 5000), Node(200, 333)); // not clamped
}

TEST(WayMap, RectanglesMarkTheNodesInsideAndRemoveRestores) {
    WayMap m = farm_grid();
    // The snapshot is compared at the end to show that matching adds and removes leave no trace.
    const auto before = tavik::test::grid_counters(m);
    m.add_rect({10, 10}, 40, 20);
    for (int x = 0; x < m.columns(); ++x)
        for (int y = 0; y < m.rows(); ++y) {
            // The rectangle spans x 10 to 50 and y 10 to 30. Nodes lie at x 25 and 50 and at y 15
            // and 30, so the far edges count as inside.
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            ASSERT_EQ(m.counter(x, y), inside ? 1 : 0) << x << "," << y;
        }
    m.add_rect({25, 15}, 50, 15); // columns 1-3, rows 1-2
    EXPECT_EQ(m.counter(1, 1), 2);
    EXPECT_EQ(m.counter(2, 2), 2);
    EXPECT_EQ(m.counter(3, 1), 1);
    m.remove_rect({25, 15}, 50, 15);
    EXPECT_EQ(m.counter(1, 1), 1);
    // One rectangle is gone but the other still covers the node, so it stays blocked.
    EXPECT_FALSE(m.is_free(1, 1));
    m.remove_rect({10, 10}, 40, 20);
    EXPECT_EQ(tavik::test::grid_counters(m), before);
}

TEST(WayMap, RectanglesAreClampedAndNothingHappensWithoutColumns) {
    // Without a resize there are no columns, so marking must be a no-op and a dynamic obstacle
    // gets no id.
    WayMap empty;
    empty.add_rect({0, 0}, 100, 100);
    EXPECT_EQ(empty.columns(), 0);
    EXPECT_EQ(empty.add_dynamic_obstacle({0, 0}, 25), -1);

    WayMap m = farm_grid();
    m.add_rect({780, 590}, 100, 100); // reaches past the last node
    EXPECT_EQ(m.counter(32, 40), 1);
    // Column 31 lies at x 775, left of the rectangle's start at 780.
    EXPECT_EQ(m.counter(31, 40), 0);
    m.add_rect({30, 30}, -10, 0); // ends before it starts
    EXPECT_EQ(m.counter(1, 2), 0);
}

TEST(WayMap, DynamicObstaclesMarkSquaresAndKeepTheirIds) {
    WayMap m = farm_grid();
    block(m, 4, 4);
    const auto blocked = tavik::test::grid_counters(m);
    // A blocked centre refuses the obstacle: no counter changes and no id is used up, so the next
    // success still gets 0.
    EXPECT_EQ(m.add_dynamic_obstacle(m.cell_to_world(4, 4), 25), -1);
    EXPECT_EQ(tavik::test::grid_counters(m), blocked);
    EXPECT_EQ(m.next_id(), 0u);

    // Centred on the free node (5, 4); the blocked (4, 4) is marked again.
    EXPECT_EQ(m.add_dynamic_obstacle(m.cell_to_world(5, 4), 25), 0);
    for (int x = 4; x <= 6; ++x)
        for (int y = 3; y <= 5; ++y)
            EXPECT_EQ(m.counter(x, y), (x == 4 && y == 4) ? 2 : 1) << x << "," << y;
    EXPECT_EQ(m.add_dynamic_obstacle(m.cell_to_world(20, 20), 10), 1); // one node
    EXPECT_EQ(m.counter(20, 20), 1);
    EXPECT_EQ(m.counter(21, 20), 0);
    // The corner square is clamped to the grid.
    EXPECT_EQ(m.add_dynamic_obstacle({0, 0}, 25), 2);
    // Around (0, 0) only columns 0 to 1 and rows 0 to 1 exist, so four nodes are stored instead of
    // nine. Removal has to undo exactly those.
    EXPECT_EQ(m.dynamic_obstacles().at(2).size(), 4u);

    // Only the first call may lower the counters. If the repeat did too, the static block on (4,
    // 4) would be lost.
    m.remove_dynamic_obstacle(0);
    m.remove_dynamic_obstacle(0);  // already removed
    m.remove_dynamic_obstacle(-1); // never given
    EXPECT_EQ(m.counter(4, 4), 1);
    EXPECT_EQ(m.counter(5, 4), 0);
    EXPECT_EQ(m.counter(20, 20), 1);
}

TEST(WayMap, ResizeForgetsDynamicObstaclesAndRestartsIds) {
    WayMap m = farm_grid();
    EXPECT_EQ(m.add_dynamic_obstacle(m.cell_to_world(5, 5), 25), 0);
    EXPECT_EQ(m.add_dynamic_obstacle(m.cell_to_world(10, 10), 25), 1);
    m.resize(800, 600, 25, 15);
    EXPECT_TRUE(m.dynamic_obstacles().empty());
    EXPECT_EQ(m.next_id(), 0u);
    EXPECT_EQ(m.add_dynamic_obstacle(m.cell_to_world(20, 20), 25), 0);
    const auto after = tavik::test::grid_counters(m);
    // Ids restart at 0, so 1 belongs to nothing now. An old id that has been given out again would
    // remove the new obstacle instead.
    m.remove_dynamic_obstacle(1); // an id from before the resize
    EXPECT_EQ(tavik::test::grid_counters(m), after);
    m.remove_dynamic_obstacle(0);
    EXPECT_TRUE(m.is_free(20, 20));
}

TEST(WayMap, AreaFreeNeedsTheWholeSquareInsideAndOffTheLastColumn) {
    WayMap m = farm_grid();
    // The last column and last row are refused here although is_free accepts their nodes, so the
    // two checks are not interchangeable at the border.
    EXPECT_TRUE(m.is_area_free(5, 5, 25));
    EXPECT_FALSE(m.is_area_free(31, 5, 25)); // reaches the last column
    EXPECT_TRUE(m.is_area_free(30, 38, 25));
    EXPECT_FALSE(m.is_area_free(30, 39, 25)); // reaches the last row
    EXPECT_FALSE(m.is_area_free(32, 5, 0));
    // The square would need column -1. Unlike marking, this check does not clamp.
    EXPECT_FALSE(m.is_area_free(0, 5, 25));
    block(m, 6, 6);
    // Node (6, 6) is the corner of the square around (5, 5), so corners count too.
    EXPECT_FALSE(m.is_area_free(5, 5, 25));
    EXPECT_TRUE(m.is_area_free(5, 5, 24)); // radius below a cell: the node only
}

TEST(WayMap, PathsAreShortestAndPreferTheFixedNeighbourOrder) {
    WayMap m = farm_grid();
    Path p;
    ASSERT_TRUE(find_path(p, m, {0, 0}, {2, 0}));
    EXPECT_EQ(as_vector(p), (std::vector<Node>{{0, 0}, {1, 0}, {2, 0}}));
    block(m, 1, 0);
    ASSERT_TRUE(find_path(p, m, {0, 0}, {2, 0}));
    // A diagonal step costs the same as a straight one, so the detour through (1, 1) is still two
    // steps.
    EXPECT_EQ(as_vector(p), (std::vector<Node>{{0, 0}, {1, 1}, {2, 0}}));

    // Equal ends give a path of one node, not an empty one.
    ASSERT_TRUE(find_path(p, m, {3, 3}, {3, 3}));
    EXPECT_EQ(as_vector(p), (std::vector<Node>{{3, 3}}));
    // Back-trace from the to node: W first, then NW.
    WayMap open = farm_grid();
    ASSERT_TRUE(find_path(p, open, {0, 0}, {2, 2}));
    EXPECT_EQ(as_vector(p), (std::vector<Node>{{0, 0}, {1, 1}, {2, 2}}));
    ASSERT_TRUE(find_path(p, open, {0, 0}, {3, 1}));
    // From (3, 1) the trace goes west to (2, 1) and (1, 1). West again, (0, 1) is no nearer to the
    // start, so north-west is taken.
    EXPECT_EQ(as_vector(p), (std::vector<Node>{{0, 0}, {1, 1}, {2, 1}, {3, 1}}));
}

TEST(WayMap, PathsCrossADiagonalGapAndFailForClosedRegions) {
    WayMap m = farm_grid();
    // Column 5 is blocked above row 5 and column 6 from row 5 down: the only
    // way across is the diagonal step (5, 5) -> (6, 4) between two blocked
    // nodes.
    for (int y = 0; y < m.rows(); ++y)
        block(m, y <= 4 ? 5 : 6, y);
    Path p;
    ASSERT_TRUE(find_path(p, m, {0, 10}, {10, 10}));
    const auto it = std::find(p.begin(), p.end(), Node(5, 5));
    ASSERT_NE(it, p.end());
    EXPECT_EQ(*std::next(it), Node(6, 4));
    // Walks the path in neighbouring pairs: no step may skip a node, and every node after the
    // first must be free.
    for (auto a = p.begin(), b = std::next(p.begin()); b != p.end(); ++a, ++b) {
        EXPECT_LE(std::abs(a->cx - b->cx), 1);
        EXPECT_LE(std::abs(a->cy - b->cy), 1);
        EXPECT_TRUE(m.is_free(*b));
    }

    WayMap closed = farm_grid();
    for (int x = 9; x <= 11; ++x)
        for (int y = 9; y <= 11; ++y)
            if (x != 10 || y != 10)
                block(closed, x, y);
    // The leftover node shows that a failed search empties the path instead of leaving old content
    // in it.
    p.push_back({1, 1});
    EXPECT_FALSE(find_path(p, closed, {0, 0}, {10, 10}));
    EXPECT_TRUE(p.empty());
    block(closed, 0, 0);
    EXPECT_FALSE(find_path(p, closed, {0, 0}, {5, 5}));  // blocked start
    EXPECT_FALSE(find_path(p, closed, {1, 1}, {40, 1})); // outside
}

TEST(WayMap, FreeCellNearProbesCompassPointsInOrder) {
    WayMap m = farm_grid();
    Node found;
    // A free starting node is its own answer, before any neighbour is tried.
    ASSERT_TRUE(find_free_cell_near(m, {5, 5}, 3, found));
    EXPECT_EQ(found, Node(5, 5));
    block(m, 5, 5);
    block(m, 5, 6); // S
    ASSERT_TRUE(find_free_cell_near(m, {5, 5}, 3, found));
    EXPECT_EQ(found, Node(4, 5)); // W, though N is free too

    // Only the eight compass points are probed: with those blocked up to
    // distance 2, free nodes such as (11, 12) are never seen.
    WayMap ring = farm_grid();
    const Node c(10, 10);
    // The pass with i = 0 blocks the centre. Each later pass covers the eight compass points at
    // that distance and the centre again.
    for (int i = 0; i <= 2; ++i)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                block(ring, c.cx + dx * i, c.cy + dy * i);
    EXPECT_FALSE(find_free_cell_near(ring, c, 2, found));
    ASSERT_TRUE(find_free_cell_near(ring, c, 3, found));
    // The distance limit is inclusive. At distance 3 every compass point is free, and south, 10 +
    // 3, is the first one tried.
    EXPECT_EQ(found, Node(10, 13));
}

TEST(WayMap, DirectionCodes) {
    const Node o(5, 5);
    // Only the signs of the differences count, so (9, 1), four right and four up, gets the same
    // code 5 as the adjacent (6, 4). Up means a smaller cy.
    const std::pair<Node, int32_t> cases[] = {
        {{4, 5}, 0}, {{6, 5}, 1}, {{5, 4}, 2}, {{5, 6}, 3}, {{4, 4}, 4},
        {{6, 4}, 5}, {{4, 6}, 6}, {{6, 6}, 7}, {{5, 5}, 8}, {{9, 1}, 5},
    };
    for (const auto& [to, code] : cases)
        EXPECT_EQ(direction_between_cells(o, to), code) << to.cx << "," << to.cy;
    EXPECT_STREQ(direction_name(5), "right_up");
    EXPECT_STREQ(direction_name(8), "");
}

namespace {

// The -2 before a count is optional: the first column gives its row count directly and the second
// puts -2 in front, yet both read as one row. The 33 by 41 size is stored separately and need not
// match the two counter columns.
std::string legacy_grid_bytes() {
    using tavik::test::le32;
    // version 0, counters (-2 then 2 columns; 1 row each), next id 3, cells
    // 25 x 15, 33 columns, 41 rows, one dynamic entry id 2 with two nodes.
    return le32(0) + le32(-2) + le32(2) + le32(1) + le32(7) + le32(-2) + le32(1) + le32(8) +
           le32(3) + le32(25) + le32(15) + le32(33) + le32(41) + le32(1) + le32(2) + le32(-2) +
           le32(2) + le32(4) + le32(5) + le32(6) + le32(7);
}

} // namespace

TEST(WayMap, LegacyGridRecordReads) {
    tavik::test::Input in(legacy_grid_bytes());
    LegacyWayMap r;
    read_legacy_way_map(in.stream, r);
    ASSERT_TRUE(in.stream.good());
    EXPECT_EQ(r.counters, (std::vector<std::vector<int32_t>>{{7}, {8}}));
    EXPECT_EQ(r.next_id, 3);
    EXPECT_EQ(r.cell_width, 25);
    EXPECT_EQ(r.rows, 41);
    ASSERT_EQ(r.dynamic_obstacles.count(2), 1u);
    EXPECT_EQ(r.dynamic_obstacles.at(2), (std::vector<Node>{{4, 5}, {6, 7}}));

    using tavik::test::le32;
    // Version 1 has no counters: next id, cell size, columns, rows and an entry count follow
    // directly.
    tavik::test::Input v1(le32(1) + le32(0) + le32(25) + le32(15) + le32(2) + le32(2) + le32(0));
    // The record still holds the counters from the first read, so finding them empty shows that
    // they were replaced.
    read_legacy_way_map(v1.stream, r);
    EXPECT_TRUE(v1.stream.good());
    EXPECT_TRUE(r.counters.empty());
}

TEST(WayMap, BadLegacyGridRecordsFailTheStream) {
    using tavik::test::le32;
    const std::string good = legacy_grid_bytes();
    // In the version 1 cases the 20 zero bytes fill the five fields before the entry count, so the
    // reader gets as far as the bad value.
    const std::vector<std::string> bad = {
        good.substr(0, good.size() - 3),            // truncated
        le32(0) + le32(-5),                         // negative column count
        le32(0) + le32(1) + le32(0x7FFFFFFF),       // oversize row count
        le32(1) + std::string(20, '\0') + le32(-2), // -2 is no marker for entries
        le32(1) + std::string(20, '\0') + le32(1) + le32(0) + le32(1000000), // node count
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        tavik::test::Input in(bad[i]);
        LegacyWayMap r;
        read_legacy_way_map(in.stream, r);
        EXPECT_TRUE(in.stream.fail()) << i;

        // The same bytes must fail in both stream modes, by state and by exception.
        tavik::test::Input raising(bad[i], tavik::io::Stream::program_mask);
        EXPECT_THROW(read_legacy_way_map(raising.stream, r), tavik::io::Failure) << i;
    }
}
