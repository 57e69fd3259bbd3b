// The basic button on its own: states, clicks, double clicks, hiding and
// disabling, the input mask with the button's own hand cursor, and the
// state sounds from the skin. Events go straight to the button's input
// steps; dispatch_test drives buttons through the screen system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/skin_files.h"
#include "velk/app/VelkAppBase.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/BasicButton.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/log_button.h"
#include "wendle/pointer_input.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::test::LogButton;
using tavik::wendle::BasicButton;
using Log = std::vector<std::string>;

// A 100 x 100 logging button at (0, 0) and the events that reach it.
class ButtonTest : public WendleTest {
protected:
    // The button has no parent and an empty skin name, so its size is set by hand.
    ButtonTest() : b_(std::make_unique<LogButton>(nullptr, "")) { b_->set_dimensions({100, 100}); }

    bool move(int x, int y, BasicButton* b = nullptr) { return pointer_.move(b ? *b : *b_, x, y); }
    bool press(int x, int y, bool is_double = false) { return pointer_.press(*b_, x, y, is_double); }
    bool release(int x, int y) { return pointer_.release(*b_, x, y); }

    // Declared before b_, so the input that events point to outlives the button.
    tavik::test::PointerInput pointer_;
    std::unique_ptr<LogButton> b_;
};

TEST_F(ButtonTest, StatesHaveNamesAndDisabledOverridesSelectedOverridesActive) {
    using State = BasicButton::State;
    // Values outside the enumeration give an empty name.
    const std::vector<std::pair<State, std::string>> names = {
        {State::normal, "normal"},     {State::active, "active"}, {State::selected, "selected"},
        {State::disabled, "disabled"}, {State(4), ""},            {State(-1), ""}};
    for (const auto& [state, name] : names)
        EXPECT_EQ(tavik::wendle::state_name(state), name) << int32_t(state);

    EXPECT_EQ(b_->state(), BasicButton::State::normal);
    move(10, 10);
    EXPECT_EQ(b_->state(), BasicButton::State::active);
    press(10, 10);
    EXPECT_EQ(b_->state(), BasicButton::State::selected);
    b_->disable();
    EXPECT_EQ(b_->state(), BasicButton::State::disabled);
    // The press is a flag of its own: state() reports disabled first, whatever else is set.
    EXPECT_TRUE(b_->is_selected()); // disabling keeps the press
}

TEST_F(ButtonTest, AClickIsAPressAndAReleaseOverTheButton) {
    EXPECT_TRUE(move(10, 10));
    EXPECT_TRUE(move(20, 20)); // still over: handled, no second activation
    EXPECT_TRUE(press(20, 20));
    EXPECT_TRUE(release(20, 20));
    // The click comes before the deselection within one release, and the second move adds no
    // entry.
    EXPECT_EQ(b_->log, (Log{"activated", "handler on", "selected", "click", "deselected"}));
    EXPECT_EQ(b_->sounds, (Log{"activated", "selected", "deselected"}));
    // The deselection hook still sees the selected state, so the flag is cleared only after it has
    // run.
    EXPECT_EQ(b_->states_when_deselected, std::vector<BasicButton::State>{BasicButton::State::selected});
    EXPECT_FALSE(b_->is_selected());
    EXPECT_TRUE(b_->is_touched());

    // A release without a press on the button does nothing.
    b_->log.clear();
    EXPECT_FALSE(release(20, 20));
    EXPECT_TRUE(b_->log.empty());

    // Leaving deactivates; wheel and other events are ignored.
    EXPECT_FALSE(move(200, 200));
    EXPECT_EQ(b_->log, (Log{"deactivated", "handler off"}));
    EXPECT_EQ(b_->sounds.back(), "deactivated");
    EXPECT_FALSE(b_->is_touched());
    tavik::wendle::WheelEvent wheel(&pointer_.input, 120);
    // The wheel passes the filter but isn't handled, while a key is already turned away by the
    // filter.
    EXPECT_TRUE(bool(b_->filter_event(wheel)));
    EXPECT_FALSE(bool(b_->handle_event(wheel)));
    tavik::wendle::KeyPressEvent key(&pointer_.input, 13);
    EXPECT_FALSE(bool(b_->filter_event(key)));
}

