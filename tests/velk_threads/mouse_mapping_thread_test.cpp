// The cursor thread maps points while the main thread changes the mapping:
// every point it gets comes whole from one of the mappings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "velk/widgets/WidgetManager.h"

using namespace Velk;

TEST(MouseMappingThreads, ReaderSeesOneMappingAtATime) {
    WidgetManager wm(nullptr);
    // (900, 650) maps to (400, 300) through the first, to (100, 100) through
    // the second; the empty one gives back the last point produced.
    const Rect game(0, 0, 800, 600);
    const Rect first(100, 50, 1600, 1200);
    const Rect second(0, 0, 7200, 3900);
    wm.SetMouseMapping(game, first);
    int x0 = 900, y0 = 650;
    wm.MapMousePoint(x0, y0);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::pair<int, int>> seen;
    std::thread cursor([&] {
        while (!stop.load()) {
            int x = 900, y = 650;
            wm.MapMousePoint(x, y);
            if (seen.size() < 1000000)
                seen.emplace_back(x, y);
            ++reads;
        }
    });
    // However busy the machine, the mapping changes under a reader that has
    // read many times.
    for (int i = 0; i < 20000 || reads.load() < 2000; ++i) {
        wm.SetMouseMapping(game, i % 3 == 0 ? first : i % 3 == 1 ? second : Rect());
        if (i % 1000 == 0)
            std::this_thread::yield();
    }
    stop = true;
    cursor.join();
    ASSERT_FALSE(seen.empty());
    for (const auto& p : seen) {
        const bool one = p == std::make_pair(400, 300) || p == std::make_pair(100, 100);
        ASSERT_TRUE(one) << p.first << "," << p.second;
    }
}
