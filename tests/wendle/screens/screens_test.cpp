// Basic screens on the layer's screen system: frames drawn into an 800 x 600
// memory image after each calculate, push and pop effects, the loading
// screen, and input dispatched to the screen controls.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <string>

#include "support/skin_files.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/Control.h"
#include "wendle/screens/InactiveScreenDrawer.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/ScreenEffect.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/utils.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Point2;
using tavik::wendle::BasicScreen;
using tavik::wendle::Control;

using tavik::test::solid_image;

// Counts what the screen control hands on, and can play effects.
class TestScreen : public BasicScreen {
public:
    explicit TestScreen(const std::string& path) : BasicScreen(path) {}

    int escapes = 0, enters = 0, clicks = 0, push_finished = 0, draws = 0;
    // Plain pointers that the tests aim at effects of their own; this class does not delete them.
    // Null, the default, means the screen has no effect.
    tavik::wendle::ScreenEffect* push_effect = nullptr;
    tavik::wendle::ScreenEffect* pop_effect = nullptr;

    void on_escape() override { ++escapes; }
    void on_enter() override { ++enters; }
    void on_background_click() override { ++clicks; }
    tavik::wendle::ScreenEffect* get_push_effect() override { return push_effect; }
    tavik::wendle::ScreenEffect* get_pop_effect() override { return pop_effect; }
    void on_push_effect_finished() override { ++push_finished; }
    // Counts and paints nothing, so the colours the tests read do not come from this method.
    void draw(Velk::Graphics&) override { ++draws; }
};

// Runs for a number of polls.
class CountedEffect : public tavik::wendle::ScreenEffect {
public:
    CountedEffect(BasicScreen* screen, int polls) : ScreenEffect(screen), left_(polls) {}
    // The count is tested before it is lowered: with 2 polls it answers true, true, false. With 0
    // it is over at the first poll, and it stays over as the count goes below zero.
    bool is_running() override { return left_-- > 0; }

private:
    int left_;
};

// Takes every event and reports it handled when `claims` is set; remembers
// whether an earlier control had handled it.
class Probe : public Control {
public:
    // `claims` decides what process_event reports. A probe that does not claim can sit below
    // another control and watch what reaches it without changing the outcome.
    explicit Probe(Control* parent, bool claims) : Control(parent, ""), claims_(claims) {}
    tavik::wendle::AcceptResult accept_event(const tavik::wendle::events::Event&) override {
        return true;
    }
    tavik::wendle::ProcessResult process_event(const tavik::wendle::events::Event& e) override {
        ++offered;
        // Overwritten at each event, so it describes the latest one, while `offered` adds up.
        saw_handled = e.handled() != nullptr;
        return claims_;
    }
    int offered = 0;
    bool saw_handled = false;

private:
    bool claims_;
};

class ScreensTest : public WendleTest {
protected:
    ScreensTest() : wm_(*app_.GetWidgetManager()), screens_(*app_.screen_system()) {
        // The mapping is one to one, so widget coordinates and frame pixels are the same numbers.
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        tavik::wendle::set_screen_dimensions({800, 600});
        tavik::wendle::set_screen_size(800, 600);
        frame_.Create(800, 600);
        frame_.SetAlphaFlags(false, false); // an opaque screen, as the window's
    }
    // Gives the tests two skins: root/a with a white background as large as the screen, and root/p
    // with a 200 x 100 one in 0xFF0000FF. The data folder is set to the skin folder so that the
    // relative path "white.png" is found there.
    void SetUp() override {
        WendleTest::SetUp();
        files_ = std::make_unique<tavik::test::SkinFiles>(path("skin"));
        tavik::wendle::set_data_folder(files_->folder());
        tavik::test::SkinFiles::write_png(files_->folder() + "/white.png",
                                          *solid_image(800, 600, 0xFFFFFFFFu));
        files_->add_attribute("root/a/background-image", "path", "white.png");
        files_->add_resource_image("root/p/background", solid_image(200, 100, 0xFF0000FFu));
    }
    // The screens go before the skin files they were built from. The data folder is a global
    // setting, so it is put back for the tests that follow.
    void TearDown() override {
        screens_.clear();
        files_.reset();
        tavik::wendle::set_data_folder("data/");
        WendleTest::TearDown();
    }

