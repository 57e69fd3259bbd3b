// The plain loading screen over a group resource manager whose loads the
// test steps by hand: closing at once when nothing is missing, the two bars
// of an 800 x 600 frame, the smoothed bar, closing only once it is full, and
// the loading time sent to the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/test_clock.h"
#include "platform/system/random.h"
#include "resources/resources_fixture.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/gui/GrmLoadingScreen.h"
#include "wendle/net/WebStatistics.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using tavik::resources::GroupResourceManager;
using tavik::wendle::GrmLoadingScreen;

class RecordingLoadingScreen : public GrmLoadingScreen {
public:
    void on_loading_started(float seconds, int32_t count) override {
        started_seconds = seconds;
        started_count = count;
    }
    void on_progress(float shown) override { shown_values.push_back(shown); }
    // The value -1 cannot come from a real start, so it means that on_loading_started was never
    // called.
    float started_seconds = -1;
    int32_t started_count = -1;
    std::vector<float> shown_values;
};

// Counts the 10 ms sleeps of the loading screen.
class SteppedApp : public qv_test::LayerApp {
public:
    SteppedApp() { mStep = 10; }
    // Nothing really sleeps here, so the loop of many updates below runs at full speed.
    void SleepFor(uint32_t ms) override { sleeps += ms == 10 ? 1 : 0; }
    int sleeps = 0;
};

class GrmLoadingScreenTest : public rt::ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        // The clock goes in before the application is made, so that the application measures by it
        // from the start.
        tavik::set_clock_source(&clock_);
        app_ = std::make_unique<SteppedApp>();
        tavik::wendle::set_screen_dimensions({800, 600});
        auto grm = std::make_unique<GroupResourceManager>();
        // With no loading threads a resource is loaded only when the test asks for it, which keeps
        // the progress exact.
        grm->run_threads_for_tests(false);
        grm->register_loader("velk::image", rt::sized_loader(10));
        grm->init(path("grm.dat"), "", 0);
        // Four resources in the group make each one a quarter of the real progress.
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
            grm->find_group("G")->add_resource("velk::image", name, "");
        // The application takes ownership on the next line; this plain pointer stays good until
        // app_ is reset.
        grm_ = grm.get();
        app_->resourceManager = std::move(grm);
        screen_ = std::make_shared<RecordingLoadingScreen>();
        screen_->set_groups({"G"});
        screen_->set_on_loaded([this] { ++loaded_; });
        frame_.Create(800, 30);
    }
    // The screens go while the application still exists, then the application, and the clock
    // source last of these, because it points to a member of this fixture.
    void TearDown() override {
        app_->screen_system()->clear();
        screen_.reset();
        app_.reset();
        tavik::set_clock_source(nullptr);
        ResourcesTest::TearDown();
    }

    void update() {
        // Time moves only here and where a test adds to it, so each update is exactly 10 ms long.
        clock_.ms += 10;
        app_->GetWidgetManager()->UpdateWidgets();
    }
    void draw() {
        // The fill is a colour that neither bar uses, so pixels the screen failed to paint cannot
        // pass for white, red or black.
        std::fill(frame_.GetBits(), frame_.GetBits() + 800 * 30, 0xFF123456u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        screen_->draw(g);
    }
    uint32_t at(int x, int y) { return frame_.GetBits()[y * 800 + x]; }
    // Pixels of the row that are `colour`, counted from the left edge.
    int run(int y, uint32_t colour) {
        int n = 0;
        while (n < 800 && at(n, y) == colour)
            ++n;
        return n;
    }
    bool stacked() const {
        const auto& screens = app_->screen_system()->screens();
        return std::find(screens.begin(), screens.end(), screen_) != screens.end();
    }

    qv_test::TestClock clock_;
    std::unique_ptr<SteppedApp> app_;
    GroupResourceManager* grm_ = nullptr;
    std::shared_ptr<RecordingLoadingScreen> screen_;
    Velk::MemoryImage frame_;
    int loaded_ = 0;
};

TEST_F(GrmLoadingScreenTest, NothingToLoadClosesBeforeAnyFrame) {
    // Asking for each resource loads it on the spot, so the group is complete before the screen
    // opens.
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        grm_->get_resource("velk::image", name, "");
    app_->screen_system()->switch_to(screen_);
    update();
    EXPECT_EQ(loaded_, 1) << "the callback ran in on_open";
    EXPECT_TRUE(screen_->shown_values.empty()) << "no update of the screen";
    EXPECT_EQ(screen_->started_count, -1);
    // The finished screen leaves the stack with this update, and the callback must not run a
    // second time.
    update();
    EXPECT_FALSE(stacked());
    EXPECT_EQ(loaded_, 1);
    EXPECT_FALSE(app_->IsLoading());
}

