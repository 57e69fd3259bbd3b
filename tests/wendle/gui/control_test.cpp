// Controls driven through the widget manager: hit testing, mouse hooks, the
// change protocol, the property binding and the lifetime of the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/Control.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::wendle::Control;
using Log = std::vector<std::string>;

// Several controls write to one shared log, each line led by the control's tag, so a test can
// check the order of hooks across controls. The log is held by reference and must outlive them.
class LogControl : public Control {
public:
    LogControl(std::string tag, Log& log, Control* parent = nullptr)
        : Control(parent, ""), tag_(std::move(tag)), log_(log) {}

    // This runs inside on_move, before the new position is taken. It may rewrite the point, and
    // whatever it leaves there is where the control goes.
    std::function<void(Point2<int>&)> move_filter;

    void on_update(float) override { note("on_update"); }
    void on_draw(Velk::Graphics&) override { note("on_draw"); }
    // This hook is left out of the log, so the log shows only moves that went through, by way of
    // on_moved.
    void on_move(Point2<int>& p) override {
        if (move_filter)
            move_filter(p);
    }
    void on_moved() override { note("on_moved"); }
    void on_mouse_enter() override { note("on_mouse_enter"); }
    void on_mouse_move(int x, int y) override { note("on_mouse_move", x, y); }
    void on_left_press(int x, int y) override { note("on_left_press", x, y); }
    void on_left_double_press(int x, int y) override { note("on_left_double_press", x, y); }
    void on_right_press(int x, int y) override { note("on_right_press", x, y); }
    void on_attached() override { note("on_attached"); }
    void on_detached() override { note("on_detached"); }

private:
    void note(const std::string& hook) { log_.push_back(tag_ + "." + hook); }
    void note(const std::string& hook, int x, int y) {
        log_.push_back(tag_ + "." + hook + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    std::string tag_;
    Log& log_;
};

class ControlTest : public WendleTest {
protected:
    ControlTest() : wm_(*app_.GetWidgetManager()) {
        // Equal rectangles map the mouse one to one, so the coordinates passed to the manager are
        // screen pixels.
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
    }
    void TearDown() override {
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }
    // Swapping empties the log, so each check sees only the hooks called since the previous
    // take().
    Log take() {
        Log out;
        out.swap(log_);
        return out;
    }
    static void place(Control& c, Point2<int> p, Dimensions2<int> d) {
        c.set_position(p);
        c.set_dimensions(d);
    }
    static Velk::Widget* widget(Control& c) { return static_cast<Velk::Widget*>(c.widget()); }

    // The application is declared before the reference to its widget manager, because members are
    // built in this order and the reference is bound from it.
    qv_test::LayerApp app_;
    Velk::WidgetManager& wm_;
    Log log_;
};

// On screen the parent covers x 100 to 299, the first child 120 to 169, and the second 280 to 329,
// so the last 30 columns of the second stick out of the parent.
TEST_F(ControlTest, HitTestsFollowTheMaskAndTheParent) {
    LogControl p("P", log_);
    LogControl c("C", log_, &p);
    LogControl outside("O", log_, &p);
    place(p, {100, 100}, {200, 100});
    place(c, {20, 10}, {50, 30});
    place(outside, {180, 10}, {50, 30});
    auto mask = std::make_shared<Velk::MemoryImage>();
    mask->Create(50, 30);
    // The left half is transparent white and the right half opaque black, so only alpha can decide
    // the result. Screen x = 130 is mask column 130 - 120 = 10, a miss; 160 is column 40, a hit.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            mask->GetBits()[y * 50 + x] = x < 25 ? 0x00FFFFFFu : 0xFF000000u;
    c.set_hit_mask(mask);
    wm_.AddWidget(widget(p));

    EXPECT_FALSE(c.hit_test({130, 115})); // a transparent mask pixel
    EXPECT_TRUE(c.hit_test({160, 115}));
    EXPECT_FALSE(c.hit_test({171, 115})); // outside the control
    EXPECT_TRUE(outside.hit_test({290, 115}));
    EXPECT_FALSE(outside.hit_test({310, 115})); // inside the child, outside its parent

    // A mask smaller than the control misses beyond it.
    auto small = std::make_shared<Velk::MemoryImage>();
    small->Create(10, 10);
    std::fill(small->GetBits(), small->GetBits() + 100, 0xFF000000u);
    c.set_hit_mask(small);
    // Column 125 - 120 = 5 lies on the 10 wide mask. Column 15 does not, though it is well inside
    // the 50 wide control.
    EXPECT_TRUE(c.hit_test({125, 115}));
    EXPECT_FALSE(c.hit_test({135, 115}));
    wm_.RemoveWidget(widget(p));
}

TEST_F(ControlTest, MouseCallsReachTheHooksInLocalCoordinates) {
    LogControl p("P", log_);
    LogControl c("C", log_, &p);
    place(p, {100, 100}, {200, 100});
    place(c, {20, 10}, {50, 30});
    wm_.AddWidget(widget(p));
    // This drops whatever placing and adding the controls has logged.
    take();

    // The local point is the screen point less both positions: 160 - 100 - 20 = 40 and 115 - 100 -
    // 10 = 5. The parent logs nothing, as the calls go to the child under the pointer.
    wm_.MouseMove(160, 115, -1);
    wm_.MouseDown(160, 115, 1, -1);
    EXPECT_EQ(take(), (Log{"C.on_mouse_enter", "C.on_mouse_move(40,5)", "C.on_left_press(40,5)"}));
    struct Case {
        int code;
        // The press code picks the hook: 2 is a double left press, -1 a right press, and 3 reaches
        // none of the logged hooks.
        Log expected;
    } cases[] = {{2, {"C.on_left_double_press(40,5)"}}, {-1, {"C.on_right_press(40,5)"}}, {3, {}}};
    for (const Case& k : cases) {
        // The button is let go before each press, the first time ending the press above, and the
        // log is emptied so that only the new press is compared.
        wm_.MouseUp(160, 115, 1, -1);
        take();
        wm_.MouseDown(160, 115, k.code, -1);
        EXPECT_EQ(take(), k.expected) << k.code;
    }
    wm_.MouseUp(160, 115, 3, -1);
    wm_.RemoveWidget(widget(p));
}

TEST_F(ControlTest, ChangesCanBeVetoedAndDisabledControlsOnlyDraw) {
    LogControl c("C", log_);
    c.set_dimensions({-5, 8});
    // The negative width is raised to 0 on its own; the height is kept.
    EXPECT_EQ(c.dimensions(), (Dimensions2<int>{0, 8}));
    c.set_position({3, 4});
    EXPECT_EQ(take(), Log{"C.on_moved"});
    // Writing the current position into the point turns the move into no move. The position stays
    // at (3, 4) and on_moved is not called.
    c.move_filter = [&](Point2<int>& p) { p = c.position(); };
    c.set_position({9, 9});
    EXPECT_EQ(c.position(), (Point2<int>{3, 4}));
    EXPECT_TRUE(take().empty());

    c.set_dimensions({10, 10});
    c.disable();
    wm_.AddWidget(widget(c));
    wm_.UpdateWidgets();
    Velk::MemoryImage screen;
    screen.Create(800, 600);
    Velk::Graphics g(&screen);
    wm_.DrawWidgetsTo(g);
    // One update and one draw were made, and only the draw arrived: a disabled control is still
    // shown but no longer updated.
    EXPECT_EQ(take(), Log{"C.on_draw"});
    c.set_enabled(true);
    wm_.UpdateWidgets();
    EXPECT_EQ(take(), Log{"C.on_update"});
    wm_.RemoveWidget(widget(c));
}

TEST_F(ControlTest, NamedControlsFollowTheirPropertyNode) {
    use_property_files("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><menu><play "
                       "position=\"30; 40\" dimensions=\"60; 20\"/></menu></root>");
    // The name is a path into the property tree, and the node's values are in place as soon as the
    // constructor returns.
    Control play("root/menu/play");
    EXPECT_EQ(play.position(), (Point2<int>{30, 40}));
    EXPECT_EQ(play.dimensions(), (Dimensions2<int>{60, 20}));
    ASSERT_NE(play.property_holder(), nullptr);

    // A second holder on the same path reaches the same node, so a value set through it moves the
    // control without any call on the control itself.
    tavik::wendle::WendlePropertyHolder node("root/menu/play", false);
    node.properties()->property("position")->set_value("1; 2");
    EXPECT_EQ(play.position(), (Point2<int>{1, 2}));

    Control unnamed;
    // Without a name there is no node to follow, and so no holder.
    EXPECT_EQ(unnamed.property_holder(), nullptr);
}

TEST_F(ControlTest, ChildrenOutliveTheirParentAndWatchersSeeTheEnd) {
    auto p = std::make_unique<LogControl>("P", log_);
    // The child is a local while its parent is on the heap, so the parent can be destroyed first.
    LogControl c("C", log_, p.get());
    LogControl other("Q", log_);
    EXPECT_EQ(c.parent(), p.get());

    // Adding a child that has a parent moves it.
    other.add_control(&c);
    // The move is reported as leaving the old parent before joining the new one. Both the
    // control's parent and the widget tree below have to agree on the result.
    EXPECT_EQ(take(), (Log{"C.on_detached", "C.on_attached"}));
    EXPECT_EQ(c.parent(), &other);
    EXPECT_EQ(widget(c)->GetParent(), other.widget());
    EXPECT_TRUE(widget(*p)->GetChildren().empty());
    p->add_control(&c);
    take();

    // The count is taken before the parent is added, so the last check shows that a destroyed
    // control takes itself out of the manager.
    const std::size_t top_level = wm_.GetChildren().size();
    wm_.AddWidget(widget(*p));
    tavik::VitalityWatcher watcher(*p);
    // The copy is made while the control lives and must learn of its end as well.
    tavik::VitalityWatcher copy = watcher;
    EXPECT_TRUE(watcher.alive());
    p.reset();
    EXPECT_FALSE(watcher.alive());
    EXPECT_FALSE(copy.alive());
    // The orphan must not keep a pointer to the destroyed parent, neither as a control nor as a
    // widget.
    EXPECT_EQ(c.parent(), nullptr);
    EXPECT_EQ(widget(c)->GetParent(), nullptr);
    EXPECT_EQ(take(), Log{"C.on_detached"});
    EXPECT_EQ(wm_.GetChildren().size(), top_level);
}

TEST_F(ControlTest, ActivationReachesTheChildren) {
    Control p;
    Control c(&p, "");
    p.activate();
    EXPECT_TRUE(c.is_activated());
    p.deactivate();
    EXPECT_FALSE(c.is_activated());
    // Installed handlers replace the control's own steps.
    Control plain;
    int asked = 0;
    plain.set_accept_handler([&](const tavik::wendle::events::Event&, Control* who) {
        ++asked;
        // The handler accepts only when it is handed the control it was installed on, so a true
        // result also proves which control was passed.
        return tavik::wendle::AcceptResult(who == &plain);
    });
    tavik::wendle::events::Event e;
    EXPECT_TRUE(plain.filter_event(e));
    EXPECT_FALSE(plain.handle_event(e));
    // The one call came from filter_event. handle_event does not ask the accept handler, and with
    // no handler for handling installed it returns false.
    EXPECT_EQ(asked, 1);
}

} // namespace
