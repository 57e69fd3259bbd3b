/*
 * Checks the profiler's text report and log file against numbers worked out by hand. Most tests
 * advance a scripted clock while scopes open and close, then compare the report, so an expected
 * time is the ticks added divided by the clock frequency. The profile outlives a single test, so
 * the fixture clears it before and after each one. The last test runs two real threads against
 * reports and resets from the main thread, and checks only what does not depend on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "clock_source.h"
#include "platform/files/folders.h"
#include "t/Profiler.h"

using tavik::ProfileScope;

namespace {

// The threshold is a percentage of the total time. The default of 1 drops small nodes, while 0
// also shows a node at 0.49 percent.
std::string report(float threshold = 1) {
    std::ostringstream out;
    tavik::write_profile_report(out, threshold);
    return out.str();
}

class Profiler : public ::testing::Test {
protected:
    void SetUp() override { ProfileScope::reset_all(); }
    void TearDown() override { ProfileScope::reset_all(); }
};

} // namespace

// One scope A run 600 times for 12 s after the correction, 9 s of it in its
// child B, with 0.05 s taken by the profiler itself.
TEST_F(Profiler, WorkedExampleAndProfileLog) {
    // Nodes are matched by the address of the name, so each name is one static array that all 600
    // rounds share.
    static const char kA[] = "A";
    static const char kB[] = "B";
    ScriptedClock clock;
    clock.freq = 48000000;
    clock.now = 1000;
    clock.step = 1000; // every reading costs 1000 ticks
    for (int i = 0; i < 600; ++i) {
        ProfileScope a(kA);
        clock.now += 238000;
        {
            ProfileScope b(kB);
            clock.now += 721000;
        }
    }
    // The lost 0.05 s is 2.4 million ticks at 48 MHz, or 2400 readings of 1000 ticks: four per
    // round of two scopes. A's 12 s over 600 calls average 20 ms, and B's 9 s average 15 ms. The
    // number in square brackets is the share of a node's own time spent in its children, so A
    // shows 9 / 12 = 75.
    const std::string expected = "Number of Active Threads: 1\n"
                                 "Time lost on profile: 0.05\n"
                                 "all: 100.00%[100.00]. time: 12.00\n"
                                 "  A: 100.00%[75.00]. time: 12.00. n: 600. average: 20.00\n"
                                 "    B: 75.00%. time: 9.00. n: 600. average: 15.00\n";
    EXPECT_EQ(report(), expected);
    // A second report shows the same numbers: the correction is not applied twice.
    EXPECT_EQ(report(), expected);

    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "qv_profile_log";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string before = platform::current_folder();
    ASSERT_TRUE(platform::set_current_folder(dir.string()));
    const bool written = tavik::write_profile_log(1);
    // The log is opened by its bare name, so this must happen before the old folder is restored.
    // Binary mode keeps the line ends as they were stored.
    std::ifstream in("profile.log", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::set_current_folder(before);
    EXPECT_TRUE(written);
    // The log holds the same text as the report, but with a carriage return before each line feed.
    std::string crlf;
    for (char c : expected)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(bytes, crlf);
    fs::remove_all(dir);
}

TEST_F(Profiler, CountAverageAndHiddenNodes) {
    static const char kX[] = "X";
    static const char kSmall[] = "Small";
    static const char kBelow[] = "Below";
    ScriptedClock clock;
    clock.now = 1000000;
    for (int i = 0; i < 3; ++i) {
        ProfileScope x(kX);
        clock.now += 10000000;
    }
    // A node at 0.5 percent is hidden with its subtree.
    {
        ProfileScope x(kX);
        clock.now += 995000000;
        // Small opens late in X and closes with it, so it gets 3 + 2 = 5 ms, of which Below takes
        // 2 ms.
        ProfileScope small(kSmall);
        clock.now += 3000000;
        ProfileScope below(kBelow);
        clock.now += 2000000;
    }
    // X has 3 * 10 ms + 1000 ms = 1030 ms in 4 calls, which averages 257.50 ms. The hidden Small
    // still counts in X's brackets: 5 / 1030 = 0.49 percent.
    EXPECT_EQ(report(1), "Number of Active Threads: 1\n"
                         "Time lost on profile: 0\n"
                         "all: 100.00%[100.00]. time: 1.03\n"
                         "  X: 100.00%[0.49]. time: 1.03. n: 4. average: 257.50\n");
    // With no threshold Small appears, and its brackets show Below's part: 2 ms of 5 ms is 40
    // percent.
    EXPECT_NE(report(0).find("    Small: 0.49%[40.00]. time: 0.01. n: 1. average: 5.00\n"),
              std::string::npos);

    ProfileScope::reset_all();
    {
        ProfileScope x(kX);
        clock.now += 30000000;
    }
    // The 3 openings in 0.03 s after a reset.
    ProfileScope::reset_all();
    // Time kept from before the reset would show here as 4 calls and 0.06 s.
    for (int i = 0; i < 3; ++i) {
        ProfileScope x(kX);
        clock.now += 10000000;
    }
    EXPECT_NE(report().find("  X: 100.00%[0.00]. time: 0.03. n: 3. average: 10.00\n"),
              std::string::npos)
        << report();
}

TEST_F(Profiler, RecursionAtRootRestoresTheCurrentNode) {
    static const char kP[] = "P";
    static const char kR[] = "R";
    static const char kQ[] = "Q";
    ScriptedClock clock;
    clock.freq = 1000;
    clock.now = 1000;
    {
        ProfileScope p(kP);
        {
            // These arguments hang R under the root although P is open, as the expected report
            // shows.
            ProfileScope outer(kR, false, true);
            clock.now += 10;
            {
                // The inner R adds a call but no time, because the outer one already covers its 20
                // ms. R therefore ends with 10 + 20 + 10 = 40 ms in 2 calls, not 60 ms.
                ProfileScope inner(kR, false, true);
                clock.now += 20;
            }
            clock.now += 10;
        }
        clock.now += 10;
        {
            ProfileScope q(kQ); // under P again
            clock.now += 10;
        }
        clock.now += 40;
    }
    // P spans the whole 100 ms, R's 40 ms included, and R counts once more beside it, so the total
    // is 140 ms. P's brackets hold only Q, 10 of 100 ms, since R is not P's child.
    EXPECT_EQ(report(), "Number of Active Threads: 1\n"
                        "Time lost on profile: 0\n"
                        "all: 100.00%[100.00]. time: 0.14\n"
                        "  P: 71.43%[10.00]. time: 0.10. n: 1. average: 100.00\n"
                        "    Q: 7.14%. time: 0.01. n: 1. average: 10.00\n"
                        "  R: 28.57%. time: 0.04. n: 2. average: 20.00\n");
}

TEST_F(Profiler, NodesMatchByNamePointerAndParent) {
    static const char kOne[] = "same";
    // The text equals kOne's but the address differs, so the report gets two separate nodes called
    // "same".
    static const char kTwo[] = "same";
    static const char kTop[] = "top";
    ScriptedClock clock;
    clock.freq = 1000;
    clock.now = 1000;
    {
        ProfileScope a(kOne);
        clock.now += 10;
    }
    {
        ProfileScope b(kTwo);
        clock.now += 10;
    }
    {
        ProfileScope t(kTop);
        // This is kOne again, now under another parent, so it gets a third node instead of adding
        // to the first.
        ProfileScope a(kOne);
        clock.now += 20;
    }
    EXPECT_EQ(report(), "Number of Active Threads: 1\n"
                        "Time lost on profile: 0\n"
                        "all: 100.00%[100.00]. time: 0.04\n"
                        "  same: 25.00%. time: 0.01. n: 1. average: 10.00\n"
                        "  same: 25.00%. time: 0.01. n: 1. average: 10.00\n"
                        "  top: 50.00%[100.00]. time: 0.02. n: 1. average: 20.00\n"
                        "    same: 50.00%. time: 0.02. n: 1. average: 20.00\n");
}

TEST_F(Profiler, OpenScopeDuringReportAndReset) {
    static const char kRun[] = "running";
    ScriptedClock clock;
    clock.freq = 1000;
    clock.now = 1000;
    EXPECT_EQ(report(), "Number of Active Threads: 0\n");
    {
        ProfileScope run(kRun);
        clock.now += 50;
        // A scope that is still open counts with its time so far.
        EXPECT_EQ(report(), "Number of Active Threads: 1\n"
                            "Time lost on profile: 0\n"
                            "all: 100.00%[100.00]. time: 0.05\n"
                            "  running: 100.00%. time: 0.05. n: 1. average: 50.00\n");
        ProfileScope::reset_all();
        // Unregistered until the thread opens a scope again.
        EXPECT_EQ(report(), "Number of Active Threads: 0\n");
        clock.now += 30;
    }
    static const char kOther[] = "other";
    {
        ProfileScope other(kOther); // registers the thread again, no time
    }
    // Only the 30 ms after the reset remain. The 50 ms from before it are gone, yet the scope that
    // was open across the reset still counts as one call.
    const std::string r = report();
    EXPECT_NE(r.find("  running: 100.00%. time: 0.03. n: 1. average: 30.00\n"), std::string::npos)
        << r;
}

TEST_F(Profiler, EmptyTreeWritesOnlyTheThreadCount) {
    static const char kZero[] = "zero";
    ScriptedClock clock;
    clock.now = 1000;
    { ProfileScope z(kZero); }
    EXPECT_EQ(report(), "Number of Active Threads: 1\n");
}

// Two threads profile while the main thread writes and resets reports.
TEST_F(Profiler, ThreadsProfileDuringReports) {
    static const char kOuter[] = "outer";
    static const char kInner[] = "inner";
    std::atomic<bool> stop{false};
    std::atomic<int> rounds[2] = {0, 0};
    auto work = [&](int i) {
        while (!stop.load()) {
            ProfileScope outer(kOuter);
            ProfileScope inner(kInner);
            ++rounds[i];
        }
    };
    std::thread t1(work, 0), t2(work, 1);
    for (int i = 0; i < 50; ++i) {
        const std::string r = report(0);
        // The threads run freely, so only the start of the first line is predictable.
        EXPECT_EQ(r.rfind("Number of Active Threads: ", 0), 0u);
        if (i % 10 == 9)
            ProfileScope::reset_all();
    }
    // Both threads profile again after the last reset.
    const int seen[2] = {rounds[0].load(), rounds[1].load()};
    while (rounds[0].load() < seen[0] + 2 || rounds[1].load() < seen[1] + 2)
        std::this_thread::yield();
    stop = true;
    t1.join();
    t2.join();
    // The threads have ended but still count as registered. The main thread opened no scope and is
    // not counted.
    EXPECT_EQ(report(0).rfind("Number of Active Threads: 2\n", 0), 0u);
}
