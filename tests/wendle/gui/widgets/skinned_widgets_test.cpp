// Skinned widgets over the framework's: scroll bars with their arrow
// buttons, slide bars with their percentages, and list boxes with their
// shortened lines, scroll bar and callbacks, and edit boxes; each with its id
// registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/colour_match.h"
#include "support/skin_files.h"
#include "t/Exception.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/edit/EditListener.h"
#include "velk/widgets/lists/ListWidget.h"
#include "velk/widgets/sliders/SliderListener.h"
#include "velk/widgets/widget_fixture.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/widgets/EditBox.h"
#include "wendle/gui/widgets/ListBox.h"
#include "wendle/gui/widgets/ScrollBar.h"
#include "wendle/gui/widgets/Slidebar.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::test::near_colour;
using tavik::test::solid_image;
using namespace tavik::wendle;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kWhite = 0xFFFFFFFFu;

// Shared base for the widget tests below. SetUp points the data folder at a skin built under the
// test's own path, each test writes its attributes and images there through files_, and the
// widgets then find them by paths such as "root/bar". The skin entries have to be written before
// the widget is constructed, since the constructors read them.
class SkinnedWidgets : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        files_ = std::make_unique<tavik::test::SkinFiles>(path("skin"));
        set_data_folder(files_->folder());
        // Source and destination rectangles are equal, so the coordinates the tests pass to wm_
        // are widget coordinates with no scaling.
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        wm_.SetInputProcessor(nullptr);
    }
    void TearDown() override {
        files_.reset();
        // Undoes the override from SetUp, so later tests do not look for their data in this test's
        // skin folder.
        set_data_folder("data/");
        WendleTest::TearDown();
    }
    // A bar 20 x 100 with a background and the three thumb images; a thumb
    // length when `thumb_length` is set.
    void bar_skin(const std::string& path, bool thumb_length) {
        files_->add_attribute(path, "dimensions", "20,100");
        // Without this attribute thumb_length() is -1 and the bar keeps the normal thumb image
        // whatever the mouse does.
        if (thumb_length)
            files_->add_attribute(path + "/thumb", "dimensions", "20,10");
        files_->add_resource_image(path + "/background", solid_image(20, 100, kWhite));
        // One colour per thumb state, so a single pixel tells which image was drawn: red normal,
        // green under the cursor, blue while dragged.
        files_->add_resource_image(path + "/thumb_normal", solid_image(20, 10, kRed));
        files_->add_resource_image(path + "/thumb_active", solid_image(20, 10, kGreen));
        files_->add_resource_image(path + "/thumb_selected", solid_image(20, 10, kBlue));
    }
    // Draws the widget alone into a fresh black image of its own size and returns one pixel. x and
    // y count from the widget's top-left corner, not its parent's, and must lie inside the widget
    // because the index is not checked. A pixel the widget leaves alone reads as black.
    uint32_t drawn(Velk::Widget& w, int x, int y) {
        auto dest = solid_image(w.width, w.height, 0xFF000000u);
        Velk::Graphics g(dest.get());
        w.Draw(g);
        return dest->GetBits()[y * w.width + x];
    }

    // Declared before wm_, which is bound to this application's manager; members initialise in
    // declaration order, so swapping the two would use app_ before it is constructed.
    Velk::VelkAppBase app_;
    Velk::WidgetManager& wm_ = *app_.GetWidgetManager();
    std::unique_ptr<tavik::test::SkinFiles> files_;
    std::shared_ptr<Velk::Font> font_ = std::make_shared<widget_test::EightFont>();
};

