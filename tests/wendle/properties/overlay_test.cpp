// The overlay of rectangle holders driven through the widget manager and
// drawn over a grey frame, with the recording property window selecting.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/window/cursor.h"
#include "platform/window/keys.h"
#include "property_wnd_fixture.h"
#include "support/colour_match.h"
#include "support/game_area.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/Font.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/properties/RectanglePropertyHolder.h"

using namespace tavik::wendle;
using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::test::near_colour;

namespace {

// Drives the overlay with synthetic mouse, wheel and key input through the widget manager, then
// checks the pixels it draws, the hovered holder, its undo and redo records, and the calls that
// reach the recording property window. The fixture registers the overlay before a test adds
// holders, because a holder is tracked from the moment it binds. Input goes in through wm_, draw()
// paints over kGrey, and at() and its helpers read pixels back. Expected label positions are
// computed from the rectangles and the font, not compared with a stored picture.
constexpr uint32_t kGrey = 0xFF808080u;
// Key codes for KeyDown, KeyUp and set_key_down. Undo and redo arrive as character 26 through
// KeyChar instead, with Shift held for redo.
constexpr int kShift = 16, kControl = 17, kRight = 39;

// Appends each event to one string, so a single comparison checks both which events came and their
// order.
class Listener : public WendleVisualHoldersEventListener {
public:
    void on_activated(RectanglePropertyHolderBase*) override { log += "activated;"; }
    void on_deactivated(RectanglePropertyHolderBase*) override { log += "deactivated;"; }
    void on_char(RectanglePropertyHolderBase*, wchar_t ch) override {
        log += "char " + std::to_string(int(ch)) + ";";
    }
    std::string log;
};

class OverlayTest : public PropertyWndTest {
protected:
    // The managers must exist before add() binds a holder to them, and the overlay must be
    // registered by then or it would not track the holder.
    void SetUp() override {
        PropertyWndTest::SetUp();
        make_selecter();
        set_visual_holders_manager(overlay_.get());
    }
    // Holders go while the overlay still exists, and the overlay goes before the base destroys the
    // bridge and the managers. Clearing the key states keeps a key left down from reaching the
    // next test.
    void TearDown() override {
        holders_.clear();
        overlay_.reset();
        platform::clear_key_states();
        PropertyWndTest::TearDown();
    }
    // The vector holds pointers, so a returned reference stays valid as more holders are added,
    // until holders_ drops that holder. The false puts the rectangle in the language manager.
    RectanglePropertyHolder& add(const std::string& path, Point2<int> p, Dimensions2<int> d) {
        holders_.push_back(std::make_unique<RectanglePropertyHolder>(path, p, d, false));
        return *holders_.back();
    }
    void draw() { area_.draw(kGrey); }
    uint32_t at(int x, int y) { return area_.at(x, y); }
    // A label box: black at 180 of 255 over the grey or a fill.
    bool dark(int x, int y) {
        // Black at 180 of 255 leaves 75/255 of what lies below: grey 128 becomes about 38, under
        // the limit of 64.
        const uint32_t c = at(x, y);
        return (c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40;
    }
    // Some of the white text (smoothed at its edges) in the area.
    bool text_in(int x0, int y0, int x1, int y1) {
        // Right and bottom bounds are exclusive. Grey is ruled out separately because its 0x80
        // passes the 0x60 limit; a translucent fill would pass too, so the area must keep off it.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((at(x, y) & 0xFF) > 0x60 && at(x, y) != kGrey)
                    return true;
        return false;
    }
    // Moves to the start before pressing, so the holder there is hovered when the button goes
    // down.
    void drag(Point2<int> from, Point2<int> to) {
        wm_.MouseMove(from.x, from.y);
        wm_.MouseDown(from.x, from.y, 1);
        wm_.MouseMove(to.x, to.y);
        wm_.MouseUp(to.x, to.y, 1);
    }
    // Clears first, so the given holders become the whole selection. It goes through the bridge,
    // not through the overlay.
    void select(std::initializer_list<RectanglePropertyHolderBase*> holders) {
        bridge().clear_selection();
        for (RectanglePropertyHolderBase* h : holders)
            bridge().add_to_selection(h->properties().get());
    }
    // The tests measure with this font to predict the label boxes, so it has to match the one the
    // overlay draws with.
    static std::shared_ptr<Velk::Font> font() { return sys_font("Courier New", 8); }

    // app_ and wm_ are references into this object, so it must be declared before them.
    qv_test::GameArea area_;
    qv_test::LayerApp& app_ = area_.app;
    Velk::WidgetManager& wm_ = area_.wm;
    std::unique_ptr<WendleVisualHoldersManager> overlay_ =
        std::make_unique<WendleVisualHoldersManager>();
    std::vector<std::unique_ptr<RectanglePropertyHolder>> holders_;
};

TEST_F(OverlayTest, FramesOutlinesAndLabels) {
    RectanglePropertyHolder& a = add("root/a/b", {10, 40}, {40, 20});
    RectanglePropertyHolder& b = add("root/q", {200, 200}, {50, 50});
    select({&b});
    overlay_->show();
    wm_.MouseMove(20, 45);
    EXPECT_EQ(overlay_->hovered(), &a);
    draw();
    EXPECT_EQ(at(10, 40), 0xFFFF0000u);
    // 128 + 127 * 25 / 255 is about 140, which is 0x8C.
    EXPECT_TRUE(near_colour(at(20, 45), 0xFF8C8C8Cu)); // white at 25 over the grey
    // Red and green reach 128 + 27 * 25 / 255, about 130 or 0x82; blue is mixed with 255 and
    // reaches 0x8C.
    EXPECT_TRUE(near_colour(at(210, 210), 0xFF82828Cu)); // (155, 155, 255) at 25
    EXPECT_EQ(at(200, 200), 0xFF0000FFu);
    EXPECT_EQ(at(260, 180), kGrey); // the selection alone has no labels

    const int h = font()->GetHeight();
    // Position box at (10, 40 - h - 2), name box after it, size box below.
    EXPECT_TRUE(dark(10, 40 - h - 2));
    EXPECT_EQ(at(9, 40 - h - 2), kGrey);
    EXPECT_EQ(at(10, 40 - h - 3), kGrey);
    // A box is 4 pixels wider than its text, and the name box begins where the position box ends.
    const int position_right = 10 + font()->StringWidth(L"10; 40") + 4;
    EXPECT_TRUE(dark(position_right + 1, 40 - h - 2));
    EXPECT_TRUE(text_in(position_right + 3, 40 - h - 2,
                        position_right + 3 + font()->StringWidth(L"b"), 40));
    // The name is just the last part of the path, "b" of root/a/b, so no text follows that one
    // letter.
    EXPECT_FALSE(text_in(position_right + 3 + font()->StringWidth(L"b") + 1, 40 - h - 2, 80, 40));
    // The size text is wider than the rectangle: its box starts left of
    // it (cut at the game area's edge) and ends at the right edge.
    const int size_w = font()->StringWidth(L"40 x 20");
    // If the text fitted the rectangle, the box would not stick out to the left and the next
    // checks would prove nothing.
    ASSERT_GT(size_w + 4, 40);
    EXPECT_TRUE(dark(0, 60));
    EXPECT_TRUE(dark(49, 60 + h + 1));
    EXPECT_EQ(at(50, 60), kGrey);
    EXPECT_EQ(at(49, 60 + h + 2), kGrey);
    EXPECT_TRUE(text_in(0, 60, 50, 60 + h + 2));

    // Near the top the labels move inside.
    a.set_position({10, 2});
    draw();
    EXPECT_TRUE(dark(11, 3));
    EXPECT_EQ(at(11, 2), 0xFFFF0000u);

    // The right edge is outside.
    wm_.MouseMove(50, 45);
    EXPECT_EQ(overlay_->hovered(), nullptr);
}

TEST_F(OverlayTest, APathEndingInASlashHasNoNameLabel) {
    const int h = font()->GetHeight();
    int x = 250;
    for (const char* path : {"root/wide/", "root/wide/name"}) {
        holders_.clear();
        add(path, {100, 100}, {300, 40});
        if (!overlay_->is_shown())
            overlay_->show();
        // The pointer advances a pixel in each pass, so the second holder also gets a move to a
        // new position.
        wm_.MouseMove(x++, 120);
        draw();
        // Column 250 lies well right of the position text, so a dark pixel there can come from the
        // name box alone.
        EXPECT_EQ(dark(250, 100 - h), std::string(path).back() != '/') << path;
    }
}

// Edit mode needs both conditions: the overlay is registered and it is shown. Each is taken away
// in turn while the other holds.
TEST_F(OverlayTest, EditModeFollowsTheRegisteredShownOverlay) {
    EXPECT_FALSE(visual_holders_edit_mode());
    overlay_->show();
    EXPECT_TRUE(visual_holders_edit_mode());
    EXPECT_EQ(wm_.focusWidget, &overlay_->widget());
    set_visual_holders_manager(nullptr);
    EXPECT_FALSE(visual_holders_edit_mode());
    set_visual_holders_manager(overlay_.get());
    overlay_->hide();
    EXPECT_FALSE(visual_holders_edit_mode());
    // Destroying a shown overlay takes its widget out of the manager.
    const std::size_t widgets = wm_.GetChildren().size();
    overlay_->show();
    EXPECT_EQ(wm_.GetChildren().size(), widgets + 1);
    overlay_.reset();
    EXPECT_EQ(wm_.GetChildren().size(), widgets);
    // Destruction also withdraws the global registration, so no dangling pointer stays behind.
    EXPECT_EQ(visual_holders_manager(), nullptr);
}

TEST_F(OverlayTest, DragsAreUndoneAndRedone) {
    RectanglePropertyHolder& a = add("root/a", {10, 40}, {40, 20});
    overlay_->show();
    // The holder moves by the pointer's difference, (+5, -3), from (10, 40) to (15, 37).
    drag({15, 45}, {20, 42});
    EXPECT_EQ(a.get_position(), (Point2<int>{15, 37}));
    EXPECT_EQ(overlay_->undo_count(), 1u);
    // A press and release on the same spot changes nothing and must not add a record.
    drag({20, 42}, {20, 42});
    EXPECT_EQ(overlay_->undo_count(), 1u);

    wm_.KeyChar(26);
    EXPECT_EQ(a.get_position(), (Point2<int>{10, 40}));
    EXPECT_EQ(overlay_->redo_count(), 1u);
    // With Shift down the same character redoes, and the record returns from the redo list to the
    // undo list.
    wm_.KeyDown(kShift);
    wm_.KeyChar(26);
    wm_.KeyUp(kShift);
    EXPECT_EQ(a.get_position(), (Point2<int>{15, 37}));
    EXPECT_EQ(overlay_->undo_count(), 1u);

    overlay_->hide();
    EXPECT_EQ(overlay_->undo_count(), 0u);
    EXPECT_EQ(overlay_->redo_count(), 0u);
}

TEST_F(OverlayTest, NudgesMakeOneRecordAndAlignmentsNone) {
    RectanglePropertyHolder& a = add("root/a", {100, 10}, {40, 20});
    RectanglePropertyHolder& b = add("root/b", {0, 50}, {60, 20});
    RectanglePropertyHolder& c = add("root/c", {300, 90}, {80, 20});
    overlay_->show();
    select({&a, &b, &c});
    // Control with Right aligns right edges to that of a, at 100 + 40 = 140: b goes to 140 - 60 =
    // 80 and c to 140 - 80 = 60.
    wm_.KeyDown(kControl);
    wm_.KeyDown(kRight);
    wm_.KeyUp(kRight);
    wm_.KeyUp(kControl);
    EXPECT_EQ(a.get_position(), (Point2<int>{100, 10}));
    EXPECT_EQ(b.get_position(), (Point2<int>{80, 50}));
    EXPECT_EQ(c.get_position(), (Point2<int>{60, 90}));
    EXPECT_EQ(overlay_->undo_count(), 0u);

    select({&a});
    // Each Right moves one pixel at once, but the record is made when Shift is released, so one
    // undo takes back all three steps.
    wm_.KeyDown(kShift);
    for (int i = 0; i < 3; ++i)
        wm_.KeyDown(kRight);
    EXPECT_EQ(a.get_position(), (Point2<int>{103, 10}));
    EXPECT_EQ(overlay_->undo_count(), 0u);
    wm_.KeyUp(kShift);
    EXPECT_EQ(overlay_->undo_count(), 1u);
    wm_.KeyChar(26);
    EXPECT_EQ(a.get_position(), (Point2<int>{100, 10}));
}

TEST_F(OverlayTest, TheWheelCyclesOverlappingHolders) {
    RectanglePropertyHolder& a = add("root/a", {10, 10}, {50, 50});
    RectanglePropertyHolder& b = add("root/b", {30, 30}, {50, 50});
    overlay_->show();
    wm_.MouseMove(40, 40);
    EXPECT_EQ(overlay_->hovered(), &b);
    // Both holders contain (40, 40) and the later one is on top. The wheel sends b to the bottom,
    // the front of the list, and the opposite turn brings it back.
    wm_.MouseWheel(1);
    EXPECT_EQ(overlay_->hovered(), &a);
    EXPECT_EQ(overlay_->holders().front(), &b);
    wm_.MouseWheel(-1);
    EXPECT_EQ(overlay_->hovered(), &b);
}

TEST_F(OverlayTest, ADestroyedHolderLeavesNoTrace) {
    add("root/keep", {300, 300}, {20, 20});
    // Added last so that pop_back() destroys this holder and leaves the other.
    add("root/gone", {10, 40}, {40, 20});
    overlay_->show();
    drag({15, 45}, {20, 42});
    wm_.MouseMove(20, 42);
    wm_.MouseDown(20, 42, 1); // a pending drag holds it too
    wm_.MouseMove(25, 42);
    // The holder is now in the undo list, hovered and being dragged, so its destruction has to
    // clear all three references before the release below.
    holders_.pop_back();
    EXPECT_EQ(overlay_->undo_count(), 0u);
    EXPECT_EQ(overlay_->hovered(), nullptr);
    wm_.MouseUp(25, 42, 1);
    wm_.KeyChar(26); // nothing to undo, nothing read
    EXPECT_EQ(overlay_->undo_count(), 0u);
    // A new drag starts afresh.
    RectanglePropertyHolder& again = add("root/again", {10, 40}, {40, 20});
    drag({15, 45}, {16, 45});
    EXPECT_EQ(again.get_position(), (Point2<int>{11, 40}));
    EXPECT_EQ(overlay_->undo_count(), 1u);
}

TEST_F(OverlayTest, ShowingAndHidingPutTheCursorStateBack) {
    app_.SetCursor(4);
    app_.EnableCustomCursors(true);
    // ShowCursor returns the counter after its change, so hiding once and adding one gives the
    // value before; the next call restores it.
    const int counter = platform::ShowCursor(0) + 1;
    platform::ShowCursor(1);
    overlay_->show();
    EXPECT_EQ(app_.GetCursor(), 0);
    EXPECT_FALSE(app_.mCustomCursors);
    overlay_->hide();
    EXPECT_EQ(platform::ShowCursor(0) + 1, counter);
    platform::ShowCursor(1);
    EXPECT_EQ(app_.GetCursor(), 4);
    EXPECT_TRUE(app_.mCustomCursors);
}

TEST_F(OverlayTest, RightClicksSelectAndListenersFollow) {
    RectanglePropertyHolder& a = add("root/a", {10, 40}, {40, 20});
    auto listener = std::make_shared<Listener>();
    overlay_->add_listener(&a, listener);
    overlay_->show();
    wm_.MouseDown(20, 45, -1);
    wm_.MouseUp(20, 45, -1);
    EXPECT_EQ(*selection_, tavik::prop_wnd::NodeList{a.properties().get()});
    wm_.KeyChar(L'x');
    EXPECT_EQ(listener->log, "activated;char 120;");
    // With Control held a click adds; a click beside every holder clears.
    platform::set_key_down(kControl, true);
    wm_.MouseDown(20, 45, -1);
    platform::set_key_down(kControl, false);
    EXPECT_EQ(selection_->size(), 2u);
    wm_.MouseDown(600, 500, -1);
    EXPECT_TRUE(selection_->empty());
    // The rfind calls with position 0 test for a prefix, so the popup's coordinates are not
    // compared.
    const std::vector<std::string> calls = take();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1].rfind("select root/a", 0), 0u);
    EXPECT_EQ(calls[2].rfind("popup_at root/a ", 0), 0u);
    EXPECT_EQ(calls.back(), "clear_selection");
    // Hiding adds no event, as the selection is already empty. The adding click logged one
    // deactivation for the old selection and two activations for the new; clearing logged two
    // deactivations.
    overlay_->hide();
    // The node twice in the selection is visited twice.
    EXPECT_EQ(listener->log,
              "activated;char 120;deactivated;activated;activated;deactivated;deactivated;");
}

} // namespace
