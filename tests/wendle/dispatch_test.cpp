// Input from the widget manager through the screen system's input processor
// to the controls of the shown screens, and tooltips where the pointer rests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "log_button.h"
#include "platform/window/window.h"
#include "support/edit_mode.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/VelkInputProcessor.h"
#include "wendle_fixture.h"

namespace {

using tavik::wendle::Control;
namespace ev = tavik::wendle;

class KeyScreen : public tavik::wendle::BasicScreen {
public:
    using BasicScreen::BasicScreen;
    void on_escape() override {
        ++escapes;
        escape_saw_key_down = screen_system() &&
            static_cast<tavik::wendle::ScreenSystem*>(screen_system())->input().is_key_down(27);
    }
    int escapes = 0;
    bool escape_saw_key_down = true;
};

// Takes every event and logs its kind; claims what it takes when `claims`.
class Logger : public Control {
public:
    Logger(Control* parent, const std::string& name, bool claims = true)
        : Control(parent, name), claims_(claims) {}
    tavik::wendle::AcceptResult accept_event(const ev::events::Event&) override { return true; }
    tavik::wendle::ProcessResult process_event(const ev::events::Event& e) override {
        std::string kind = typeid(e).name();
        if (dynamic_cast<const ev::SelectPressEvent*>(&e))
            kind = static_cast<const ev::SelectPressEvent&>(e).is_double() ? "double" : "press";
        else if (dynamic_cast<const ev::SelectReleaseEvent*>(&e))
            kind = "release";
        else if (dynamic_cast<const ev::PositionEvent*>(&e))
            kind = "move";
        else if (auto* w = dynamic_cast<const ev::WheelEvent*>(&e))
            kind = "wheel " + std::to_string(w->delta());
        else if (auto* k = dynamic_cast<const ev::KeyEvent*>(&e))
            kind = std::string(k->is_pressed() ? "key " : "keyup ") + std::to_string(k->key());
        else if (dynamic_cast<const ev::ContextReleaseEvent*>(&e))
            kind = "context release";
        log.push_back(kind);
        if (auto* c = dynamic_cast<const ev::CursorEvent*>(&e))
            positions.push_back(c->position());
        saw_handled.push_back(e.handled() != nullptr);
        return claims_;
    }
    std::vector<std::string> log;
    std::vector<tavik::math::Point2<int>> positions;
    std::vector<bool> saw_handled;

private:
    bool claims_;
};

class CountingTooltip : public tavik::wendle::Tooltip {
public:
    CountingTooltip() : Tooltip("tip") { set_dimensions({100, 20}); }
    void on_hide() override { ++hides; }
    int hides = 0;
};

class DispatchTest : public WendleTest {
protected:
    DispatchTest() : wm_(*app_.GetWidgetManager()), screens_(*app_.screen_system()) {
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        tavik::wendle::set_screen_dimensions({800, 600});
        tavik::wendle::set_screen_size(800, 600);
    }
    void SetUp() override {
        WendleTest::SetUp();
        files_ = std::make_unique<tavik::test::SkinFiles>(path("skin"));
        tavik::wendle::set_data_folder(files_->folder());
        files_->add_resource_image("root/a/background", tavik::test::solid_image(800, 600, 0xFFFFFFFFu));
        files_->add_resource_image("root/p/background", tavik::test::solid_image(200, 100, 0xFF0000FFu));
        s_ = std::make_shared<KeyScreen>("root/a");
        screens_.switch_to(s_);
        screens_.calculate();
        lower_ = std::make_unique<Logger>(s_->control(), "L");
        upper_ = std::make_unique<Logger>(s_->control(), "U");
        for (Logger* c : {lower_.get(), upper_.get()}) {
            c->set_position({0, 0});
            c->set_dimensions({100, 100});
        }
    }
    void TearDown() override {
        edit_mode_.reset();
        upper_.reset();
        lower_.reset();
        screens_.clear();
        files_.reset();
        tavik::wendle::set_data_folder("data/");
        WendleTest::TearDown();
    }