TEST_F(SkinnedWidgets, ArrowsMoveAnAttachedBarByOneLine) {
    bar_skin("root/bar", false);
    Velk::ListWidget list(1, font_, nullptr);
    list.Resize(0, 0, 200, 40);
    for (int i = 0; i < 20; ++i)
        list.AddLine(L"line", false);
    Velk::ListWidget other(2, font_, nullptr);
    other.Resize(0, 0, 100, 40);
    ScrollBar bar("root/bar"); // the lists outlive the bar attached to them
    bar.line_down(); // detached: nothing
    EXPECT_EQ(bar.value, 0);
    // Both button ids go through the listeners while no list is attached, and the value has to
    // stay 0.
    bar.upButton->listener->ButtonPress(2);
    bar.downButton->listener->ButtonPress(1);
    EXPECT_EQ(bar.value, 0);

    bar.attach(&list);
    EXPECT_EQ(list.scrollbar, &bar);
    // attach puts the bar at the list's right edge, 200 - 20 = 180. The height stays the skin's
    // 100, although the list is only 40 high.
    EXPECT_EQ(bar.x, 180);
    EXPECT_EQ(bar.height, 100);
    // Id 2 steps one line down and the list's position follows the bar's value. Id 1 steps up: two
    // such presses from 1 give 0 and then 0 again.
    bar.downButton->listener->ButtonPress(2);
    EXPECT_EQ(bar.value, 1);
    EXPECT_EQ(list.position, 1);
    bar.upButton->listener->ButtonPress(1);
    bar.upButton->listener->ButtonPress(1);
    EXPECT_EQ(bar.value, 0); // clamped by the bar

    // Attaching to another list moves the bar.
    bar.attach(&other);
    EXPECT_EQ(list.scrollbar, nullptr);
    EXPECT_EQ(other.scrollbar, &bar);
    EXPECT_EQ(bar.GetParent(), &other);
}

TEST_F(SkinnedWidgets, TheThumbFollowsTheCursorOnlyWithASkinThumbLength) {
    bar_skin("root/bar", true);
    bar_skin("root/plain", false);
    ScrollBar bar("root/bar"), plain("root/plain");
    EXPECT_EQ(bar.thumb_length(), 10);
    EXPECT_EQ(plain.thumb_length(), -1);
    // The thumb's place is asked for instead of assumed; top + 5 is then the middle of the 10
    // pixel thumb.
    const int top = bar.GetThumbPosition();
    EXPECT_TRUE(near_colour(drawn(bar, 5, top + 5), kRed));
    EXPECT_TRUE(near_colour(drawn(bar, 5, 99), kWhite));
    bar.MouseMove(5, top + 5);
    EXPECT_TRUE(near_colour(drawn(bar, 5, top + 5), kGreen));
    bar.MouseLeave();
    EXPECT_TRUE(near_colour(drawn(bar, 5, top + 5), kRed));
    bar.pressedOnThumb = true; // the framework's drag state
    // The flag is set directly, without a press, so Update is what makes the bar pick the selected
    // image.
    bar.Update();
    EXPECT_TRUE(near_colour(drawn(bar, 5, top + 5), kBlue));

    // The bar without a thumb length gets the same cursor and drag state, and still draws the red
    // normal image.
    plain.MouseMove(5, plain.GetThumbPosition() + 1);
    plain.pressedOnThumb = true;
    plain.Update();
    EXPECT_TRUE(near_colour(drawn(plain, 5, plain.GetThumbPosition()), kRed));
}

TEST_F(SkinnedWidgets, AReleaseOverTheThumbOfANestedBarHitsIt) {
    bar_skin("root/bar", true);
    Velk::Widget holder;
    holder.Resize(50, 30, 400, 300);
    wm_.AddWidget(&holder);
    Velk::ListWidget list(1, font_, nullptr);
    list.Resize(100, 40, 200, 100);
    for (int i = 0; i < 40; ++i)
        list.AddLine(L"line", false);
    holder.AddWidget(&list);
    ScrollBar bar("root/bar");
    bar.attach(&list);
    // The bar's absolute top-left is (50 + 100 + 180, 30 + 40).
    const int top = bar.GetThumbPosition();
    // 335 is 5 pixels into the bar, whose left edge is at 330, and 70 + top + 5 is the middle of
    // its thumb.
    wm_.MouseMove(335, 70 + top + 5);
    wm_.MouseDown(335, 70 + top + 5, 1);
    // Clears what the move and the press left behind, both drag and hover. The green thumb can
    // then come only from the release, which has to turn the absolute mouse position into the
    // bar's own coordinates through two parents.
    bar.pressedOnThumb = false;
    bar.MouseLeave();
    wm_.MouseUp(335, 70 + top + 5, 1);
    EXPECT_TRUE(near_colour(drawn(bar, 5, top + 5), kGreen));
    // The manager outlives the test body, so the widgets on this stack are unlinked before they
    // are destroyed.
    holder.RemoveWidget(&list);
    wm_.RemoveWidget(&holder);
}

