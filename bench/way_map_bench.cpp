// The farm's path search from corner to corner of the empty 33 x 41 grid,
// against a plain breadth-first flood over a flat int array allocated per
// call with the same neighbour order. The path search should stay within 3
// times the flood: bugs and the helper search paths often, several times in
// some frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game/farm/WayMap.h"

namespace {

using tavik::quorvanel::WayMap;

WayMap farm_grid() {
    WayMap m;
    m.resize(800, 600, 25, 15);
    return m;
}

void FindPathCornerToCorner(benchmark::State& state) {
    const WayMap map = farm_grid();
    WayMap::Path path;
    const WayMap::NodeIndex from(0, 0);
    const WayMap::NodeIndex to(map.columns() - 1, map.rows() - 1);
    for (auto _ : state) {
        const bool found = tavik::quorvanel::find_path(path, map, from, to);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(path.size());
    }
    if (path.size() != static_cast<std::size_t>(map.rows()))
        state.SkipWithError("unexpected path length");
}

void ReferenceFlood(benchmark::State& state) {
    constexpr int kColumns = 33;
    constexpr int kRows = 41;
    constexpr int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    constexpr int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    for (auto _ : state) {
        std::vector<int> wave(kColumns * kRows, 0);
        std::vector<int> current{0};
        std::vector<int> next;
        wave[0] = 1;
        while (!current.empty()) {
            next.clear();
            for (const int n : current) {
                const int cx = n / kRows;
                const int cy = n % kRows;
                const int v = wave[n] + 1;
                for (int k = 0; k < 8; ++k) {
                    const int x = cx + dx[k];
                    const int y = cy + dy[k];
                    if (x < 0 || y < 0 || x >= kColumns || y >= kRows)
                        continue;
                    int& w = wave[x * kRows + y];
                    if (w == 0) {
                        w = v;
                        next.push_back(x * kRows + y);
                    }
                }
            }
            current.swap(next);
        }
        benchmark::DoNotOptimize(wave.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(FindPathCornerToCorner);
BENCHMARK(ReferenceFlood);
