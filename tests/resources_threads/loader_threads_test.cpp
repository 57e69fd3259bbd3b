// Loading on the manager's own threads. These tests start threads: they run
// in the ThreadSanitizer build too (label tsan).
#include <chrono>

#include "resources/resources_fixture.h"
#include "support/wait.h"

using namespace rt;
using tavik::resources::GroupResourceManager;
using tavik::resources::set_proc_texts_for_tests;

namespace {

using LoaderThreadsTest = ResourcesTest;

// Polls is_wait_done the way a loading screen does, once a frame.
bool wait_until_done(GroupResourceManager& m) {
    return qv_test::wait_until([&m] { return m.is_wait_done(); });
}

TEST_F(LoaderThreadsTest, AWaitedGroupLoadsOnTheLoaderThreads) {
    const std::string user = path("grm.dat");
    // clang-format off
    write(user, Bytes().header().i32(2).i32(7)
                    .i32(3).text(key_of("a.png")).u64(40).text(key_of("b.png")).u64(0)
                    .text(key_of("c.png")).u64(20)
                    .i32(1).text("G").i32(1).text("G")
                    .i32(3)
                    .i32(0).text("velk::image").text("a.png").text("")
                    .i32(0).text("velk::image").text("b.png").text("")
                    .i32(0).text("velk::image").text("c.png").text("")
                    .i32(0)
                    .i32(0)
                    .s);
    // clang-format on
    // Plenty of memory, whatever the machine has: nothing is cleaned.
    set_proc_texts_for_tests("MemTotal: 4194304 kB\nMemAvailable: 4194304 kB\n", "100 10 5");
    GroupResourceManager m;
    auto loader = std::make_shared<TestLoader>([&m](const std::string& name) {
        if (name == "a.png")
            m.get_resource("velk::image", "dep.png", "");
        return std::make_shared<TestResource>(name, 10);
    });
    m.register_loader("velk::image", loader);
    m.set_loader_thread_count(2);
    m.init(user, "", 7);

    m.wait_group("G");
    GroupResourceManager::Estimate e;
    m.begin_wait(&e);
    EXPECT_TRUE(e.has_work);
    EXPECT_EQ(e.count, 3);
    EXPECT_EQ(e.expected_ms, 30u);
    GroupResourceManager::Job job;
    ASSERT_TRUE(m.job_of("G", job));
    const std::string log = log_text();
    EXPECT_NE(log.find("wait: G, 3"), std::string::npos) << log;
    EXPECT_NE(log.find("load: G, 3, Priority:3, " + std::to_string(job.sequence)),
              std::string::npos)
        << log;

    ASSERT_TRUE(wait_until_done(m));
    EXPECT_EQ(m.get_progress(), 1.0f);
    for (const char* name : {"a.png", "b.png", "c.png", "dep.png"})
        EXPECT_TRUE(m.is_loaded(key_of(name))) << name;
    for (const std::thread::id id : loader->threads())
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(log_text().find("Loading on main thread"), std::string::npos);

    EXPECT_EQ(m.dependencies_of(key_of("a.png")), std::set<std::string>{key_of("dep.png")});
    bool in_g = false, in_catch_all = false;
    for (const auto& d : m.find_group("G")->resources())
        in_g = in_g || d.key == key_of("dep.png");
    for (const auto& d : m.find_group("#not_load#")->resources())
        in_catch_all = in_catch_all || d.key == key_of("dep.png");
    EXPECT_FALSE(in_g);
    EXPECT_TRUE(in_catch_all);

    m.report_unreleased();
    EXPECT_FALSE(m.is_loaded(key_of("a.png")));
}

// With nothing to load and memory under the limit the ruler and the loaders
// sleep until work comes: over half a second they wake only for the ruler's
// idle memory checks (polling would wake the ruler every 1 ms and each loader
// every 10 ms). A group waited for afterwards still loads at once.
TEST_F(LoaderThreadsTest, IdleThreadsSleepUntilWorkComes) {
    set_proc_texts_for_tests("MemTotal: 4194304 kB\nMemAvailable: 4194304 kB\n", "100 10 5");
    GroupResourceManager m;
    m.register_loader("velk::image", std::make_shared<TestLoader>([](const std::string& name) {
        return std::make_shared<TestResource>(name, 10);
    }));
    m.set_loader_thread_count(6);
    m.init(path("user/grm.dat"), "", 1);

    // Let the threads reach their first wait: every thread has made a pass
    // once the count stops rising for a while.
    const auto settled = [&m] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        uint64_t last = m.thread_passes();
        while (std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const uint64_t now = m.thread_passes();
            if (now == last && now >= 7)
                return true;
            last = now;
        }
        return false;
    };
    ASSERT_TRUE(settled()) << m.thread_passes() << " passes";
    const uint64_t before = m.thread_passes();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto idle_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    const uint64_t woke = m.thread_passes() - before;
    EXPECT_LE(woke, uint64_t(idle_ms / GroupResourceManager::kIdleMemoryCheckMs + 2))
        << "over " << idle_ms << " ms";

