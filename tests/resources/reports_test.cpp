// Requests through the cache, the reload check and the reports.
#include "resources/resources_fixture.h"

using namespace rt;
using tavik::resources::GroupResourceManager;

namespace {

// Runs a manager with its threads off, so loads happen inside the calls the tests make and can be
// checked right after them.
class ReportsTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        m = std::make_unique<GroupResourceManager>();
        m->run_threads_for_tests(false);
        m->init(path("grm.dat"), "", 0);
    }
    void TearDown() override {
        // The manager goes before the base fixture is taken down, so it does not outlive what that
        // fixture set up.
        m.reset();
        ResourcesTest::TearDown();
    }
    std::unique_ptr<GroupResourceManager> m;
};

// A loader that throws leaves nothing in the cache, so each request tries again. An empty resource
// is cached and answers further requests until the reload check drops it.
TEST_F(ReportsTest, BadLoadersCacheNothingOrAnEmptyHandle) {
    int calls = 0;
    m->register_loader("broken", std::make_shared<TestLoader>(
                                     [&](const std::string&) -> std::shared_ptr<Resource> {
                                         ++calls;
                                         throw std::runtime_error("unreadable");
                                     }));
    // The exception does not reach the caller, who gets null. Two requests make two calls, which
    // shows that the failure was not remembered.
    EXPECT_EQ(m->get_resource("broken", "a", ""), nullptr);
    EXPECT_EQ(m->get_resource("broken", "a", ""), nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(m->is_loaded(key_of("a", "broken")));
    // The mark for a running load must be cleared after a throw as well, or the key would look
    // busy from then on.
    EXPECT_FALSE(m->is_loading(key_of("a", "broken")));
    EXPECT_EQ(m->get_resource("unknown", "a", ""), nullptr);

    auto empty = std::make_shared<TestLoader>(
        [](const std::string& name) { return std::make_shared<TestResource>(name, 0, true); });
    m->register_loader("velk::image", empty);
    m->get_resource("velk::image", "e.png", "");
    m->get_resource("velk::image", "e.png", "");
    EXPECT_EQ(empty->calls().size(), 1u);
    // The check removes the empty handle, so the next request calls the loader a second time and
    // could find a file that has appeared since.
    m->check_and_reload();
    EXPECT_FALSE(m->is_loaded(key_of("e.png")));
    m->get_resource("velk::image", "e.png", "");
    EXPECT_EQ(empty->calls().size(), 2u);
}

TEST_F(ReportsTest, RequestsAreRecordedInTheCurrentGroupOrAsDependencies) {
    auto loader = std::make_shared<TestLoader>([this](const std::string& name) {
        // This nested request runs while a.png is loading, so it is recorded as a dependency of
        // a.png and not as a member of G.
        if (name == "a.png")
            m->get_resource("velk::image", "dep.png", "");
        return std::make_shared<TestResource>(name, 10);
    });
    m->register_loader("velk::image", loader);
    m->push_current_group("G");
    m->get_resource("velk::image", "a.png", "");
    // Options are part of the key, so the same name with "big" is a second resource in the group.
    m->get_resource("velk::image", "a.png", "big");
    m->pop_current_group();
    std::vector<std::string> keys;
    for (const auto& d : m->find_group("G")->resources())
        keys.push_back(d.key);
    EXPECT_EQ(keys, (std::vector<std::string>{key_of("a.png"), key_of("a.png") + "big"}));
    EXPECT_TRUE(m->is_dependency(key_of("dep.png")));
    EXPECT_EQ(m->dependencies_of(key_of("a.png")), std::set<std::string>{key_of("dep.png")});
    // The catch-all group lists both forms of a.png and also dep.png, three in all, although G has
    // only two.
    EXPECT_EQ(m->find_group("#not_load#")->resources().size(), 3u);
    EXPECT_EQ(m->thread_job(), "");
    EXPECT_NE(log_text().find("Loading on main thread: a.png"), std::string::npos);
}

TEST_F(ReportsTest, AJobAddedAgainUnchangedChangesNothing) {
    m->add_job("G", 3, 0);
    GroupResourceManager::Job job;
    // The job is read back for its sequence, which is needed to repeat the call with exactly the
    // same values.
    ASSERT_TRUE(m->job_of("G", job));
    const int32_t generation = m->job_generation();
    m->add_job("G", 3, job.sequence);
    EXPECT_EQ(m->job_generation(), generation);
    m->add_job("G", 0, job.sequence);
    // A new priority is a real change even under the same sequence, so the generation goes up by
    // one.
    EXPECT_EQ(m->job_generation(), generation + 1);
    ASSERT_TRUE(m->job_of("G", job));
    EXPECT_EQ(job.priority, 0);
}

// The resources are requested as c, a, b and must still be visited as a, b, c.
TEST_F(ReportsTest, TheReloadCheckVisitsResourcesInKeyOrder) {
    std::vector<std::string> order;
    auto loader = std::make_shared<TestLoader>([&](const std::string& name) {
        auto r = std::make_shared<TestResource>(name, 1);
        if (name == "b.png")
            r->on_check = [&, this](TestResource& self) {
                order.push_back(self.name);
                // Loads a new resource in the middle of the check. Its key sorts after c.png and
                // it would add its name to the list too, so the expected three names show that it
                // is not visited in the same pass.
                m->get_resource("velk::image", "during.png", "");
            };
        else
            r->on_check = [&](TestResource& self) { order.push_back(self.name); };
        return r;
    });
    m->register_loader("velk::image", loader);
    for (const char* name : {"c.png", "a.png", "b.png"})
        m->get_resource("velk::image", name, "");
    m->check_and_reload();
    EXPECT_EQ(order, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // A request made during a resource's check counts as its dependency, just as one made during
    // its load does.
    EXPECT_EQ(m->dependencies_of(key_of("b.png")), std::set<std::string>{key_of("during.png")});
    EXPECT_EQ(m->thread_job(), "");
}

// After b.png is unloaded three resources remain cached: a.png, c.png and z.png. Only a.png gets a
// line, since c.png is empty. The group "Unloaded" has no job and does not appear.
TEST_F(ReportsTest, TheGroupReportListsWhatIsHeld) {
    m->register_loader("velk::image", std::make_shared<TestLoader>([](const std::string& name) {
                           return std::make_shared<TestResource>(name, name == "a.png" ? 100 : 0,
                                                                 name == "c.png");
                       }));
    m->push_current_group("G");
    // This handle is kept to the end: it makes the report say "in usage" and gives the second
    // reference counted below.
    auto a = m->get_resource("velk::image", "a.png", "");
    m->get_resource("velk::image", "b.png", "");
    m->get_resource("velk::image", "c.png", "");
    m->pop_current_group();
    m->unload_resource(key_of("b.png"));
    m->push_current_group("Unloaded");
    m->get_resource("velk::image", "z.png", "");
    m->pop_current_group();
    m->add_job("G", 3, 0);
    GroupResourceManager::Job job;
    // The sequence is read from the job because the report prints it and the test does not choose
    // its value.
    ASSERT_TRUE(m->job_of("G", job));

    m->write_report();
    EXPECT_EQ(read_file("grm_groups.log"),
              "Total resources: 3\n"
              "Depended resources: 0\n"
              "G\n"
              "Priority: 3, " +
                  std::to_string(job.sequence) +
                  "\n"
                  "  velk::image: a.png, delay:0, load_time: 1, mem: 100, in usage\n"
                  "Resources loaded: 1 / 2\n"
                  "Total mem: 100\n"
                  "Total mem usage: 100\n"
                  "\n");

    // The two references are the manager's own and the test's handle. The call also empties the
    // cache, yet the object lives on through the handle, so its name can still be read.
    m->report_unreleased();
    const std::string log = log_text();
    EXPECT_NE(log.find("[resources] error: a.png ref counter: 2, size: 100\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("rt::TestResource:100"), std::string::npos) << log;
    EXPECT_FALSE(m->is_loaded(key_of("a.png")));
    EXPECT_EQ(a->name, "a.png");
}

} // namespace
