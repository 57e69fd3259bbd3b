// The screen-change effect on the layer's screen system: cover, apply the
// held switch, uncover, with the stack suspended in between and resumed at
// the end; popups never wait.
#include <gtest/gtest.h>

#include <memory>

#include "core/log_fixture.h"
#include "support/test_app.h"
#include "wendle/App.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/screens/ChangeScreenEffect.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using tavik::wendle::BasicScreen;
using tavik::wendle::ChangeScreenEffect;

// The fixture installs a ChangeScreenEffect on the screen system of a LayerApp. The tests queue a
// switch or a push, then step the system by hand with calculate(), reading the effect's state, the
// top screen and the captured log after a step. Nothing moves between those calls, so the number
// of calculate() calls is itself part of what is tested.
class ChangeScreenEffectTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        tavik::wendle::set_screen_dimensions({800, 600});
        effect_ = std::make_shared<ChangeScreenEffect>(&screens_, "data/none.a3d");
        screens_.set_change_effect(effect_);
    }
    void TearDown() override {
        // The screens go first, while the effect is still installed; only then is the effect taken
        // off.
        screens_.clear();
        screens_.set_change_effect(nullptr);
        LogTest::TearDown();
    }

    // Gives the offset of the first match in the log, or npos when the text is absent, so
    // comparing two results compares the order of their messages.
    std::size_t line(const char* text) { return log_text().find(text); }

    // app_ must stay declared before the other two: screens_ is bound from it, and effect_, built
    // with a pointer to the screen system, is released before app_ is destroyed.
    qv_test::LayerApp app_;
    tavik::wendle::ScreenSystem& screens_ = *app_.screen_system();
    std::shared_ptr<ChangeScreenEffect> effect_;
};

} // namespace

// With a screen already showing, one switch takes four calculate() calls: covering, covered,
// swapped and uncovering, idle.
TEST_F(ChangeScreenEffectTest, SwitchWaitsForTheCoverAndTheStackEndsResumed) {
    auto first = std::make_shared<BasicScreen>("");
    screens_.switch_to(first);
    screens_.calculate(); // an empty stack has nothing to cover
    ASSERT_EQ(screens_.top(), first);
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kIdle);

    auto second = std::make_shared<BasicScreen>("");
    screens_.switch_to(second);
    // Asked while the switch is still pending, before calculate() takes it up.
    EXPECT_TRUE(effect_->would_start());
    screens_.calculate();
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kCovering);
    EXPECT_TRUE(screens_.is_suspended());
    EXPECT_EQ(screens_.top(), first);

    screens_.calculate(); // advanced while suspended: covered
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kCovered);
    EXPECT_EQ(effect_->progress(), 1.0f);
    EXPECT_EQ(screens_.top(), first);

    screens_.calculate(); // the held switch is applied, uncovering starts
    EXPECT_EQ(screens_.top(), second);
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kUncovering);

    screens_.calculate();
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kIdle);
    EXPECT_FALSE(screens_.is_suspended());
    EXPECT_EQ(effect_->progress(), 0.0f);

    const std::size_t a = line("ChangeScreenEffect::Impl::before_change_effect_start()");
    const std::size_t b = line("ChangeScreenEffect::Impl::before_change_effect_complete()");
    const std::size_t c = line("ChangeScreenEffect::Impl::after_change_effect_start()");
    // Without the parentheses the search matches whatever follows the name.
    const std::size_t d = line("ChangeScreenEffect::Impl::after_change_effect_completed");
    // npos is the largest size_t, so a missing a, b or c already fails a "<"; only d needs its own
    // check.
    EXPECT_TRUE(a < b && b < c && c < d && d != std::string::npos) << log_text();
}

TEST_F(ChangeScreenEffectTest, PopupsAndDisabledEffectsDoNotWait) {
    auto first = std::make_shared<BasicScreen>("");
    screens_.switch_to(first);
    screens_.calculate();
    auto popup = std::make_shared<BasicScreen>("");
    screens_.push(popup);
    EXPECT_FALSE(effect_->would_start());
    screens_.calculate();
    EXPECT_EQ(screens_.top(), popup);
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kIdle);

    effect_->set_enabled(false);
    auto second = std::make_shared<BasicScreen>("");
    screens_.switch_to(second);
    screens_.calculate();
    EXPECT_EQ(screens_.top(), second);
    // Searches the whole log, so it covers the first switch, the popup and the disabled switch
    // together.
    EXPECT_EQ(log_text().find("before_change_effect_start"), std::string::npos);
}

TEST_F(ChangeScreenEffectTest, WithoutPlayBeforeTheCoverIsImmediateAndComesBack) {
    auto first = std::make_shared<BasicScreen>("");
    screens_.switch_to(first);
    screens_.calculate();
    // This lasts for one switch: the end of the test expects kCovering again without another call
    // here.
    effect_->set_play_before(false, true);
    bool covered = false;
    // The callback refers to a local, so it is valid only while the test body runs.
    effect_->set_on_covered([&] { covered = true; });
    auto second = std::make_shared<BasicScreen>("");
    screens_.switch_to(second);
    screens_.calculate(); // covered at once, so the switch goes in the same calculate
    EXPECT_TRUE(covered);
    EXPECT_EQ(screens_.top(), second);
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kUncovering);
    // The second calculate() ends the change, against four when the cover is played.
    screens_.calculate();
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kIdle);
    // play before is back: the next switch covers through the animation.
    screens_.switch_to(std::make_shared<BasicScreen>(""));
    screens_.calculate();
    EXPECT_EQ(effect_->state(), ChangeScreenEffect::kCovering);
}
