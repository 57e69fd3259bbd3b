// Following the cursor without polling: a watcher blocks until the cursor
// moves or it is woken. Starts a thread: runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace {

// A watcher on its own thread that ends once the count differs from `seen`.
std::future<void> watch(uint32_t seen) {
    return std::async(std::launch::async, [seen] { platform::wait_cursor_change(seen); });
}

bool ends(std::future<void>& watcher) {
    return watcher.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

TEST(CursorWatchThread, AWatcherWakesOnAMoveOrAWakeOnly) {
    platform::set_cursor_position(10, 20);
    uint32_t seen = platform::cursor_changes();
    auto watcher = watch(seen);
    // A failed expectation must not leave the watcher blocking the test's end.
    struct WakeAtEnd {
        ~WakeAtEnd() { platform::wake_cursor_watchers(); }
    } wake_at_end;
    // The same position again is no move.
    platform::set_cursor_position(10, 20);
    EXPECT_EQ(platform::cursor_changes(), seen);
    EXPECT_EQ(watcher.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    platform::set_cursor_position(10, 21);
    ASSERT_TRUE(ends(watcher));
    POINT p{0, 0};
    platform::GetCursorPos(&p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 21);

    seen = platform::cursor_changes();
    watcher = watch(seen);
    platform::wake_cursor_watchers();
    ASSERT_TRUE(ends(watcher));

    // A change made before the watcher blocks is not missed.
    seen = platform::cursor_changes();
    platform::set_cursor_position(11, 21);
    watcher = watch(seen);
    ASSERT_TRUE(ends(watcher));
}

} // namespace