    qv_test::LayerApp app_;
    Velk::WidgetManager& wm_;
    tavik::wendle::ScreenSystem& screens_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    std::shared_ptr<KeyScreen> s_;
    std::unique_ptr<Logger> lower_, upper_;
    std::unique_ptr<qv_test::EditMode> edit_mode_;
};

using Log = std::vector<std::string>;

TEST_F(DispatchTest, TheUpperControlTakesEachEventFirstAndTheLowerSeesItHandled) {
    ASSERT_EQ(wm_.inputProcessor, screens_.input_processor());
    wm_.MouseMove(50, 50);
    wm_.MouseDown(50, 50, 1);
    wm_.MouseUp(50, 50, 1);
    wm_.MouseDown(50, 50, 2); // the second press of a double click
    wm_.MouseUp(50, 50, 1);
    EXPECT_EQ(upper_->log, (Log{"move", "press", "release", "double", "release"}));
    EXPECT_EQ(lower_->log, upper_->log);
    EXPECT_EQ(upper_->saw_handled, std::vector<bool>(5, false));
    EXPECT_EQ(lower_->saw_handled, std::vector<bool>(5, true));
}

TEST_F(DispatchTest, EventsWhileAScreenChangeIsQueuedReachNobody) {
    screens_.switch_to(std::make_shared<KeyScreen>("root/a"));
    wm_.MouseDown(50, 50, 1);
    wm_.KeyDown(27);
    EXPECT_TRUE(upper_->log.empty());
    EXPECT_EQ(s_->escapes, 0);
}

TEST_F(DispatchTest, EscapeSeesTheKeyUpDuringItsDispatchAndDownAfter) {
    upper_.reset();
    lower_.reset();
    wm_.KeyDown(27);
    EXPECT_EQ(s_->escapes, 1);
    EXPECT_FALSE(s_->escape_saw_key_down);
    EXPECT_TRUE(screens_.input().is_key_down(27));
    wm_.KeyUp(27);
    EXPECT_FALSE(screens_.input().is_key_down(27));
}

TEST_F(DispatchTest, ADisabledPanelKeepsEventsFromItsEnabledChildren) {
    Logger panel(s_->control(), "panel", false);
    Logger child(&panel, "child");
    panel.disable();
    wm_.MouseDown(50, 50, 1);
    EXPECT_TRUE(panel.log.empty());
    EXPECT_TRUE(child.log.empty());
    EXPECT_EQ(upper_->log, (Log{"press"}));
}

TEST_F(DispatchTest, TheInputProcessorTurnsCallbacksIntoEvents) {
    auto& p = *screens_.input_processor();
    p.MouseMove(40, 30);
    p.MouseDown(5, 6, 1); // the press reports where the last move left the cursor
    p.MouseUp(7, 8, -2);  // no event for a right double release
    p.MouseUp(7, 8, -1);
    p.MouseDown(1, 1, 99); // unknown codes make nothing
    p.MouseWheel(-1);
    p.TouchMove(70, 80, 3);
    EXPECT_EQ(upper_->log, (Log{"move", "press", "context release", "wheel -120", "move"}));
    EXPECT_EQ(upper_->positions[1], (tavik::math::Point2<int>{40, 30}));
    EXPECT_EQ(screens_.input().position(), (tavik::math::Point2<int>{70, 80}));

    // Edit mode drops mouse and keys, and leaves the key table alone; touches
    // still dispatch.
    upper_->log.clear();
    edit_mode_ = std::make_unique<qv_test::EditMode>();
    edit_mode_->set(true);
    p.KeyDown(65);
    p.MouseMove(1, 1);
    p.MouseWheel(2);
    p.TouchDown(10, 20, 4);
    EXPECT_FALSE(screens_.input().is_key_down(65));
    EXPECT_EQ(upper_->log, (Log{"press"}));
    EXPECT_EQ(screens_.input().position(), (tavik::math::Point2<int>{10, 20}));
}

class TooltipTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        target_ = std::make_unique<Logger>(s_->control(), "T", false);
        target_->set_position({0, 100});
        target_->set_dimensions({800, 200});
        tip_ = std::make_shared<CountingTooltip>();
        target_->set_tooltip(tip_);
    }
    void TearDown() override {
        screens_.close_tooltip();
        target_.reset();
        DispatchTest::TearDown();
    }
    std::unique_ptr<Logger> target_;
    std::shared_ptr<CountingTooltip> tip_;
};

TEST_F(TooltipTest, AHoverPlacesTheTooltipAboveThePointInsideTheScreen) {
    wm_.MouseHover(30, 200);
    ASSERT_EQ(wm_.popupWidget, static_cast<Velk::Widget*>(tip_->widget()));
    EXPECT_EQ(tip_->position(), (tavik::math::Point2<int>{0, 182}));
    wm_.MouseHover(50, 195); // inside the shown tooltip: it stays
    EXPECT_EQ(tip_->position(), (tavik::math::Point2<int>{0, 182}));
    wm_.MouseHover(790, 200);
    EXPECT_EQ(tip_->position(), (tavik::math::Point2<int>{700, 182}));
    EXPECT_EQ(tip_->hides, 0);
    screens_.close_tooltip();
    EXPECT_EQ(tip_->hides, 1);
    EXPECT_EQ(wm_.popupWidget, nullptr);
    wm_.MouseHover(400, 50); // over no control with a tooltip
    EXPECT_EQ(wm_.popupWidget, nullptr);
}