    m.push_current_group("G");
    for (const char* name : {"a.png", "b.png"})
        m.find_group("G")->add_resource("velk::image", name, "");
    m.pop_current_group();
    m.wait_group("G");
    GroupResourceManager::Estimate e;
    m.begin_wait(&e);
    EXPECT_TRUE(e.has_work);
    ASSERT_TRUE(wait_until_done(m));
    EXPECT_TRUE(m.is_loaded(key_of("a.png")));
    EXPECT_TRUE(m.is_loaded(key_of("b.png")));
    m.report_unreleased();
}

TEST_F(LoaderThreadsTest, EveryThreadAtOnce) {
    // Memory always above the limit, so the ruler cleans on every pass.
    set_proc_texts_for_tests("MemTotal: 524288 kB\nMemAvailable: 4194304 kB\n", "900000 800000 10");
    Destructions destroyed;
    auto m = std::make_unique<GroupResourceManager>();
    GroupResourceManager* manager = m.get();
    m->register_loader(
        "velk::image", std::make_shared<TestLoader>([manager, &destroyed](const std::string& name) {
            // Each picture needs a palette and a mask, as the real loaders do.
            if (name.rfind("pic", 0) == 0) {
                manager->get_resource("velk::image", "pal" + name.substr(3), "");
                manager->get_resource("velk::image", "mask" + name.substr(3, 1), "");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return std::make_shared<TestResource>(name, 1000, name.back() == '7', &destroyed);
        }));
    m->set_loader_thread_count(4);
    m->init(path("user/grm.dat"), "", 1);

    for (int g = 0; g < 4; ++g) {
        const std::string name = "screen" + std::to_string(g);
        m->push_current_group(name);
        for (int i = 0; i < 8; ++i)
            m->find_group(name)->add_resource("velk::image", "pic" + std::to_string(g * 8 + i), "");
        m->pop_current_group();
    }

    std::atomic<bool> worker_done{false};
    std::thread worker([&] {
        // A loading screen's worker thread.
        for (int i = 0; i < 200; ++i)
            manager->get_resource("velk::image", "worker" + std::to_string(i % 20), "");
        worker_done = true;
    });

    for (int round = 0; round < 3; ++round) {
        for (int g = 0; g < 4; ++g)
            m->wait_group("screen" + std::to_string((g + round) % 4));
        m->push_current_group("round");
        GroupResourceManager::Estimate e;
        m->begin_wait(&e);
        while (!m->is_wait_done()) {
            GroupResourceManager::MemoryUsage usage;
            m->get_memory_usage(usage);
            m->get_progress();
            m->find_group("screen0")->restart_timer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m->pop_current_group();
        m->write_report();
        m->check_and_reload();
    }
    worker.join();
    EXPECT_TRUE(worker_done);
    EXPECT_FALSE(destroyed.list().empty()); // the ruler cleaned
    m->save();
    m->report_unreleased();
    EXPECT_TRUE(GroupResourceManager().read_description(path("user/grm.dat")));
}

} // namespace
