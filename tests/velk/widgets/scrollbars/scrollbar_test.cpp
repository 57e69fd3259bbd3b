// Scroll bars and sliders: their arithmetic, what they report, how they
// page, step and drag, and the pixels of the bar and its arrows.
#include <cmath>
#include <limits>

#include "velk/graphics/image_helpers.h"
#include "velk/widgets/scrollbars/ScrollbarWidget.h"
#include "velk/widgets/scrollbars/ScrollbuttonWidget.h"
#include "velk/widgets/scrollbars/ScrollListener.h"
#include "velk/widgets/sliders/Slider.h"
#include "velk/widgets/sliders/SliderListener.h"
#include "velk/widgets/widget_fixture.h"

using namespace Velk;
using namespace widget_test;
using velk_test::At;

namespace {

// Drives a real scroll bar and slider through the widget manager's mouse, update and draw passes,
// then checks their state, the values they report and the pixels they leave. Both listener
// interfaces append to one list, so a test can check how many reports came as well as what they
// said; the sender's id is dropped. Each fixture puts its control at the origin, so mouse and
// image coordinates are also the control's own. Setters report too, so the list must be cleared
// after setup and before the action under test.
struct Heard : ScrollListener, SliderListener {
    void ScrollPosition(int, double v) override { values.push_back(v); }
    void SliderValue(int, double v) override { values.push_back(v); }
    std::vector<double> values;
};

// A vertical bar of 16 x 232 (buttons 16 x 16, track 200) at the origin.
class ScrollbarTest : public WidgetTest {
protected:
    ScrollbarTest() {
        wm.SetInputProcessor(nullptr);
        bar.ResizeScrollbar(0, 0, 16, 232);
        wm.AddWidget(&bar);
    }
    // Sets the maximum before the page size, then forgets what the two setters reported, so a test
    // sees only the reports of its own actions.
    void Range(double maxValue, double page) {
        bar.SetMaxValue(maxValue);
        bar.SetPageSize(page);
        heard.values.clear();
    }
    // Starts from opaque green, a colour the bar tests never expect, so a pixel the bar failed to
    // paint cannot pass for a painted one.
    std::unique_ptr<MemoryImage> Draw() {
        auto image = velk_test::MakeFilled(16, 232, 0xFF00FF00);
        Graphics g(image.get());
        wm.DrawWidgetsTo(g);
        return image;
    }
    // Stands in for the passing of time: holding a button down repeats by update passes, not by a
    // clock.
    void Updates(int n) {
        for (int i = 0; i < n; ++i)
            wm.UpdateWidgets();
    }

    // Declared before the bar, which is given its address on construction and is destroyed first.
    Heard heard;
    ScrollbarWidget bar{5, &heard};
};

} // namespace

TEST_F(ScrollbarTest, ThumbFollowsRangeAndValue) {
    Range(100, 20);
    // The two 16 pixel buttons leave 232 - 32 = 200 for the track, and the thumb takes the page's
    // share of it: 200 * 20 / 100 = 40.
    EXPECT_EQ(bar.GetTrackSize(), 200);
    EXPECT_EQ(bar.GetThumbSize(), 40);
    bar.SetValue(80);
    // The largest value is 100 - 20 = 80. There the thumb has crossed all its free track: 16 +
    // (200 - 40) = 176.
    EXPECT_EQ(bar.GetThumbPosition(), 176);
    // The bottom counts as reached within one unit of the largest value: 79 is exactly one short
    // of 80 and passes, 78.9 does not.
    bar.SetValue(79);
    EXPECT_TRUE(bar.AtBottom());
    bar.SetValue(78.9);
    EXPECT_FALSE(bar.AtBottom());
    EXPECT_FALSE(bar.disabled);

    heard.values.clear();
    bar.SetValue(-5);
    EXPECT_EQ(heard.values, (std::vector<double>{0, 0})) << "clamped, then the set value";

    // A page as large as the range leaves nothing to scroll: the bar and both buttons are
    // disabled, the value falls back to 0 and the thumb fills the track.
    Range(20, 20);
    EXPECT_TRUE(bar.disabled);
    EXPECT_TRUE(bar.upButton->disabled);
    EXPECT_TRUE(bar.downButton->disabled);
    EXPECT_EQ(bar.value, 0);
    EXPECT_EQ(bar.GetThumbSize(), 200);
    EXPECT_EQ(bar.GetThumbPosition(), 16);

    // A page larger than the range gives no thumb at all, unlike the page that just fits.
    Range(10, 20);
    EXPECT_EQ(bar.GetThumbSize(), 0);
    Range(0, 0);
    EXPECT_EQ(bar.GetThumbSize(), 8) << "an empty range has the smallest thumb";
}