TEST_F(TooltipTest, AMoveOffTheTooltipTakesItDownOnce) {
    wm_.MouseHover(30, 200);
    wm_.MouseMove(50, 190); // inside the tooltip (0..99, 182..201)
    EXPECT_EQ(tip_->hides, 0);
    wm_.MouseMove(300, 250);
    EXPECT_EQ(tip_->hides, 1);
    EXPECT_EQ(wm_.popupWidget, nullptr);
    EXPECT_EQ(screens_.tooltip(), nullptr);
    wm_.MouseMove(310, 250);
    EXPECT_EQ(tip_->hides, 1);
}

TEST_F(TooltipTest, ANonClientMoveAppliesTheLeaveTest) {
    wm_.MouseHover(30, 200);
    screens_.window_message(160, 0, MAKELPARAM(300, 400));
    EXPECT_EQ(tip_->hides, 1);
    EXPECT_EQ(wm_.popupWidget, nullptr);
}

// A screen put over the one whose control shows a tooltip (a game menu over
// the town) takes the tooltip down: it would stay drawn above the new screen.
TEST_F(TooltipTest, AScreenPushedOrSwitchedToTakesTheShownTooltipDown) {
    for (const bool push : {true, false}) {
        SCOPED_TRACE(push ? "push" : "switch");
        wm_.MouseHover(30, 200);
        ASSERT_EQ(wm_.popupWidget, static_cast<Velk::Widget*>(tip_->widget()));
        const int hides = tip_->hides;
        auto p = std::make_shared<KeyScreen>("root/p");
        if (push)
            screens_.push(p);
        else
            screens_.switch_to(p);
        screens_.calculate();
        EXPECT_EQ(tip_->hides, hides + 1);
        EXPECT_EQ(wm_.popupWidget, nullptr);
        EXPECT_EQ(screens_.tooltip(), nullptr);
        if (push) {
            screens_.pop();
        } else {
            screens_.switch_to(s_);
        }
        screens_.calculate();
    }
}

TEST_F(TooltipTest, OnlyTheTopScreenShowsTooltips) {
    auto p = std::make_shared<KeyScreen>("root/p");
    screens_.push(p);
    screens_.calculate();
    wm_.MouseHover(30, 200); // over T, outside the centred popup
    EXPECT_EQ(wm_.popupWidget, nullptr);
    EXPECT_EQ(tip_->hides, 0);
    screens_.pop();
    screens_.calculate();
    edit_mode_ = std::make_unique<qv_test::EditMode>();
    edit_mode_->set(true);
    wm_.MouseHover(30, 200);
    EXPECT_EQ(wm_.popupWidget, nullptr);
}

} // namespace

namespace {

using tavik::test::LogButton;

// Buttons in place of the loggers: U above L, both at (0, 0), 100 x 100.
class ButtonDispatchTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        upper_.reset();
        lower_.reset();
        l_ = std::make_unique<LogButton>(s_->control(), "L");
        u_ = std::make_unique<LogButton>(s_->control(), "U");
        for (LogButton* b : {l_.get(), u_.get()})
            b->set_dimensions({100, 100});
    }
    void TearDown() override {
        screens_.close_tooltip();
        u_.reset();
        l_.reset();
        DispatchTest::TearDown();
    }
    std::unique_ptr<LogButton> l_, u_;
};

TEST_F(ButtonDispatchTest, TheUpperButtonClicksAndTheLowerSeesEveryEventHandled) {
    wm_.MouseMove(50, 50, -1);
    wm_.MouseDown(50, 50, 1, -1);
    wm_.MouseUp(50, 50, 1, -1);
    EXPECT_EQ(u_->hooks(), (Log{"activated", "selected", "click", "deselected"}));
    EXPECT_EQ(u_->sounds, (Log{"activated", "selected", "deselected"}));
    EXPECT_TRUE(l_->log.empty());
    EXPECT_TRUE(l_->sounds.empty());
    EXPECT_EQ(l_->saw_handled, std::vector<bool>(3, true));
}

