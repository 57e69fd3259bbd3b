// Jobs, the load list and the waiting protocol, with the loader steps driven
// by the test on its own thread.
#include "resources/resources_fixture.h"

using namespace rt;
using tavik::resources::GroupResourceManager;

namespace {

// Each test starts with a group G of three pictures registered but not loaded, and a manager whose
// loads happen only when the test asks for them.
class WaitingTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        m = std::make_unique<GroupResourceManager>();
        // Turned off before init, so that no loader thread takes work away from load_step. The
        // thread count set next still enters the time estimate.
        m->run_threads_for_tests(false);
        m->set_loader_thread_count(2);
        loader = sized_loader(10);
        m->register_loader("velk::image", loader);
        m->init(path("grm.dat"), "", 0);
        for (const char* name : {"a.png", "b.png", "c.png"})
            m->find_group("G")->add_resource("velk::image", name, "");
    }
    void TearDown() override {
        // The manager goes first, while the test's folder is still the current one and the loader
        // is still held by the fixture.
        m.reset();
        ResourcesTest::TearDown();
    }
    std::unique_ptr<GroupResourceManager> m;
    std::shared_ptr<TestLoader> loader;
};

TEST_F(WaitingTest, ProgressCountsTheWaitedLoads) {
    // Loaded directly on this thread, so only a.png and c.png are left for the wait; this is also
    // why b.png comes first in the loader's calls below.
    m->get_resource("velk::image", "b.png", "");
    m->wait_group("G");
    m->wait_group("G"); // queued once, its job replaced by a newer one
    GroupResourceManager::Estimate e;
    m->begin_wait(&e);
    EXPECT_TRUE(e.has_work);
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.expected_ms, 1u); // two unknown load times of 1 ms, two threads
    GroupResourceManager::Job job;
    ASSERT_TRUE(m->job_of("G", job));
    EXPECT_EQ(job.priority, 3);
    const std::string log = log_text();
    // Both waits log a line, and the replaced job carries the sequence number just below that of
    // the job kept.
    EXPECT_NE(log.find("load: G, 3, Priority:3, " + std::to_string(job.sequence - 1)),
              std::string::npos);
    EXPECT_NE(log.find("load: G, 3, Priority:3, " + std::to_string(job.sequence)),
              std::string::npos);

    EXPECT_FALSE(m->is_wait_done());
    // Exact comparison is fine here: 0/2, 1/2 and 2/2 have exact float values.
    EXPECT_EQ(m->get_progress(), 0.0f);
    EXPECT_TRUE(m->load_step());
    EXPECT_EQ(m->get_progress(), 0.5f);
    EXPECT_TRUE(m->load_step());
    EXPECT_EQ(m->get_progress(), 1.0f);
    EXPECT_TRUE(m->is_wait_done());
    EXPECT_EQ(loader->calls(), (std::vector<std::string>{"b.png", "a.png", "c.png"}));
}

TEST_F(WaitingTest, NothingMissingMeansNoWork) {
    for (const char* name : {"a.png", "b.png", "c.png"})
        m->get_resource("velk::image", name, "");
    m->wait_group("G");
    // Filled with values other than the expected ones, so the checks prove that begin_wait
    // overwrites each field.
    GroupResourceManager::Estimate e{true, 5, 5};
    m->begin_wait(&e);
    EXPECT_FALSE(e.has_work);
    EXPECT_EQ(e.count, 0);
    EXPECT_EQ(e.expected_ms, 0u);
    // With nothing to wait for, progress reads as complete rather than as 0 of 0.
    EXPECT_EQ(m->get_progress(), 1.0f);
    EXPECT_TRUE(m->is_wait_done());
}

TEST_F(WaitingTest, OnlyJobsAbovePriorityZeroAreLoadedAhead) {
    m->add_job("G", 0, 0);
    m->rebuild_jobs();
    // The priority 0 job is in the list, yet the step finds nothing to load.
    EXPECT_FALSE(m->load_step());
    m->add_job("G", 3, 0);
    m->rebuild_jobs();
    GroupResourceManager::MemoryUsage usage;
    m->get_memory_usage(usage);
    EXPECT_EQ(usage.pending, 3);
    // load_step answers false once nothing is left, which ends the loop; the pictures load in the
    // order they were added to G.
    while (m->load_step()) {
    }
    EXPECT_EQ(loader->calls(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

} // namespace