TEST_F(ScrollbarTest, NonFiniteNumbersCountAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Range(100, 20);
    bar.SetValue(50);
    bar.SetValue(nan);
    EXPECT_EQ(bar.value, 0);
    bar.SetValue(inf);
    EXPECT_EQ(bar.value, 0);
    bar.SetMaxValue(inf);
    EXPECT_EQ(bar.maxValue, 0);
    bar.SetPageSize(-inf);
    EXPECT_EQ(bar.pageSize, 0);
    // Both numbers are finite, but their ratio underflows to zero, so the thumb falls back to its
    // smallest size of 8. At the far end it then starts 200 - 8 = 192 pixels into the track.
    bar.SetMaxValue(1e300);
    bar.SetPageSize(1e-300);
    EXPECT_EQ(bar.GetThumbSize(), 8);
    bar.SetValue(1e300);
    EXPECT_EQ(bar.GetThumbPosition(), 16 + 192);
}

TEST_F(ScrollbarTest, DrawsTroughThumbAndArrows) {
    Range(100, 20);
    auto image = Draw();
    // At value 0 the 40 pixel thumb covers rows 16 to 55, so row 30 is on its face and row 100 is
    // bare trough.
    EXPECT_EQ(At(*image, 8, 30), 0xFFD4D4D4u) << "thumb face";
    EXPECT_EQ(At(*image, 1, 17), 0xFFFFFFFFu) << "thumb light edge";
    EXPECT_EQ(At(*image, 15, 30), 0xFF000000u) << "thumb dark edge";
    EXPECT_EQ(At(*image, 8, 100), 0xFFE8E8E8u) << "idle trough";
    // The down arrow: a run of 7 at row 222 narrowing to one pixel at 225.
    for (int x = 4; x <= 10; ++x)
        EXPECT_EQ(At(*image, x, 222), 0xFF000000u) << x;
    EXPECT_EQ(At(*image, 3, 222), 0xFFD4D4D4u);
    EXPECT_EQ(At(*image, 7, 225), 0xFF000000u);
    EXPECT_EQ(At(*image, 6, 225), 0xFFD4D4D4u);
    // The up arrow mirrors it: one pixel at row 6, seven at row 9.
    EXPECT_EQ(At(*image, 7, 6), 0xFF000000u);
    EXPECT_EQ(At(*image, 4, 9), 0xFF000000u);

    // The press pages to 20, which moves the thumb to rows 56 to 95. Row 100 is therefore still
    // trough, between the thumb and the pointer.
    wm.MouseMove(8, 200);
    wm.MouseDown(8, 200, 1);
    image = Draw();
    EXPECT_EQ(At(*image, 8, 100), 0xFF303030u) << "the trough being paged darkens";
    wm.MouseUp(8, 200, 1);

    Range(20, 20);
    image = Draw();
    EXPECT_EQ(At(*image, 4, 222), 0xFF848484u) << "disabled arrows are grey";
    EXPECT_EQ(At(*image, 7, 225), 0xFF848484u);
}

TEST_F(ScrollbarTest, HeldArrowStepsOnceThenEveryTickAfter25) {
    Range(100, 20);
    wm.MouseMove(8, 224);
    wm.MouseDown(8, 224, 1);
    // The press itself steps to 1 and the 30 updates add six more, as a step on every update from
    // the 25th on gives.
    Updates(30);
    EXPECT_EQ(bar.value, 7);
    wm.MouseUp(8, 224, 1);
    // The first button is released before the other is pressed, and a single step back from 7
    // shows at once, without an update.
    wm.MouseMove(8, 8);
    wm.MouseDown(8, 8, 1);
    EXPECT_EQ(bar.value, 6) << "the up arrow steps back";
}