TEST_F(ButtonDispatchTest, MovingOffWhilePressedDeselectsWithoutAClick) {
    wm_.MouseMove(50, 50, -1);
    u_->log.clear();
    wm_.MouseDown(50, 50, 1, -1);
    wm_.MouseMove(300, 300, -1);
    wm_.MouseUp(300, 300, 1, -1);
    EXPECT_EQ(u_->hooks(), (Log{"selected", "deactivated", "deselected"}));
    EXPECT_EQ(u_->state(), tavik::wendle::BasicButton::State::normal);
}

TEST_F(ButtonDispatchTest, APopupAboveKeepsTheButtonNormal) {
    screens_.push(std::make_shared<KeyScreen>("root/p"));
    screens_.calculate();
    wm_.MouseMove(50, 50, -1);
    wm_.MouseDown(50, 50, 1, -1);
    EXPECT_EQ(u_->state(), tavik::wendle::BasicButton::State::normal);
    EXPECT_TRUE(u_->log.empty());
    screens_.pop();
    screens_.calculate();
}

// A box that opens takes no input that began before the player could see
// it: the release of a press made before it, and a second click queued
// behind the one before it, are taken by the box's root and reach neither
// its controls nor the screen below. A click once the box has been seen
// for half a second acts.
TEST_F(ButtonDispatchTest, ABoxTakesNoPressThatBeganBeforeItWasShown) {
    // The box lies at (300, 250), 200 x 100; its button and a control that
    // logs every event cover its left half, over the lower screen's button.
    l_->set_position({300, 250});
    auto box = std::make_shared<KeyScreen>("root/p");
    LogButton ok(box->control(), "ok");
    ok.set_dimensions({100, 100});
    Logger any(box->control(), "any", false);
    any.set_dimensions({100, 100});
    wm_.MouseMove(350, 300, -1);
    wm_.MouseDown(350, 300, 1, -1);
    screens_.push(box);
    screens_.calculate();
    ASSERT_EQ(screens_.top(), box);
    wm_.MouseUp(350, 300, 1, -1);
    EXPECT_TRUE(any.log.empty());
    EXPECT_FALSE(ok.is_selected());
    // The lower button had the press: the box took the pointer from it
    // (it no longer shows lit), and the release deselects it, no click.
    EXPECT_EQ(l_->hooks(), (Log{"activated", "selected", "deactivated", "deselected"}));
    EXPECT_EQ(l_->state(), tavik::wendle::BasicButton::State::normal);

    // A second click queued before the box had been on screen for a frame.
    wm_.MouseDown(350, 300, 1, -1);
    wm_.MouseUp(350, 300, 1, -1);
    EXPECT_TRUE(any.log.empty());
    EXPECT_TRUE(ok.hooks().empty());
    EXPECT_EQ(l_->hooks(), (Log{"activated", "selected", "deactivated", "deselected"}));

    // Once it has been on screen for half a second, a click is the player's.
    for (int i = 0; i < 50; ++i)
        screens_.calculate();
    wm_.MouseDown(350, 300, 1, -1);
    wm_.MouseUp(350, 300, 1, -1);
    EXPECT_EQ(any.log, (Log{"press", "release"}));
    EXPECT_EQ(ok.hooks(), (Log{"selected", "click", "deselected"}));
    EXPECT_EQ(l_->hooks(), (Log{"activated", "selected", "deactivated", "deselected"}));
    screens_.pop();
    screens_.calculate();
}

// A box that opens within a second after a click takes no click in its
// first half second: the player cannot have seen it, and the click was
// aimed at what stood there before. The press and its release stop at the
// box's root (its buttons and the screen below see neither), or go to the
// screen below where the box lets them through. A box that opens with no
// click in the second before, and a full screen, take a click at once.
class UnseenBox : public KeyScreen {
public:
    using KeyScreen::KeyScreen;
    bool lets_unseen_presses_through() const override { return through; }
    bool through = false;
};