TEST_F(ButtonTest, AReleaseAwayFromTheButtonOnlyDeselects) {
    move(10, 10);
    press(10, 10);
    // The release is reported as not handled, though the press still ends. No "deactivated"
    // appears: only a move made the button active, and only a move or disabling takes that back
    // aloud. hooks() leaves out the handler entries that log holds.
    EXPECT_FALSE(release(300, 300));
    EXPECT_EQ(b_->hooks(), (Log{"activated", "selected", "deselected"}));
    EXPECT_FALSE(b_->is_selected());
}

TEST_F(ButtonTest, ADoublePressCallsTheDoubleClickHandlerOrCountsAsAPress) {
    // Without a handler a double click is two clicks.
    press(10, 10);
    release(10, 10);
    // Without a handler the double press selects like any other press, so the release after it
    // clicks again. No move came first, hence no activation in the list.
    press(10, 10, true);
    release(10, 10);
    EXPECT_EQ(b_->hooks(),
              (Log{"selected", "click", "deselected", "selected", "click", "deselected"}));

    b_->log.clear();
    int doubles = 0;
    b_->set_on_double_click([&] { ++doubles; });
    press(10, 10);
    release(10, 10);
    // With a handler the double press runs it at once and doesn't select the button. The release
    // that follows therefore finds nothing to finish, returns false and makes no second click.
    EXPECT_TRUE(press(10, 10, true));
    EXPECT_FALSE(release(10, 10));
    EXPECT_EQ(doubles, 1);
    EXPECT_FALSE(b_->is_selected());
    EXPECT_EQ(b_->hooks(), (Log{"selected", "click", "deselected"}));
}

TEST_F(ButtonTest, SetSelectedClicksOnlyOnAChangeToTrue) {
    // Selecting from code clicks at once, without waiting for a release. The second call changes
    // nothing and so doesn't click; deselect() on an unselected button is just as silent.
    b_->set_selected(true);
    b_->set_selected(true);
    EXPECT_EQ(b_->hooks(), (Log{"selected", "click"}));
    b_->set_selected(false);
    b_->deselect();
    EXPECT_EQ(b_->hooks(), (Log{"selected", "click", "deselected"}));
    b_->set_selected(true);
    b_->deselect();
    EXPECT_EQ(b_->hooks().back(), "deselected");
    EXPECT_FALSE(b_->is_selected());
}

TEST_F(ButtonTest, HidingClearsSilentlyButDisablingDeactivatesAloud) {
    move(10, 10);
    press(10, 10);
    b_->log.clear();
    b_->sounds.clear();
    b_->hide();
    EXPECT_FALSE(b_->is_active());
    EXPECT_FALSE(b_->is_selected());
    EXPECT_FALSE(b_->is_touched());
    EXPECT_TRUE(b_->log.empty());
    EXPECT_TRUE(b_->sounds.empty());

    // Showing the button again restores neither flag, so it has to be moved over and pressed once
    // more before the disabling part.
    b_->set_visible(true);
    move(10, 10);
    press(10, 10);
    b_->log.clear();
    b_->sounds.clear();
    b_->disable();
    // Only the activation is undone, and its hook, handler and sound all run; no deselection
    // follows because the press is kept.
    EXPECT_EQ(b_->log, (Log{"deactivated", "handler off"}));
    EXPECT_EQ(b_->sounds, (Log{"deactivated"}));
    EXPECT_FALSE(b_->is_active());
    EXPECT_TRUE(b_->is_selected());
}

TEST_F(ButtonTest, TheTooltipShowsOnlyWhileTheCursorIsOver) {
    auto tip = std::make_shared<tavik::wendle::Tooltip>("tip");
    b_->set_tooltip(tip);
    EXPECT_EQ(b_->tooltip(), nullptr);
    move(10, 10);
    EXPECT_EQ(b_->tooltip(), tip);
    move(200, 10);
    EXPECT_EQ(b_->tooltip(), nullptr);
}