TEST_F(SkinnedWidgets, MissingImagesFallBackToTheFrameworkDrawing) {
    files_->add_attribute("root/half", "dimensions", "20,100");
    files_->add_resource_image("root/half/thumb_normal", solid_image(20, 10, kRed));
    files_->add_resource_image("root/half/thumb_selected", solid_image(20, 10, kBlue));
    ScrollBar bar("root/half");
    // One absent image out of the three is enough to give up the whole skinned thumb, even though
    // the other two exist.
    EXPECT_EQ(bar.thumb(), nullptr); // "thumb_active" is missing
    auto dest = solid_image(20, 100, 0xFF000000u);
    Velk::Graphics g(dest.get());
    bar.Draw(g); // the framework's bar
}

TEST_F(SkinnedWidgets, SlidebarsReportTruncatedPercentages) {
    files_->add_attribute("root/s", "dimensions", "100,10");
    files_->add_position("root/s", {5, 6});
    files_->add_resource_image("root/s/thumb", solid_image(10, 10, kRed));
    Velk::Widget parent;
    Slidebar a(&parent, "root/s");
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(a.width, 100);
    EXPECT_EQ(a.trackImage, nullptr);
    const struct {
        int set, read;
    } cases[] = {{150, 100}, {-5, 0}, {29, 28}, {57, 56}, {50, 50}, {100, 100}};
    for (const auto& c : cases) {
        a.set_percent(c.set);
        EXPECT_EQ(a.percent(), c.read) << c.set;
    }
    std::vector<int> reports;
    a.set_on_change([&](int p) { reports.push_back(p); });
    // The callback gets a cut percentage too: 0.999 is reported as 99. Setting the percentage from
    // code stays silent, and so does a value sent with an id that is not this bar's, which leaves
    // one report in all.
    a.listener->SliderValue(a.id, 0.999);
    a.set_percent(40); // no report
    a.listener->SliderValue(a.id + 1000, 0.5);
    EXPECT_EQ(reports, (std::vector<int>{99}));

    auto b = std::make_unique<Slidebar>(&parent, "root/s");
    EXPECT_EQ(b->id, a.id + 1);
    const int b_id = b->id;
    b.reset();
    EXPECT_EQ(Slidebar::find(b_id), nullptr);
    Slidebar c(&parent, "root/s");
    // A destroyed bar's id is not handed out again, so an id kept from it finds nothing instead of
    // a newer bar.
    EXPECT_EQ(c.id, b_id + 1);
    EXPECT_EQ(Slidebar::find(c.id), &c);
}