TEST_F(ButtonDispatchTest, ABoxOpenedRightAfterAClickTakesNoClickBeforeItWasSeen) {
    app_.set_update_step(9); // 10 ms a calculate
    l_->set_position({300, 250});
    struct Case {
        const char* what;
        int before_ms; // from the last click to the box's opening
        bool popup;
        bool through;
        int clicks_at_ms[3]; // after the opening, -1 for none
        Log box_hooks;       // the box's button
        Log below_hooks;     // the lower screen's button under it
    };
    const Case cases[] = {
        {"right behind a click", 10, true, false, {10, 490, -1}, {}, {}},
        {"right behind a click, later", 10, true, false, {10, 500, -1},
         {"selected", "click", "deselected"}, {}},
        {"a second after a click", 1000, true, false, {10, -1, -1}, {}, {}},
        {"a tip that lets them through", 10, true, true, {10, -1, -1}, {},
         {"selected", "click", "deselected"}},
        {"longer than a second after it", 1010, true, false, {10, -1, -1},
         {"selected", "click", "deselected"}, {}},
        {"a full screen", 10, false, false, {10, -1, -1}, {"selected", "click", "deselected"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The opening click, on the upper button at (0, 0).
        wm_.MouseMove(50, 50, -1);
        wm_.MouseDown(50, 50, 1, -1);
        wm_.MouseUp(50, 50, 1, -1);
        for (int t = 10; t < c.before_ms; t += 10)
            screens_.calculate();
        auto box = std::make_shared<UnseenBox>("root/p");
        box->through = c.through;
        LogButton ok(box->control(), "ok");
        ok.set_dimensions({100, 100});
        if (c.popup)
            screens_.push(box);
        else
            screens_.switch_to(box);
        screens_.calculate(); // shown
        l_->log.clear();
        const tavik::math::Point2<int> p{ok.absolute_position().x + 50,
                                         ok.absolute_position().y + 50};
        int at = 0;
        for (int click : c.clicks_at_ms) {
            if (click < 0)
                break;
            for (; at < click; at += 10)
                screens_.calculate();
            wm_.MouseMove(p.x, p.y, -1);
            wm_.MouseDown(p.x, p.y, 1, -1);
            wm_.MouseUp(p.x, p.y, 1, -1);
        }
        // What each button did with the presses, the pointer's lighting left out.
        const auto pressed = [](const LogButton& b) {
            Log out;
            for (const std::string& h : b.hooks())
                if (h != "activated" && h != "deactivated")
                    out.push_back(h);
            return out;
        };
        EXPECT_EQ(pressed(ok), c.box_hooks);
        EXPECT_EQ(pressed(*l_), c.below_hooks);
        ok.remove_from_parent();
        if (!c.popup)
            break; // the last case: the lower screen is gone
        screens_.pop();
        screens_.calculate();
    }
}

TEST_F(ButtonDispatchTest, ADoubleClickCallsItsHandlerOnceAndLeavesTheButtonUnselected) {
    int doubles = 0;
    u_->set_on_double_click([&] { ++doubles; });
    wm_.MouseMove(50, 50);
    u_->log.clear();
    wm_.MouseDown(50, 50, 1);
    wm_.MouseUp(50, 50, 1);
    wm_.MouseDown(50, 50, 2);
    wm_.MouseUp(50, 50, 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_FALSE(u_->is_selected());
    EXPECT_EQ(u_->hooks(), (Log{"selected", "click", "deselected"}));
}

TEST_F(ButtonDispatchTest, AButtonsTooltipShowsOnlyWhileThePointerIsOverIt) {
    auto tip = std::make_shared<CountingTooltip>();
    u_->set_tooltip(tip);
    wm_.MouseHover(50, 50); // not entered yet: the button is not active
    EXPECT_EQ(wm_.popupWidget, nullptr);
    wm_.MouseMove(50, 50);
    wm_.MouseHover(50, 50);
    EXPECT_EQ(wm_.popupWidget, static_cast<Velk::Widget*>(tip->widget()));
    wm_.MouseMove(300, 300);
    EXPECT_EQ(wm_.popupWidget, nullptr);
    EXPECT_FALSE(u_->is_active());
    wm_.MouseHover(50, 150);
    EXPECT_EQ(wm_.popupWidget, nullptr);
}

TEST_F(ButtonDispatchTest, TheHandShowsOverThePlainButtonAndOverTheMasksOpaquePixels) {
    wm_.MouseMove(50, 50);
    EXPECT_EQ(app_.GetCursor(), 1); // the widget's hand
    wm_.MouseMove(300, 300);
    EXPECT_EQ(app_.GetCursor(), 0);

    auto mask = tavik::test::solid_image(100, 100, 0xFF000000u);
    mask->GetBits()[50 * 100 + 50] = 0;
    u_->set_input_mask(mask);
    wm_.MouseMove(50, 50); // inside the widget, on a transparent pixel
    EXPECT_EQ(app_.GetCursor(), 0);
    EXPECT_FALSE(u_->is_active());
    wm_.MouseMove(40, 40);
    EXPECT_EQ(app_.GetCursor(), 1); // the button's own hand
    EXPECT_TRUE(u_->is_active());
}

} // namespace