TEST_F(GrmLoadingScreenTest, BarsFollowTheShownAndTheRealProgressAndCloseOnlyWhenFull) {
    // The state is compared again after the screen has closed: the number drawn in between must
    // leave no trace in the generator.
    const uint32_t random_before = platform::rand_state();
    app_->screen_system()->switch_to(screen_);
    update();
    platform::rand(); // drawn during the loading section, given back after it
    ASSERT_TRUE(stacked());
    EXPECT_EQ(screen_->started_count, 4);
    EXPECT_TRUE(app_->IsLoading());
    EXPECT_EQ(loaded_, 0);

    // A quarter loaded: the shown bar moves towards it but never past it.
    ASSERT_TRUE(grm_->load_step());
    for (int i = 0; i < 3; ++i) {
        update();
        draw();
        const float p = screen_->shown_values.back();
        EXPECT_LE(p, 0.25f);
        // The top bar, read in rows 5 and 9, is the shown progress rounded to whole pixels: 0.1
        // would give int(80.5) = 80. The lower one, rows 10 to 29, is the real progress: a quarter
        // of 800 is 200, whatever the top bar shows.
        EXPECT_EQ(run(5, 0xFFFFFFFFu), int(800 * p + 0.5f)) << i;
        // The first pixel past the bar must be black; the limit of 799 keeps the read inside the
        // row.
        EXPECT_EQ(at(std::min(799, int(800 * p + 0.5f)), 5), 0xFF000000u);
        EXPECT_EQ(run(9, 0xFFFFFFFFu), int(800 * p + 0.5f));
        EXPECT_EQ(run(10, 0xFFFF0000u), 200);
        EXPECT_EQ(run(29, 0xFFFF0000u), 200);
        EXPECT_EQ(at(200, 29), 0xFF000000u);
    }

    // Everything loaded: the screen waits for its bar.
    while (grm_->load_step()) {
    }
    ASSERT_EQ(app_->group_loading_progress(), 1.0f);
    // This lengthens the measured phase well past the 50 ms that a report has to exceed, as the
    // next test shows.
    clock_.ms += 100;
    int updates = 0;
    // The limit turns a bar that never fills into a failed test instead of an endless loop.
    while (loaded_ == 0 && updates < 10000) {
        update();
        ++updates;
        if (loaded_ == 0) {
            EXPECT_LE(screen_->shown_values.back(), 0.9999f);
        }
    }
    EXPECT_EQ(loaded_, 1);
    EXPECT_GT(screen_->shown_values.back(), 0.9999f);
    draw();
    // Any shown value above 0.9999 gives 800 * 0.9999 + 0.5 = 800.42 or more, so the closing frame
    // has a full bar.
    EXPECT_EQ(run(5, 0xFFFFFFFFu), 800);
    EXPECT_EQ(run(20, 0xFFFF0000u), 800);
    // The callback comes first and the screen leaves the stack one update later.
    update();
    EXPECT_FALSE(stacked());
    EXPECT_FALSE(app_->IsLoading());
    EXPECT_EQ(platform::rand_state(), random_before);
    EXPECT_EQ(loaded_, 1) << "closed once";
    EXPECT_GE(app_->sleeps, updates) << "a 10 ms sleep every update the screen is shown";

    // The measured phase went to the statistics with its group.
    bool sent = false;
    // The time is not fixed in this test, so the text before and after the number is looked for
    // separately within one line.
    for (const std::string& line : tavik::wendle::WebStatistics::instance().queue())
        sent |= line.find("value=loading_time&time=") != std::string::npos &&
                line.find("&groups=G") != std::string::npos;
    EXPECT_TRUE(sent);
}

TEST_F(GrmLoadingScreenTest, ShortLoadingPhasesAreNotReported) {
    auto count = [] {
        int n = 0;
        for (const std::string& line : tavik::wendle::WebStatistics::instance().queue())
            n += line.find("value=loading_time&") != std::string::npos;
        return n;
    };
    // The queue is one shared instance and may hold lines from earlier tests, so only the
    // difference counts.
    const int before = count();
    app_->wait_group("G");
    app_->begin_group_loading();
    EXPECT_FALSE(app_->report_loading_time()) << "still loading";
    while (grm_->load_step()) {
    }
    clock_.ms += 50;
    // True means that the loading is over and the measurement closed, not that a line was sent: at
    // exactly 50 ms the queue stays as it was.
    EXPECT_TRUE(app_->report_loading_time());
    EXPECT_EQ(count(), before) << "50 ms is not more than 50";

    // The group list was emptied with the measurement.
    app_->wait_group("H");
    app_->begin_group_loading();
    clock_.ms += 51;
    EXPECT_TRUE(app_->report_loading_time());
    const auto queue = tavik::wendle::WebStatistics::instance().queue();
    ASSERT_FALSE(queue.empty());
    // The time is 51, not 50 + 51, and the groups begin with H, not G, so neither is carried over
    // from the first measurement.
    EXPECT_NE(queue.back().find("value=loading_time&time=51&groups=H"), std::string::npos) << queue.back();
}

} // namespace
