// The memory limit from /proc and cleaning least-urgent-first.
#include "resources/resources_fixture.h"
#include "t/File.h"

using namespace rt;
using tavik::resources::GroupResourceManager;
using tavik::resources::set_proc_texts_for_tests;

namespace {

using MemoryTest = ResourcesTest;

// Builds text in the form of /proc/meminfo, with amounts in kB. MemFree stays at 1 kB, so a limit
// worked out from it instead of MemAvailable would show at once; extra lines such as SwapFree go
// at the end.
std::string meminfo(uint64_t total_kb, uint64_t available_kb, const std::string& more = "") {
    return "MemTotal:       " + std::to_string(total_kb) +
           " kB\nMemFree:  1 kB\nMemAvailable:   " + std::to_string(available_kb) + " kB\n" + more;
}

// In the cases with room the threshold lies 50 MiB below the limit: 200 and 250 MiB on the 512 MiB
// machine, 700 and 750 MiB on the 4 GiB one. With 100 MiB available and no swap both are 0, while
// free swap counts as room. Text that cannot be read gives the same values as the 4 GiB machine.
TEST_F(MemoryTest, TheLimitFollowsWhatTheSystemCanGive) {
    const struct {
        const char* what;
        std::string meminfo;
        uint64_t limit;
        uint64_t threshold;
    } cases[] = {
        {"512 MiB", meminfo(524288, 4194304), 262144000, 209715200},
        {"4 GiB", meminfo(4194304, 4194304), 786432000, 734003200},
        {"little available", meminfo(4194304, 102400, "SwapFree:   0 kB\n"), 0, 0},
        {"swap counts", meminfo(4194304, 102400, "SwapFree: 4194304 kB\n"), 786432000, 734003200},
        {"unreadable", "", 786432000, 734003200},
        {"garbled", "MemTotal: lots\nMemAvailable: -5 kB\n", 786432000, 734003200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The texts must be in place before the manager is made, since the limit is read right
        // after construction, without init.
        set_proc_texts_for_tests(c.meminfo, "1 1 1");
        GroupResourceManager m;
        EXPECT_EQ(m.memory_limit(), c.limit);
        EXPECT_EQ(m.memory_threshold(), c.threshold);
    }
    const std::string log = log_text();
    // The log gives bytes: 524288 kB times 1024 is 536870912.
    EXPECT_NE(log.find("total memory: 536870912"), std::string::npos) << log;
    EXPECT_NE(log.find("grm memory limit: 262144000"), std::string::npos) << log;
}

// Fixture for cleaning: resources of 100 bytes, a list of the destroyed ones, and a process size
// the test can raise above the limit.
class CleaningTest : public MemoryTest {
protected:
    void SetUp() override {
        MemoryTest::SetUp();
        // A limit of 250 MiB.
        set_proc_texts_for_tests(meminfo(524288, 4194304), "1 1 1");
        m = std::make_unique<GroupResourceManager>();
        // With the threads off, the tests move pending loads forward themselves through load_step.
        m->run_threads_for_tests(false);
        m->register_loader("velk::image", sized_loader(100, &destroyed));
        m->init(path("grm.dat"), "", 0);
    }
    void TearDown() override {
        m.reset();
        MemoryTest::TearDown();
    }
    // Loads a resource in the given group and drops the returned handle at once, so that only the
    // manager keeps it and cleaning may take it.
    void request(const std::string& group, const std::string& name) {
        m->push_current_group(group);
        m->get_resource("velk::image", name, "");
        m->pop_current_group();
    }
    // Counts resident less shared pages: 100000 - 10 = 99990, which at 4096 bytes a page is
    // 409559040 bytes, well above the limit of 262144000.
    void over_the_limit() {
        set_proc_texts_for_tests(meminfo(524288, 4194304), "200000 100000 10");
    }

    // Declared before the manager so that it is destroyed after it: resources still add their
    // names here when the manager lets them go.
    Destructions destroyed;
    std::unique_ptr<GroupResourceManager> m;
};

TEST_F(CleaningTest, NothingIsCleanedWhileMemoryIsEnough) {
    request("", "x.png");
    m->check_memory();
    // Empty text, words, and a line with two of the needed numbers: none of them may be taken for
    // a full memory.
    for (const char* statm : {"", "garbled", "5 9"}) {
        set_proc_texts_for_tests("", statm); // used 0, available counted as enough
        m->check_memory();
    }
    EXPECT_TRUE(m->is_loaded(key_of("x.png")));
}

TEST_F(CleaningTest, TheCatchAllGoesFirstAndHeldResourcesStay) {
    request("", "x.png"); // only in "#not_load#" among the jobs' groups
    request("G", "a.png");
    request("G", "h.png");
    m->add_job("G", 3, 0);
    auto held = m->get_resource("velk::image", "h.png", "");

    over_the_limit();
    // The reported size stays the same however much is unloaded, so cleaning goes on through all
    // it may take. x.png belongs to no job's group and goes first, then a.png of the job; the
    // handle keeps h.png.
    m->check_memory();
    EXPECT_EQ(destroyed.list(), (std::vector<std::string>{"x.png", "a.png"}));
    EXPECT_TRUE(m->is_loaded(key_of("h.png")));
    EXPECT_EQ(held->name, "h.png");
}

TEST_F(CleaningTest, AHeldResourceKeepsItsDependencies) {
    auto loader = std::make_shared<TestLoader>([this](const std::string& name) {
        // The request made while h.png is loading is what records dep.png as its dependency. The
        // name check keeps dep.png from asking for itself again.
        if (name == "h.png")
            m->get_resource("velk::image", "dep.png", "");
        return std::make_shared<TestResource>(name, 100, false, &destroyed);
    });
    m->register_loader("velk::image", loader);
    auto held = m->get_resource("velk::image", "h.png", "");
    EXPECT_EQ(m->dependencies_of(key_of("h.png")), std::set<std::string>{key_of("dep.png")});
    EXPECT_EQ(m->memory_with_dependencies(key_of("h.png")), 200u);

    // An unload returns the bytes it freed. While the handle exists that is 0, and the dependency
    // stays loaded too; after the reset it is 200, the resource and its dependency together.
    EXPECT_EQ(m->unload_resource(key_of("h.png")), 0u);
    EXPECT_TRUE(m->is_loaded(key_of("dep.png")));
    // Writes to the object after the refused unload, which needs it to be still alive.
    held->name = "still here";
    held.reset();
    EXPECT_EQ(m->unload_resource(key_of("h.png")), 200u);
    EXPECT_FALSE(m->is_loaded(key_of("dep.png")));
    EXPECT_EQ(m->memory_with_dependencies(key_of("h.png")), 0u);
    EXPECT_EQ(m->known_memory(key_of("h.png")), 200); // learned data stays
}

TEST_F(CleaningTest, UnloadingAJobsResourceDropsItsPendingLoads) {
    request("G", "a.png");
    request("G", "b.png");
    request("H", "c.png");
    m->add_job("G", 3, 0);
    m->add_job("H", 3, 0); // newer, so more urgent
    // Unloading by key leaves the resources in their groups, so the rebuilt jobs want b.png and
    // c.png again: two pending loads.
    ASSERT_EQ(m->unload_resource(key_of("b.png")), 100u);
    ASSERT_EQ(m->unload_resource(key_of("c.png")), 100u);
    m->rebuild_jobs();
    GroupResourceManager::MemoryUsage usage;
    m->get_memory_usage(usage);
    EXPECT_EQ(usage.pending, 2);

    over_the_limit();
    m->check_memory();
    // Cleaning takes a.png from G, the less urgent job, and drops that group's pending b.png with
    // it. Otherwise b.png would be loaded straight back into a full memory. The load of c.png for
    // H remains, so load_step succeeds once and then has nothing to do.
    EXPECT_FALSE(m->is_loaded(key_of("a.png")));
    m->get_memory_usage(usage);
    EXPECT_EQ(usage.pending, 1);
    EXPECT_TRUE(m->load_step());
    EXPECT_TRUE(m->is_loaded(key_of("c.png")));
    EXPECT_FALSE(m->load_step());
    EXPECT_FALSE(m->is_loaded(key_of("b.png")));
}

TEST_F(CleaningTest, UsageCountsWhatOthersHold) {
    request("", "a.png");
    auto held = m->get_resource("velk::image", "b.png", "");
    auto in_use =
        std::static_pointer_cast<TestResource>(m->get_resource("velk::image", "c.png", ""));
    // The resource's own flag must count as use even without a handle, so the handle is dropped
    // next. b.png counts through its handle and c.png through its flag, 200 of the 300 bytes.
    in_use->in_use = true;
    in_use.reset();
    GroupResourceManager::MemoryUsage usage;
    m->get_memory_usage(usage);
    EXPECT_EQ(usage.total, 300u);
    EXPECT_EQ(usage.in_use, 200u);
}

// A machine with 100 MiB available at start and no swap: the probe leaves
// no room, so the limit comes from what the groups need together, on top of
// what the process held at start; when the system reports more memory, the
// probe is made again.
TEST_F(MemoryTest, TheLimitKeepsRoomForTheGroupsAndIsProbedAgainWhenMoreIsFree) {
    // Process sizes are given in pages, so the expected bytes are worked out from the real page
    // size and hold on any system.
    const uint64_t page = tavik::memory_page_size();
    const std::string little = meminfo(4194304, 102400, "SwapFree: 0 kB\n");
    set_proc_texts_for_tests(little, "9 2500 500"); // 2000 pages held at start
    Destructions destroyed; // outlives the manager
    GroupResourceManager m;
    m.run_threads_for_tests(false);
    m.register_loader("velk::image", sized_loader(1048576, &destroyed));
    m.init(path("grm.dat"), "", 0);
    EXPECT_EQ(m.memory_limit(), 0u);
    EXPECT_EQ(m.memory_threshold(), 0u);

    // The group's resources were loaded once, so their sizes are known.
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        m.push_current_group("G");
        m.get_resource("velk::image", name, "");
        m.pop_current_group();
        // Unloading frees the memory but keeps the learned size of 1 MiB, which the job needs to
        // judge how many loads fit.
        ASSERT_EQ(m.unload_resource(key_of(name)), 1048576u);
    }
    m.add_job("G", 3, 0);
    // The jobs are rebuilt first, because the pending count comes from that rebuild and would
    // otherwise show an earlier limit.
    const auto pending = [&] {
        m.rebuild_jobs();
        GroupResourceManager::MemoryUsage usage;
        m.get_memory_usage(usage);
        return usage.pending;
    };
    EXPECT_EQ(pending(), 1); // without room one load goes ahead, no more

    const uint64_t start = 2000 * page;
    // The threshold becomes the start size plus the 64 MiB floor, and the limit lies 50 MiB above
    // that, hence 114. All three loads of 1 MiB now fit.
    m.set_memory_floor(64 * 1048576);
    EXPECT_EQ(m.memory_threshold(), start + 64 * 1048576);
    EXPECT_EQ(m.memory_limit(), start + 114 * 1048576);
    EXPECT_EQ(pending(), 3);
    while (m.load_step()) {
    }
    // The process grew by its three resources and a little more: within the
    // limit, nothing is unloaded.
    set_proc_texts_for_tests(little, "9 " + std::to_string(2500 + 10000 * 4096 / page) + " 500");
    // The growth is 10000 pages of 4096 bytes, 40960000 bytes in all, which is below the 64 MiB
    // allowed above the start size.
    m.check_memory();
    for (const char* name : {"a.png", "b.png", "c.png"})
        EXPECT_TRUE(m.is_loaded(key_of(name))) << name;

    // Less than a block more free changes nothing; a block more probes again.
    set_proc_texts_for_tests(meminfo(4194304, 102400 + 51199, "SwapFree: 0 kB\n"), "9 2500 500");
    // The rise of 51199 kB is 1 kB short of 50 MiB (51200 kB), so the old limit stands.
    m.check_memory();
    EXPECT_EQ(m.memory_limit(), start + 114 * 1048576);
    set_proc_texts_for_tests(meminfo(4194304, 4194304), "9 2500 500");
    m.check_memory();
    EXPECT_EQ(m.memory_limit(), 786432000u);
    EXPECT_EQ(m.memory_threshold(), 734003200u);
    // The floor still holds under a new probe.
    set_proc_texts_for_tests(little, "9 2500 500");
    // A floor of 1024 MiB gives a limit of 1024 + 50 = 1074 MiB above the start size, more than
    // the 750 MiB of the probe before.
    m.set_memory_floor(1024 * 1048576);
    EXPECT_EQ(m.memory_limit(), start + 1074 * 1048576);
    const std::string log = log_text();
    EXPECT_NE(log.find("grm memory floor: " + std::to_string(start + 64 * 1048576) +
                       " (groups 67108864)"),
              std::string::npos)
        << log;
}

} // namespace