TEST_F(SkinnedWidgets, ASlidebarWithoutThumbRaisesAndLeavesNothingBehind) {
    Velk::Widget parent;
    // Null images are accepted by this constructor; the one that takes a skin path raises when the
    // thumb image is missing.
    Slidebar first(&parent, nullptr, nullptr);
    const size_t children = parent.GetChildren().size();
    try {
        Slidebar missing(&parent, "root/none");
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "no raise";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Image resource not found: root/none/thumb"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(parent.GetChildren().size(), children);
    EXPECT_EQ(Slidebar::find(first.id + 1), nullptr);
    Slidebar next(&parent, nullptr, nullptr);
    // The failed construction used up no id: the next bar follows the first directly.
    EXPECT_EQ(next.id, first.id + 1);
}

// A list box whose font is the tests' font of 8-pixel characters, 10 high.
class EightList : public ListBox {
public:
    // The base constructor loads the skin's font first, so the path still needs one. The
    // replacement font then makes widths exact, and resetting itemHeight lets the line height
    // follow it, the 10 pixels the tests count with.
    EightList(Velk::Widget* parent, const std::string& path) : ListBox(parent, path) {
        font = std::make_shared<widget_test::EightFont>();
        itemHeight = -1;
    }
};

class ListBoxTest : public SkinnedWidgets {
protected:
    void SetUp() override {
        SkinnedWidgets::SetUp();
        // The ListBox constructor raises without a font at this path, so it must be in the skin
        // before a test builds a list.
        files_->add_sys_font("root/list/font", "Sans", 12);
        files_->add_attribute("root/list", "dimensions", "110,44");
        bar_skin("root/list/scrollbar", false);
        parent_.Resize(0, 0, 800, 600);
        wm_.AddWidget(&parent_);
    }
    void TearDown() override {
        // parent_ belongs to this derived fixture and is destroyed before the base's manager, so
        // it has to leave the manager here.
        wm_.RemoveWidget(&parent_);
        SkinnedWidgets::TearDown();
    }
    Velk::Widget parent_;
};

TEST_F(ListBoxTest, LinesWiderThanTheListLessThirtyAreShortened) {
    EightList list(&parent_, "root/list");
    EXPECT_EQ(list.GetParent(), &parent_);
    EXPECT_EQ(list.add_item(L"abcdefghij"), 0); // 80 = 110 - 30
    // At 109 the limit is 79. "abcdef..." takes 9 * 8 = 72 and one more character would make 80.
    // At 20 even the 24 pixels of "..." are too wide, yet they are kept as the shortest form.
    list.Resize(0, 0, 109, 44);
    list.add_item(L"abcdefghij");
    list.Resize(0, 0, 20, 44);
    list.add_item(L"abcdefghij"); // not even "..." fits
    EXPECT_EQ(list.GetStringAt(0), L"abcdefghij");
    EXPECT_EQ(list.GetStringAt(1), L"abcdef...");
    EXPECT_EQ(list.GetStringAt(2), L"...");
    EXPECT_EQ(list.item(1), L"abcdefghij");
    EXPECT_EQ(list.item(7), L"");
    EXPECT_EQ(list.item(-1), L"");
}

TEST_F(ListBoxTest, AScrollBarExistsExactlyWhileTheLinesDoNotFit) {
    EightList list(&parent_, "root/list");
    for (int i = 0; i < 3; ++i)
        list.add_item(L"x"); // 3 x 10 + 8 = 38 <= 44
    EXPECT_EQ(list.scroll_bar(), nullptr);
    // The fourth line needs 4 x 10 + 8 = 48, more than 44, so the bar appears. A fifth keeps the
    // same bar, and going back to three lines removes it.
    list.add_item(L"x");
    ScrollBar* bar = list.scroll_bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetParent(), &list);
    EXPECT_EQ(bar->x, 110 - 20);
    list.add_item(L"x");
    EXPECT_EQ(list.scroll_bar(), bar);
    list.remove_item(0);
    list.remove_item(0);
    EXPECT_EQ(list.scroll_bar(), nullptr);
    // The framework's own pointer must be cleared as well, or the list would go on using a bar
    // that is gone.
    EXPECT_EQ(list.scrollbar, nullptr);
    for (int i = 0; i < 5; ++i)
        list.add_item(L"x");
    ASSERT_NE(list.scroll_bar(), nullptr);
    list.clear();
    EXPECT_EQ(list.scroll_bar(), nullptr);
    EXPECT_EQ(list.line_count(), 0);
}

TEST_F(ListBoxTest, RemovingLinesKeepsTheSelectionOnALine) {
    EightList list(&parent_, "root/list");
    for (const wchar_t* t : {L"a", L"b", L"c"})
        list.add_item(t);
    list.set_selected_index(2);
    // Indices out of range are ignored and leave both the lines and the selection as they were.
    list.remove_item(7);
    list.remove_item(-1);
    EXPECT_EQ(list.line_count(), 3);
    EXPECT_EQ(list.selected_index(), 2);
    list.remove_item(2);
    // Removing the selected last line moves the selection to the new last one, and to -1 once the
    // list is empty.
    EXPECT_EQ(list.selected_index(), 1);
    EXPECT_EQ(list.item(1), L"b");
    list.remove_item(0);
    list.remove_item(0);
    EXPECT_EQ(list.selected_index(), -1);
    EXPECT_EQ(list.line_count(), 0);
}

TEST_F(ListBoxTest, PressesSelectThenCallTheCallbacks) {
    EightList list(&parent_, "root/list");
    for (const wchar_t* t : {L"a", L"b", L"c"})
        list.add_item(t);
    std::vector<std::string> calls;
    list.set_on_click([&](int i) {
        calls.push_back("click " + std::to_string(i) + " selected " +
                        std::to_string(list.selected_index()));
    });
    list.set_on_double_click([&](int i) { calls.push_back("double " + std::to_string(i)); });
    const int y = 4 + 10 + 5; // inside line 1
    wm_.MouseMove(20, y);
    wm_.MouseDown(20, y, 1);
    wm_.MouseUp(20, y, 1);
    wm_.MouseDown(20, y, 2);
    wm_.MouseUp(20, y, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"click 1 selected 1", "double 1"}));
}