    // One step: update the widgets (the application's update widget runs
    // calculate first), draw a frame over opaque black.
    void step() {
        // The update comes before the drawing, so a pixel read after a step already reflects the
        // commands queued before it.
        wm_.UpdateWidgets();
        std::fill(frame_.GetBits(), frame_.GetBits() + 800 * 600, 0xFF000000u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        wm_.DrawWidgetsTo(g);
    }
    uint32_t at(int x, int y) { return frame_.GetBits()[y * 800 + x]; }
    // Returns the event after it has gone through the screens, so that a test can ask who handled
    // it.
    template <class E, class... A> std::unique_ptr<E> dispatch(A... args) {
        auto event = std::make_unique<E>(&input_, args...);
        screens_.dispatch(*event);
        return event;
    }
    // The screen is already on the stack, with one frame drawn, when this returns.
    std::shared_ptr<TestScreen> full_screen() {
        auto a = std::make_shared<TestScreen>("root/a");
        screens_.switch_to(a);
        step();
        return a;
    }
    // Only queues the popup: the caller has to step before it is on the stack. The size is set by
    // hand to that of its background.
    std::shared_ptr<TestScreen> popup() {
        auto p = std::make_shared<TestScreen>("root/p");
        p->control()->set_dimensions({200, 100});
        screens_.push(p);
        return p;
    }

    qv_test::LayerApp app_;
    Velk::WidgetManager& wm_;
    tavik::wendle::ScreenSystem& screens_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    Velk::MemoryImage frame_;
    tavik::wendle::Input input_;
};

TEST_F(ScreensTest, AFullScreenTakesItsBackgroundsSize) {
    auto a = full_screen();
    EXPECT_EQ(a->control()->dimensions(), (tavik::math::Dimensions2<int>{800, 600}));
    EXPECT_TRUE(a->control()->is_activated());
    step();
    // Checking every seventh pixel both ways covers the frame with 86 x 115 samples, and the
    // assert stops at the first wrong one instead of reporting thousands.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7)
            ASSERT_EQ(at(x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST_F(ScreensTest, ControlsRenderIntoImagesOfTheirSize) {
    auto a = full_screen();
    const auto shown = tavik::wendle::render_control(*a->control());
    ASSERT_EQ(shown->GetWidth(), 800);
    ASSERT_EQ(shown->GetHeight(), 600);
    const uint32_t centre = shown->GetBits()[300 * 800 + 400];
    EXPECT_EQ(centre, 0xFFFFFFFFu) << std::hex << centre; // the white background

    // A control outside the manager is lent it for the drawing only.
    Control loose;
    // This control has no parent and no skin, so the image's size can come only from the
    // dimensions set here.
    loose.set_dimensions({20, 10});
    const auto drawn = tavik::wendle::render_control(loose);
    EXPECT_EQ(drawn->GetWidth(), 20);
    EXPECT_EQ(drawn->GetHeight(), 10);
    EXPECT_EQ(loose.widget()->GetManager(), nullptr);
}

TEST_F(ScreensTest, APopupIsCentredOverAHalfBlackVeil) {
    auto a = full_screen();
    auto p = popup();
    step();
    // Centred means (800 - 200) / 2 = 300 across and (600 - 100) / 2 = 250 down.
    EXPECT_EQ(p->control()->position(), (Point2<int>{300, 250}));
    step(); // the fader was set while the first frame was drawn
    // Pixel (10, 10) lies outside the popup, where half black over white leaves 0x7F of 0xFF.
    // Pixel (400, 300) lies inside it and keeps the popup's full colour, so the veil is below the
    // popup.
    EXPECT_EQ(at(10, 10), 0xFF7F7F7Fu);
    EXPECT_EQ(at(400, 300), 0xFF0000FFu);
    // The veil goes together with the popup: one step later the screen below is plain white again.
    screens_.pop();
    step();
    EXPECT_EQ(at(10, 10), 0xFFFFFFFFu);
    EXPECT_FALSE(p->is_stacked());
}

TEST_F(ScreensTest, AScreenWithAGroupGoesThroughTheLoadingScreen) {
    auto s = std::make_shared<TestScreen>("root/s");
    s->set_resource_group("root/s");
    screens_.switch_to(s);
    // After a single calculate the requested screen is alone on the stack and activated, with no
    // loading screen left beneath or above it.
    screens_.calculate();
    ASSERT_EQ(screens_.screens().size(), 1u);
    EXPECT_EQ(screens_.top(), s);
    EXPECT_TRUE(s->control()->is_activated());
}

TEST_F(ScreensTest, ACoveredScreenFadesInGreyAndLetsGoOnTop) {
    std::ofstream(files_->folder() + "/common_skin.xml")
        << "<root><a><InactiveScreenDrawer><BlackAndWhite enabled=\"true\" alpha_inc_time=\"0.5\"/>"
           "</InactiveScreenDrawer></a></root>";
    files_->add_attribute("root/b", "x", "1"); // the skins again, with the common file
    // Steps of 100 ms give the fade 0.1 s at a time.
    app_.mStep = 100;
    auto a = full_screen();
    auto p = popup();
    // Looks the drawer up among the manager's children at each call instead of keeping a pointer,
    // so it also works before the drawer exists, when it returns null.
    const auto drawer = [&]() -> tavik::wendle::InactiveScreenDrawer_BlackAndWhite* {
        for (Velk::Widget* w : wm_.GetChildren())
            if (auto* d = dynamic_cast<tavik::wendle::InactiveScreenDrawer_BlackAndWhite*>(
                    Control::from_widget(w)))
                return d;
        return nullptr;
    };
    // Waits at most three steps for the grey copy, and stops as soon as it is there, so that the
    // fade is checked from its first value.
    for (int i = 0; i < 3 && !(drawer() && drawer()->has_grey_image()); ++i)
        step();
    ASSERT_NE(drawer(), nullptr);
    EXPECT_EQ(drawer()->screen(), a.get());
    ASSERT_TRUE(drawer()->has_grey_image());
    // 0.1 s steps over a fade of 0.5 s: 51 per step, 255 after five.
    for (int n = 1; n <= 6; ++n) {
        // 255 x 0.1 / 0.5 = 51. The step that produced the copy has already counted once, which is
        // why the check comes before the step: 51 at n = 1, 255 at n = 5, and still 255 at n = 6.
        EXPECT_NEAR(drawer()->alpha(), std::min(51.0f * float(n), 255.0f), 0.01f) << n;
        step();
    }
    screens_.pop(p.get());
    step();
    step();
    EXPECT_FALSE(drawer()->has_grey_image()) << "on top again: the copy is released";

    // A fade time of 0 or below, or not finite, shows the copy at once.
    for (float fade : {0.0f, -1.0f, NAN, INFINITY}) {
        // These times give no usable increment: 0 would divide by zero, -1 would count downwards,
        // and infinity would add nothing, so the copy would never appear.
        tavik::wendle::InactiveScreenDrawer_BlackAndWhite d(a.get(), fade);
        // A popup has to cover the screen before the update, because the drawer keeps no copy for
        // a screen that is on top.
        auto cover = popup();
        step();
        d.on_update(0.1f);
        EXPECT_EQ(d.alpha(), 255.0f) << fade;
        screens_.pop(cover.get());
        step();
    }
}

TEST_F(ScreensTest, APushEffectHidesTheRootAndClaimsInput) {
    auto a = full_screen();
    auto p = std::make_shared<TestScreen>("root/p");
    // Two polls keep the effect running through the two steps of the loop, and the third step
    // finds it finished.
    CountedEffect effect(p.get(), 2);
    p->push_effect = &effect;
    screens_.push(p);
    for (int i = 0; i < 2; ++i) {
        step();
        EXPECT_TRUE(p->is_effect_control_shown()) << i;
        EXPECT_FALSE(p->control()->is_visible()) << i;
        // During the effect a press is handled, but by a control other than the screen's root.
        // Neither screen counts a click, so input cannot fall through to the one below.
        const auto press = dispatch<tavik::wendle::SelectPressEvent>(false, -1);
        EXPECT_NE(press->handled(), nullptr);
        EXPECT_NE(press->handled(), p->control());
        EXPECT_EQ(p->clicks + a->clicks, 0);
        EXPECT_EQ(p->push_finished, 0);
    }
    // The end of the effect reports once, removes the effect control and makes the root visible
    // again, within the same step.
    step();
    EXPECT_EQ(p->push_finished, 1);
    EXPECT_FALSE(p->is_effect_control_shown());
    EXPECT_TRUE(p->control()->is_visible());

    // A bare push effect ends at the first calculate after its start.
    screens_.pop();
    step();
    tavik::wendle::PushScreenEffect bare(p.get());
    p->push_effect = &bare;
    screens_.push(p);
    // One step covers the push, the start of the effect and its end, so push_finished is already
    // 2.
    step();
    EXPECT_EQ(p->push_finished, 2);
    EXPECT_TRUE(p->control()->is_visible());
}

TEST_F(ScreensTest, KeysAndClicksReachTheTopScreen) {
    auto a = full_screen();
    dispatch<tavik::wendle::KeyPressEvent>(27);
    dispatch<tavik::wendle::KeyPressEvent>(13);
    dispatch<tavik::wendle::SelectPressEvent>(false, -1);
    EXPECT_EQ(a->escapes, 1);
    EXPECT_EQ(a->enters, 1);
    EXPECT_EQ(a->clicks, 1);

    // A child that handles the key keeps it from the screen.
    Probe child(a->control(), true);
    const auto key = dispatch<tavik::wendle::KeyPressEvent>(27);
    EXPECT_EQ(key->handled(), &child);
    EXPECT_EQ(a->escapes, 1);
    // Left in place, the child would go on claiming events that the next part means for the
    // screens.
    child.remove_from_parent();

    // Over a popup, the screen below gets nothing and its controls see the
    // popup's claim.
    Probe below(a->control(), false);
    auto p = popup();
    // It opened right behind the clicks above: half a second shows it
    // before the next click is its own.
    app_.mStep = 100;
    // Six steps of 100 ms make 600 ms, just past the half second.
    for (int i = 0; i < 6; ++i)
        step();
    dispatch<tavik::wendle::SelectPressEvent>(false, -1);
    EXPECT_EQ(p->clicks, 1);
    EXPECT_EQ(a->clicks, 1);
    // The screen's own click count does not move, yet its child control is still offered the
    // press, after the popup has claimed it.
    EXPECT_EQ(below.offered, 1);
    EXPECT_TRUE(below.saw_handled);

    // While a command waits, events reach nobody.
    screens_.pop();
    const auto dropped = dispatch<tavik::wendle::SelectPressEvent>(false, -1);
    EXPECT_EQ(dropped->handled(), nullptr);
    EXPECT_EQ(below.offered, 1);
    EXPECT_EQ(p->clicks, 1);
}

TEST_F(ScreensTest, APopEffectClosesOnlyItsOwnScreen) {
    auto a = full_screen();
    auto q = popup();
    step();
    // With 0 polls the effect is over the first time it is asked, by which time another popup
    // already lies on top.
    CountedEffect closing(q.get(), 0);
    q->pop_effect = &closing;
    q->start_pop_effect(false);
    auto r = popup(); // a message arrives meanwhile
    step();
    // Popping whatever is on top at the end of the effect would remove r, the wrong screen. So q
    // stays stacked, and once r is popped it leaves within the same step, without another request.
    ASSERT_EQ(screens_.top(), r);
    EXPECT_TRUE(q->is_stacked());
    screens_.pop();
    step();
    EXPECT_FALSE(q->is_stacked());
    EXPECT_EQ(screens_.top(), a);
    EXPECT_EQ(screens_.screens().size(), 1u);

    // Without an effect, closing is asked for or not.
    auto s = popup();
    step();
    s->start_pop_effect(false);
    step();
    EXPECT_EQ(screens_.top(), s);
    s->start_pop_effect(true);
    step();
    EXPECT_EQ(screens_.top(), a);
}

} // namespace

TEST_F(ScreensTest, AFullScreenWithAnOpaqueBackgroundHidesTheScreensBelowIt) {
    // Differs from the opaque white image in one pixel, the very last, whose alpha is 0xFE instead
    // of 0xFF. A check that looks at a sample of the pixels, or skips the end, would take it for
    // opaque.
    auto translucent = solid_image(800, 600, 0xFFFFFFFFu);
    translucent->GetBits()[599 * 800 + 799] = 0xFEFFFFFFu;
    translucent->BitsChanged();
    tavik::test::SkinFiles::write_png(files_->folder() + "/translucent.png", *translucent);
    files_->add_attribute("root/t/background-image", "path", "translucent.png");
    struct Case {
        const char* what;
        std::string path;
        bool belowDrawn;
    };
    const Case cases[] = {
        {"an opaque background of the screen's size", "root/a", false},
        {"one pixel not quite opaque", "root/t", true},
        {"a background smaller than the screen", "root/p", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto below = full_screen();
        auto top = std::make_shared<TestScreen>(c.path);
        // Pushed instead of switched to, so the screen below stays shown and a missing draw can
        // only come from the background check.
        screens_.push(top);
        step();
        // The count restarts after the first frame, so exactly one settled frame is judged: 0
        // draws when hidden, 1 when not. The top screen's count runs over both frames.
        below->draws = 0;
        step();
        EXPECT_EQ(below->draws, c.belowDrawn ? 1 : 0);
        EXPECT_EQ(top->draws, 2);
        EXPECT_EQ(at(400, 300), c.path == "root/p" ? 0xFF0000FFu : 0xFFFFFFFFu);
        screens_.pop(top.get());
        // Reset again, so the draws counted below happen after the cover has been popped.
        below->draws = 0;
        step();
        step();
        EXPECT_EQ(top->is_stacked(), false);
        EXPECT_GE(below->draws, 1) << "drawn again once on top";
        EXPECT_EQ(at(400, 300), 0xFFFFFFFFu);
        // Each case starts with an empty stack, so the screens of one case cannot cover those of
        // the next.
        screens_.clear();
    }
}