TEST_F(ScrollbarTest, HeldTroughPagesUntilTheThumbReachesThePointer) {
    // The thumb's share would be 200 * 20 / 1000 = 4 pixels, so it gets the smallest size, 8. A
    // page moves it about 192 * 20 / 980 = 3.9 pixels, less than its own length, so it cannot jump
    // over the pointer.
    Range(1000, 20);
    wm.MouseMove(8, 200);
    wm.MouseDown(8, 200, 1);
    EXPECT_EQ(bar.value, 20);
    // The press has paged once already; these updates add three pages of 20, a slower repeat than
    // that of the arrows.
    Updates(35);
    EXPECT_EQ(bar.value, 80);
    Updates(2000);
    EXPECT_EQ(bar.updateMode, 0) << "paging stops once the thumb is under the pointer";
    EXPECT_EQ(bar.ThumbCompare(8, 200), 0);
    wm.MouseUp(8, 200, 1);
}

TEST_F(ScrollbarTest, ThumbDragMapsPixelsToValues) {
    Range(100, 20);
    wm.MouseMove(8, 20);
    wm.MouseDown(8, 20, 1);
    EXPECT_TRUE(bar.pressedOnThumb);
    wm.MouseMove(8, 100);
    // The pointer moved 100 - 20 = 80 pixels of the 200 - 40 = 160 the thumb can travel, which is
    // half of the value range of 80.
    EXPECT_DOUBLE_EQ(bar.value, 80.0 * 80 / 160);
    // Far below the 232 pixel bar: the drag goes on outside the widget until the button is
    // released.
    wm.MouseMove(8, 500);
    EXPECT_EQ(bar.value, 80) << "clamped to the range";
    wm.MouseUp(8, 500, 1);
    EXPECT_FALSE(bar.pressedOnThumb);
}

TEST_F(ScrollbarTest, ThumbFillingItsTrackIgnoresDrags) {
    // 40 - 32 leaves a track of 8, just the smallest thumb. The thumb has no pixel to travel, so a
    // drag has no distance to divide by and must neither change the value nor report one.
    bar.ResizeScrollbar(0, 0, 16, 40);
    Range(100, 20);
    ASSERT_EQ(bar.GetTrackSize(), 8);
    ASSERT_EQ(bar.GetThumbSize(), 8);
    wm.MouseMove(8, 18);
    wm.MouseDown(8, 18, 1);
    ASSERT_TRUE(bar.pressedOnThumb);
    wm.MouseMove(8, 22);
    wm.MouseMove(8, 30);
    wm.MouseUp(8, 30, 1);
    EXPECT_EQ(bar.value, 0);
    EXPECT_TRUE(heard.values.empty());
}

TEST_F(ScrollbarTest, InvisibleWhileNothingScrolls) {
    // The bar still has its initial range, which does not scroll, so it hides at once. Later range
    // changes show and hide it again, its buttons with it.
    bar.SetInvisIfNoScroll(true);
    EXPECT_FALSE(bar.visible);
    Range(100, 20);
    EXPECT_TRUE(bar.visible);
    EXPECT_TRUE(bar.upButton->visible);
    Range(10, 20);
    EXPECT_FALSE(bar.visible);
    EXPECT_FALSE(bar.downButton->visible);
}

TEST(ScrollbuttonDraw, HorizontalArrowsPointByIdAndType) {
    const struct {
        int id, arrowType;
        bool horizontal;
        int x, y;  // a pixel on the arrow's one-pixel tip
    } cases[] = {
        {1, 0, true, 9, 7},   // right: column at (16 - 4) / 2 + 3 = 9
        {0, 0, true, 6, 7},   // left: tip column at (16 - 4) / 2 = 6
        {1, 3, false, 6, 7},  // type 3 forces left
        {1, 1, false, 7, 6},  // type 1 forces up
    };
    for (const auto& c : cases) {
        // Drawn directly, with no manager and no listener: the arrow depends only on the id, the
        // arrow type and the orientation.
        ScrollbuttonWidget b(c.id, nullptr, c.arrowType);
        b.horizontal = c.horizontal;
        b.Resize(0, 0, 16, 16);
        auto image = velk_test::MakeFilled(16, 16, 0xFF00FF00);
        Graphics g(image.get());
        b.Draw(g);
        EXPECT_EQ(At(*image, c.x, c.y), 0xFF000000u) << c.id << "/" << c.arrowType;
    }
}