TEST_F(ListBoxTest, IdsCountUpAndAMissingFontLeavesNothingBehind) {
    auto first = std::make_unique<ListBox>(&parent_, "root/list");
    // Created between two list boxes to show that a slide bar does not advance the list boxes'
    // ids.
    Slidebar slider(&parent_, nullptr, nullptr); // a registry of its own
    ListBox second(&parent_, "root/list");
    EXPECT_EQ(second.id, first->id + 1);
    first.reset();
    const size_t children = parent_.GetChildren().size();
    try {
        ListBox missing(&parent_, "root/nofont");
        FAIL() << "no raise";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Font resource not found: root/nofont/font"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(parent_.GetChildren().size(), children);
    EXPECT_EQ(ListBox::find(second.id + 1), nullptr);
    ListBox third(&parent_, "root/list");
    EXPECT_EQ(third.id, second.id + 1);
    EXPECT_EQ(ListBox::find(third.id), &third);
}

// Takes over the list fixture for its parent_, which is registered with the manager, so focus and
// typed keys can reach the edit boxes.
class EditBoxTest : public ListBoxTest {};

TEST_F(EditBoxTest, IdsCountUpAndAreNeverReused) {
    auto first = std::make_unique<EditBox>(&parent_);
    EditBox second(&parent_);
    EXPECT_EQ(second.id, first->id + 1);
    const int first_id = first->id;
    first.reset();
    EXPECT_EQ(EditBox::find(first_id), nullptr);
    // A report for the destroyed box is refused.
    EXPECT_FALSE(second.listener->AllowChar(first_id, L'a'));
    EditBox third(&parent_);
    EXPECT_EQ(third.id, second.id + 1);
}

TEST_F(EditBoxTest, TheFilterKeepsCharactersOutAndChangesReportOncePerFrame) {
    files_->add_attribute("root/edit", "dimensions", "200,20");
    files_->add_position("root/edit", {10, 10});
    EditBox box(&parent_, "root/edit");
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.width, 200);
    EXPECT_EQ(box.edit_font(), nullptr); // the edit widget makes its own at the first draw
    int changes = 0;
    std::wstring entered;
    box.set_on_text_changed([&] { ++changes; });
    box.set_on_text_entered([&](const std::wstring& t) { entered = t; });
    // The filter returns true for a character to let in. '1' gives false and is dropped, so "a1b"
    // leaves "ab".
    box.set_char_filter([](wchar_t c) { return c < L'0' || c > L'9'; });
    box.focus();
    for (wchar_t c : std::wstring(L"a1b"))
        wm_.KeyChar(c);
    EXPECT_EQ(box.text(), L"ab");
    EXPECT_EQ(changes, 0);
    // Typing only marks the text as changed. The first Update reports both accepted characters as
    // one change, and the second has nothing left to report.
    box.Update();
    box.Update();
    EXPECT_EQ(changes, 1);
    box.set_text(L"ab"); // the same text: nothing
    box.Update();
    EXPECT_EQ(changes, 1);
    wm_.KeyDown(13);
    EXPECT_EQ(entered, L"ab");
    auto dest = solid_image(200, 20, 0xFF000000u);
    Velk::Graphics g(dest.get());
    box.Draw(g);
}

TEST_F(EditBoxTest, ABackgroundPictureOverridesTheFillAndOutline) {
    files_->add_attribute("root/pic", "dimensions", "20,10");
    files_->add_attribute("root/pic/background", "color", "255,0,0");
    files_->add_attribute("root/plain", "dimensions", "20,10");
    files_->add_attribute("root/plain/background", "color", "255,0,0");
    // The picture sits at the box's own path, not under "/background" as for the bars. With it,
    // colour 0 turns fully transparent, so the red fill does not cover the blue picture; the box
    // without a picture keeps its red.
    files_->add_resource_image("root/pic", solid_image(20, 10, kBlue));
    EditBox pic(&parent_, "root/pic"), plain(&parent_, "root/plain");
    EXPECT_EQ(pic.GetColor(0).alpha, 0);
    EXPECT_EQ(plain.GetColor(0), Velk::Color(255, 0, 0));
    EXPECT_TRUE(near_colour(drawn(pic, 5, 5), kBlue));
}

} // namespace
