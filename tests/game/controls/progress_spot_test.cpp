// The glass progress bar: the current part, the red preview, and previews
// that run backwards.
#include <filesystem>

#include "game/bugs/bug_fixture.h"
#include "game/common/ResourceManager.h"
#include "game/controls/ProgressSpot.h"

using namespace bug_test;
using tavik::quorvanel::ProgressSpot;

namespace {

// Gives every case a folder holding a plain white 100 by 10 bar picture, so any other colour on
// the screen comes from the bar's own drawing or from the background.
class ProgressSpotTest : public BugTest {
protected:
    void SetUp() override {
        BugTest::SetUp();
        // The manager is a single shared instance that outlives a test, so pictures cached earlier
        // are dropped here and this test's own in TearDown.
        tavik::quorvanel::ResourceManager::instance().clear();
        // The image cache reads "data/..." from the working folder.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        auto white = solid_image(100, 10, 0xFFFFFFFFu);
        // The path is relative, so the picture has to be written after the working folder is
        // switched.
        tavik::test::SkinFiles::write_png("data/game/level_up/progress.png", *white);
    }
    void TearDown() override {
        tavik::quorvanel::ResourceManager::instance().clear();
        // The working folder belongs to the whole process: left as it is, it would carry over into
        // later tests.
        std::filesystem::current_path(old_);
        BugTest::TearDown();
    }
    std::filesystem::path old_;
};

} // namespace

TEST_F(ProgressSpotTest, TheCurrentPartThenTheNextPartInTheirColours) {
    tavik::wendle::Control host;
    ProgressSpot bar(&host, "test");
    ASSERT_EQ(bar.dimensions(), (tavik::math::Dimensions2<int>{100, 10}));
    bar.set_position({0, 0});
    // The bar is 100 wide and starts at 0, so x reads as a percentage. With 0.4 and 0.6, pixel 10
    // lies in the current part, 45 in the preview and 70 past both.
    const struct {
        float current, next;
        uint32_t at10, at45, at70;
    } cases[] = {
        {0.4f, 0.6f, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF000000u},
        // A preview behind the current fraction shows nothing of its own.
        {0.4f, 0.1f, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u},
        {0.0f, 0.0f, 0xFF000000u, 0xFF000000u, 0xFF000000u},
    };
    for (const auto& row : cases) {
        // A fresh black screen for each row: where the bar paints nothing, black is read back.
        auto screen = solid_image(120, 20, 0xFF000000u);
        Velk::Graphics g(screen.get());
        bar.set_current(row.current);
        bar.set_next(row.next);
        bar.draw(g);
        EXPECT_TRUE(near(tavik::test::pixel(*screen, 10, 5), row.at10)) << row.next;
        EXPECT_TRUE(near(tavik::test::pixel(*screen, 45, 5), row.at45)) << row.next;
        EXPECT_TRUE(near(tavik::test::pixel(*screen, 70, 5), row.at70)) << row.next;
    }
}