namespace {

// A slider 200 x 20 with a 20 x 20 thumb.
class SliderTest : public WidgetTest {
protected:
    SliderTest() {
        wm.SetInputProcessor(nullptr);
        slider.Resize(0, 0, 200, 20);
        wm.AddWidget(&slider);
    }
    // Passes ownership of the filled image to a shared pointer, the form in which the slider takes
    // its pictures.
    static std::shared_ptr<Image> Picture(int w, int h, uint32_t word) {
        return std::shared_ptr<Image>(velk_test::MakeFilled(w, h, word).release());
    }
    // Presses at one x and moves to the other before releasing, so differing positions make a drag
    // and equal ones a plain click.
    void Click(int px, int release) {
        wm.MouseMove(px, 10);
        wm.MouseDown(px, 10, 1);
        wm.MouseMove(release, 10);
        wm.MouseUp(release, 10, 1);
    }

    Heard heard;
    Slider slider{Picture(30, 6, 0xFF0000FF), Picture(20, 20, 0xFFFF0000), 3, &heard};
};

} // namespace

TEST_F(SliderTest, TrackClickReportsOnlyAtReleaseAndDragReportsEachChange) {
    wm.MouseMove(50, 10);
    wm.MouseDown(50, 10, 1);
    // A press on the bare track takes the pointer's share of the whole width, 50 / 200, and stays
    // unreported until the release.
    EXPECT_EQ(slider.value, 0.25);
    EXPECT_TRUE(heard.values.empty());
    wm.MouseUp(50, 10, 1);
    EXPECT_EQ(heard.values, (std::vector<double>{0.25}));

    heard.values.clear();
    // At 0.25 the thumb starts at 180 * 0.25 = 45, so this press grabs it 5 pixels in. Moving to
    // 95 puts its left edge at 90, and 90 / 180 = 0.5 is reported by the move and again by the
    // release.
    Click(50, 95);
    EXPECT_EQ(heard.values, (std::vector<double>{0.5, 0.5}));
}

TEST_F(SliderTest, ThumbFillingTheSliderKeepsItsValue) {
    // A thumb as wide as the slider leaves 200 - 200 = 0 pixels of travel, so the drag cannot be
    // turned into a value.
    slider.thumbImage = Picture(200, 20, 0xFFFF0000);
    Click(50, 150);
    EXPECT_EQ(slider.value, 0);
    EXPECT_EQ(heard.values, (std::vector<double>{0})) << "only the release reports";
    slider.SetValue(std::nan(""));
    EXPECT_EQ(slider.value, 0);
    slider.SetValue(7);
    EXPECT_EQ(slider.value, 1);
}

TEST_F(SliderTest, DrawsTrackPiecesAndThumb) {
    slider.SetValue(0.5);
    auto image = velk_test::MakeFilled(200, 20, 0xFF000000);
    Graphics g(image.get());
    slider.Draw(g);
    // The 6 pixel high track is centred in 20 rows: (20 - 6) / 2 = 7, so it fills rows 7 to 12 and
    // row 6 stays black.
    EXPECT_EQ(At(*image, 0, 7), 0xFF0000FFu) << "left piece, centred: y0 = 7";
    EXPECT_EQ(At(*image, 150, 12), 0xFF0000FFu) << "repeated middle";
    EXPECT_EQ(At(*image, 199, 7), 0xFF0000FFu) << "right piece";
    EXPECT_EQ(At(*image, 150, 6), 0xFF000000u);
    EXPECT_EQ(At(*image, 90, 0), 0xFFFF0000u) << "thumb at (200 - 20) * 0.5";
    EXPECT_EQ(At(*image, 89, 0), 0xFF000000u);
}