TEST_F(ButtonTest, TheMaskNarrowsTheHitRegionAndTheButtonShowsItsOwnHand) {
    Velk::VelkAppBase app;
    // The mask is half the button's size on each axis, so (60,10) lies on the button but outside
    // the mask and misses. The cleared pixel keeps a white colour with zero alpha, so alpha
    // decides the hit.
    auto mask = tavik::test::solid_image(50, 50, 0xFF000000u);
    mask->GetBits()[5 * 50 + 5] = 0x00FFFFFFu; // a transparent pixel at (5, 5)
    b_->set_input_mask(mask);

    struct Case {
        int x, y;
        bool over;
    };
    for (const Case& c : {Case{1, 1, true}, Case{5, 5, false}, Case{49, 49, true},
                          Case{60, 10, false}, Case{10, 60, false}, Case{-1, 10, false}})
        EXPECT_EQ(b_->hit_test({c.x, c.y}), c.over) << c.x << ", " << c.y;

    move(1, 1);
    EXPECT_EQ(app.GetCursor(), 1);
    // Crossing a hole in the mask counts as leaving the button: it is deactivated and its cursor
    // is withdrawn.
    move(5, 5); // a transparent pixel: not over
    EXPECT_EQ(app.GetCursor(), 0);
    EXPECT_FALSE(b_->is_active());
    move(2, 2);
    EXPECT_EQ(app.GetCursor(), 1);
    // The button is still active here and app still exists, so only its destructor can put the
    // cursor back.
    b_.reset(); // destroying the button restores the pointer
    EXPECT_EQ(app.GetCursor(), 0);

    // Without a mask the widget's hand serves and the button sets no cursor.
    LogButton plain(nullptr, "");
    plain.set_dimensions({100, 100});
    move(10, 10, &plain);
    EXPECT_EQ(app.GetCursor(), 0);
}

TEST_F(ButtonTest, TheSkinGivesTheStateSoundsAndTheInputMask) {
    // The skin entries are written before the button that looks them up is made.
    tavik::test::SkinFiles files(path("skin"));
    files.add_attribute("root/a/button/sound", "path", "sounds/buttons/simple_button_%state%");
    auto mask = tavik::test::solid_image(20, 20, 0xFF000000u);
    // The first pixel is (0,0), so that corner misses while its neighbour (1,0) hits.
    mask->GetBits()[0] = 0;
    files.add_resource_image("root/a/button/input_mask", mask);

    LogButton b(nullptr, "root/a/button");
    b.set_dimensions({100, 100});
    // The skin's path is taken as relative to the data folder, which is put in front of it.
    EXPECT_EQ(b.sound_pattern(), "data/sounds/buttons/simple_button_%state%");
    EXPECT_FALSE(b.hit_test({0, 0}));
    EXPECT_TRUE(b.hit_test({1, 0}));
    move(3, 3, &b);
    // The placeholder takes the word for the change, "activated", and not the state name "active".
    EXPECT_EQ(b.sounds, Log{"data/sounds/buttons/simple_button_activated"});

    // A button without a sound entry is silent; its player gets the words.
    LogButton silent(nullptr, "root/a/other");
    EXPECT_EQ(silent.sound_pattern(), "");
}

TEST_F(ButtonTest, AClickHandlerMayDestroyItsButton) {
    // The handler frees the button while its handle_event() is still running. After the click the
    // button must touch none of its members, so the usual deselection can't follow.
    b_->set_on_click([this] { b_.reset(); });
    move(10, 10);
    press(10, 10);
    pointer_.input.set_position({10, 10});
    tavik::wendle::SelectReleaseEvent e(&pointer_.input);
    // The plain pointer is good for this one call only; afterwards just the result and the emptied
    // b_ are looked at.
    LogButton* b = b_.get();
    EXPECT_TRUE(bool(b->handle_event(e)));
    EXPECT_EQ(b_, nullptr);
}

} // namespace
