// The game's screen base: lazy backgrounds, the texture purge on activation,
// input stopping under a tutorial, the dialogs' push fader and the tutorial
// balloon's placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "game/controls/PlaceBalloon.h"
#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/session/GameSession.h"
#include "game/shell/Factories.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "support/test_window.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::quorvanel::FaderPushScreenEffect;
using tavik::quorvanel::QvBasicScreen;
using tavik::test::solid_image;

// A full screen whose background is a solid picture set at its first draw.
class Backdrop : public QvBasicScreen {
public:
    // The control is as large as the 800 x 600 frame, so with no other screen above it a sample at
    // any pixel reads this picture.
    explicit Backdrop(uint32_t argb) : QvBasicScreen(nullptr, ""), argb_(argb) {
        control()->set_dimensions({800, 600});
    }
    // Counts its calls, not the pictures made: the guard leaves a background that is already set
    // in place, so a repeated call only raises the counter.
    void load_background(Velk::Graphics&) override {
        ++loads;
        if (!screen_control()->background_image())
            screen_control()->set_background(solid_image(800, 600, argb_));
    }
    int loads = 0;

private:
    uint32_t argb_;
};

// A 200 x 100 dialog that fills itself with a colour, faded in on push.
class Dialog : public QvBasicScreen {
public:
    // The fader is declared before argb_, so it is constructed first, with a pointer to a dialog
    // whose colour is not set yet. That pointer must not be used to draw until the constructor has
    // finished.
    Dialog(tavik::wendle::App& app, uint32_t argb)
        : QvBasicScreen(nullptr, ""), fader(this, app, 0.25f), argb_(argb) {
        control()->set_dimensions({200, 100});
    }
    // Fills from (0, 0) in the dialog's own coordinates, so its place in the frame comes from
    // whoever hands over the graphics. The fill covers exactly the control's size, which lets the
    // tests find the dialog's edges by colour.
    void draw(Velk::Graphics& g) override {
        g.SetColor(Velk::Color(argb_));
        g.FillRect(0, 0, 200, 100);
    }
    // Hands out the address of a member, so the effect is owned by the dialog and is valid only
    // while the dialog lives.
    tavik::wendle::ScreenEffect* get_push_effect() override { return &fader; }
    // Counted rather than flagged: the fade test loops until this leaves 0, so it ends on the very
    // calculate that finished the effect.
    void on_push_effect_finished() override { ++faded_in; }

    FaderPushScreenEffect fader;
    int faded_in = 0;

private:
    uint32_t argb_;
};

// Runs the widget manager and the screen system without a real window: step() renders into an 800
// x 600 memory image and at() reads pixels back. Tests call screens_.calculate() instead of step()
// when screen changes must be applied but nothing may be drawn.
class ScreenBase : public ::testing::Test {
protected:
    // wm_ and screens_ are references into app_, which must therefore be declared, and so
    // constructed, before them.
    ScreenBase() : wm_(*app_.GetWidgetManager()), screens_(*app_.screen_system()) {
        app_.mWidth = 800;
        app_.mHeight = 600;
        // Source and destination rectangles are equal, so mouse positions map one to one onto
        // widget coordinates and (700, 500) in a test means that very pixel.
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        tavik::wendle::set_screen_dimensions({800, 600});
        tavik::wendle::set_screen_size(800, 600);
        frame_.Create(800, 600);
        frame_.SetAlphaFlags(false, false);
    }
    // A destructor's body runs before the members are destroyed, so the screens still held by the
    // system are released while app_ is alive. The tests' own shared pointers are gone by now, so
    // these may be the last references.
    ~ScreenBase() override { screens_.clear(); }

    // Runs one whole frame: the update, which also lets pending screen changes take effect, and
    // then the drawing of the widgets. The update comes first so that a screen switched to or
    // pushed just before is already in the picture.
    void step() {
        wm_.UpdateWidgets();
        // The frame is reset to opaque black each time, so a pixel left from an earlier frame
        // can't satisfy a later check. The bits are written directly, which is why BitsChanged()
        // has to follow before the image is drawn to.
        std::fill(frame_.GetBits(), frame_.GetBits() + 800 * 600, 0xFF000000u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        wm_.DrawWidgetsTo(g);
    }
    // Pixels lie row by row, 800 to a row: (400, 300) is word 300 * 800 + 400 = 240400. There is
    // no range check, so x must stay in 0 to 799 and y in 0 to 599.
    uint32_t at(int x, int y) { return frame_.GetBits()[y * 800 + x]; }

    qv_test::LayerApp app_;
    Velk::WidgetManager& wm_;
    tavik::wendle::ScreenSystem& screens_;
    Velk::MemoryImage frame_;
    tavik::wendle::Input input_;
};

// Each channel within one of the expected value.
::testing::AssertionResult near_argb(uint32_t got, uint32_t want, int tolerance = 1) {
    // Channels are compared one by one because the words as a whole would mislead: 0x00FF and
    // 0x0100 differ by 1 as numbers but by 255 and 1 in their channels. The casts to int keep the
    // difference signed, so a smaller value minus a larger one does not wrap.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(ScreenBase, TheBackgroundLoadsAtTheFirstDrawAndShows) {
    auto a = std::make_shared<Backdrop>(0xFF00FF00u);
    screens_.switch_to(a);
    // Applies the switch and activates the screen without drawing, which separates activation from
    // the first draw.
    screens_.calculate();
    EXPECT_EQ(a->loads, 0) << "nothing loads before the first draw";
    EXPECT_FALSE(a->screen_control()->background_image());
    step();
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(at(400, 300), 0xFF00FF00u);
    // step() blackens the frame first, so the green found afterwards was drawn again from the
    // picture already loaded. The corner is sampled this time to show that the picture covers more
    // than the middle.
    step();
    EXPECT_EQ(at(10, 10), 0xFF00FF00u);
}

// The renderer's list of textured images serves as the probe: one image is given a texture, a
// screen change is applied, and the list is either empty or unchanged.
TEST_F(ScreenBase, EveryActivationDropsTheRenderersTextures) {
    qv_test::TestWindow window(800, 600);
    Velk::D3DInterface& renderer = *app_.mD3DInterface;
    ASSERT_TRUE(renderer.InitFromWindow(window.handle(), true));
    auto picture = std::make_unique<Velk::D3DImage>(&app_, &renderer);
    const std::vector<uint32_t> words(64 * 64, 0xFF336699u);
    picture->SetBits(words.data(), 64, 64, true);
    // Gives the picture its texture again after a purge and checks that it is the only one listed,
    // so that an empty list later can only come from the screen change in between.
    auto textured = [&] {
        EXPECT_TRUE(renderer.PrepareImageTexture(picture.get()));
        EXPECT_EQ(renderer.TexturedImages().size(), 1u);
    };

    textured();
    auto a = std::make_shared<Backdrop>(0xFFFFFFFFu);
    screens_.switch_to(a);
    screens_.calculate();
    EXPECT_TRUE(renderer.TexturedImages().empty());
    // The purge has to clear both sides: the renderer's list and the image's own pointer, which
    // would otherwise refer to a texture that is gone.
    EXPECT_EQ(picture->textureData, nullptr);

    // Popping a dialog activates the screen below again.
    auto d = std::make_shared<Dialog>(app_, 0xFFFF0000u);
    screens_.push(d);
    screens_.calculate();
    // Done after the push has been applied, because the dialog is a QvBasicScreen too and its own
    // activation purges. What empties the list below is then the pop alone.
    textured();
    screens_.pop();
    screens_.calculate();
    EXPECT_TRUE(renderer.TexturedImages().empty());

    // The layer's plain screen keeps them.
    textured();
    // A BasicScreen does not derive from QvBasicScreen, so its activation shows that the purge
    // belongs to the game's base and not to the screen system.
    screens_.switch_to(std::make_shared<tavik::wendle::BasicScreen>());
    screens_.calculate();
    EXPECT_EQ(renderer.TexturedImages().size(), 1u);
    // The picture is freed while it still has a texture, with the renderer and the window both
    // alive.
    picture.reset();
}

// Pushes two different screens over the same backdrop and sends each a press that lands on no
// control of theirs. Only with the tutorial on top does the press come back as handled by the
// backdrop's control.
TEST_F(ScreenBase, AClickNobodyTookStopsBelowATutorialOnly) {
    // At 10 ms a step the 30 steps below last 300 ms, longer than the tutorial's fade of 250 ms.
    app_.mStep = 10;
    auto a = std::make_shared<Backdrop>(0xFFFFFFFFu);
    screens_.switch_to(a);
    step();
    // Declared before the cases, since the tutorial screen is built on this session: locals are
    // destroyed in reverse order, so the session outlives the screen.
    tavik::quorvanel::GameSession session(app_, tavik::quorvanel::game_makers());
    const struct {
        const char* name;
        std::shared_ptr<tavik::screens::Screen> top;
        bool stopped;
    } cases[] = {
        {"a tutorial on top", std::make_shared<tavik::quorvanel::TutorialScreen>(session, "x"), true},
        {"another screen on top", std::make_shared<tavik::screens::Screen>(), false},
    };
    for (const auto& c : cases) {
        screens_.push(c.top);
        // The tutorial fades in over 0.25 s before it takes input.
        for (int i = 0; i < 30; ++i)
            step();
        // Away from the tutorial's balloon, which sits at the top left.
        input_.set_position({700, 500});
        // A fresh event for each case, because an event remembers who handled it and the first
        // case's answer would carry over to the second.
        tavik::wendle::SelectPressEvent press(&input_, false, -1);
        screens_.dispatch(press);
        // handled() is compared with the backdrop's control, not just tested for null, so a press
        // taken by some other control does not count as stopped below.
        EXPECT_EQ(press.handled() == a->control(), c.stopped) << c.name;
        screens_.pop();
        // Lets the pop take effect, so the next case is pushed onto the backdrop alone.
        step();
    }
}

// Each update adds the step's share of the duration: 10 ms of 0.25 s is 0.04, and 25 of them make
// 1.
TEST_F(ScreenBase, TheFaderTakesTwentyFiveStepsOfTenMilliseconds) {
    ASSERT_EQ(app_.update_step(), 10);
    Dialog d(app_, 0xFFFF0000u);
    int calls = 0;
    bool running = true;
    // The bound of 100 ends the test with a wrong count instead of an endless loop if the fade
    // never finishes.
    while (running && calls < 100) {
        running = d.fader.update();
        ++calls;
        ASSERT_LE(d.fader.progress(), 1.0f);
    }
    // The update that reaches the end already returns false, and it is counted: 24 calls return
    // true and the 25th false.
    EXPECT_EQ(calls, 25);
    // Compared exactly, not nearly: repeated float additions of 0.04 must not leave the end value
    // a little short of 1 or beyond it.
    EXPECT_EQ(d.fader.progress(), 1.0f);
    // Updating a finished fade is allowed; it reports false again and the progress stays put.
    EXPECT_FALSE(d.fader.update());
    EXPECT_EQ(d.fader.progress(), 1.0f);

    // An update step of 0 ms still advances the fade, by 1 ms a step.
    app_.set_update_step(-1);
    // update_step() reads one more than the value set: -1 gives 0 here, and the 9 set in the push
    // test gives 10.
    ASSERT_EQ(app_.update_step(), 0);
    Dialog slow(app_, 0xFFFF0000u);
    EXPECT_TRUE(slow.fader.update());
    // The smallest advance is 1 ms of 250 ms, 0.004. Without it a step of 0 ms would leave the
    // fade, and the dialog hidden behind it, waiting for ever.
    EXPECT_FLOAT_EQ(slow.fader.progress(), 0.004f);
}

// Draws the effect by hand onto a white picture, at progress 0 and at 0.48, so that the veil and
// the dialog's blend can be checked as numbers without the widget manager's drawing.
TEST_F(ScreenBase, TheFaderVeilsTheAreaAndBlendsTheCapturedDialogCentred) {
    auto a = std::make_shared<Backdrop>(0xFFFFFFFFu);
    screens_.switch_to(a);
    auto pushed = std::make_shared<Dialog>(app_, 0xFFFF0000u);
    screens_.push(pushed);
    step();
    Dialog& d = *pushed;
    // The push has already started this fader during step(). Starting it once more must take a new
    // capture and set the progress back to 0.
    d.fader.start(); // from the start again
    ASSERT_NE(d.fader.captured(), nullptr);
    EXPECT_EQ(d.fader.progress(), 0.0f);
    EXPECT_EQ(d.fader.captured()->GetWidth(), 200);

    auto white = solid_image(800, 600, 0xFFFFFFFFu);
    {
        Velk::Graphics g(white.get());
        d.fader.draw(g); // progress 0: no veil, no dialog
    }
    // Takes 482 samples. 997 has no factor in common with the row length of 800, so they wander
    // over the columns instead of forming a few vertical lines.
    for (int i = 0; i < 800 * 600; i += 997)
        ASSERT_EQ(white->GetBits()[i], 0xFFFFFFFFu) << i;

    // 12 steps of 0.04 bring the progress to 0.48. The picture is still plain white, since the
    // draw at progress 0 left it alone.
    for (int i = 0; i < 12; ++i)
        d.fader.update();
    EXPECT_NEAR(d.fader.progress(), 0.48f, 1e-5f);
    Velk::Graphics g(white.get());
    // An unusual colour, set so that the check after the draw can tell whether the fader put the
    // caller's colour back.
    g.SetColor(Velk::Color(1, 2, 3, 4));
    d.fader.draw(g);
    EXPECT_EQ(g.GetColor().alpha, 4) << "the caller's colour is kept";
    const uint32_t* px = white->GetBits();
    // Outside the dialog only the veil shows. A black veil of alpha 61, which is 0.48 of 128,
    // leaves 255 - 61 = 194 of the white, and that is 0xC2.
    EXPECT_TRUE(near_argb(px[0], 0xFFC2C2C2u));
    // Centred, the 200 x 100 dialog starts at ((800 - 200) / 2, (600 - 100) / 2) = (300, 250) and
    // ends with column 499 and row 349. The samples lie on both sides of its left, top and bottom
    // edges, so a shift by one pixel there shows.
    EXPECT_EQ(px[300 * 800 + 299], px[0]) << "just left of the dialog";
    EXPECT_NE(px[300 * 800 + 300], px[0]) << "just inside the dialog";
    EXPECT_EQ(px[249 * 800 + 400], px[0]) << "just above the dialog";
    EXPECT_NE(px[250 * 800 + 400], px[0]);
    EXPECT_NE(px[349 * 800 + 400], px[0]);
    EXPECT_EQ(px[350 * 800 + 400], px[0]) << "just below the dialog";
    // Red at alpha 122 over the veiled white (the blend rounds a little).
    EXPECT_TRUE(near_argb(px[300 * 800 + 400], 0xFFDF6565u, 2));

    d.fader.finish();
    EXPECT_EQ(d.fader.captured(), nullptr);
    d.fader.finish(); // a second finish does nothing
}

// Runs the fade through the screen system instead of calling update() directly: calculate() drives
// the effect, and its end reaches the dialog through on_push_effect_finished().
TEST_F(ScreenBase, APushedDialogFadesInOverTheCalculatesAndShowsAgain) {
    auto a = std::make_shared<Backdrop>(0xFFFFFFFFu);
    screens_.switch_to(a);
    step();
    // A second round with a new dialog shows that nothing left by the first fade or by its pop
    // disturbs the next push.
    for (int push = 1; push <= 2; ++push) {
        app_.set_update_step(9); // drawn frames measure the step: 10 ms again
        auto d = std::make_shared<Dialog>(app_, 0xFFFF0000u);
        screens_.push(d);
        screens_.calculate(); // applies the push and starts the fade
        ASSERT_NE(d->fader.captured(), nullptr) << push;
        // The control is hidden while the fade runs because the fader draws the captured picture
        // in its place; a visible control would show at full strength through the fade.
        EXPECT_FALSE(d->control()->is_visible());
        int calculates = 0;
        while (d->faded_in == 0 && calculates < 100) {
            screens_.calculate();
            ++calculates;
        }
        EXPECT_EQ(calculates + 1, 25) << push; // the push's calculate made the first step
        EXPECT_TRUE(d->control()->is_visible());
        EXPECT_EQ(d->fader.captured(), nullptr) << "the capture is freed at the end";
        step();
        step(); // the widget manager's veil is set during the first frame
        // The dialog at full strength in the middle, and in the corner the white backdrop halved
        // by the veil: 255 becomes 127, or 0x7F.
        EXPECT_EQ(at(400, 300), 0xFFFF0000u);
        EXPECT_EQ(at(10, 10), 0xFF7F7F7Fu);
        screens_.pop();
        // Applies the pop, so the next round starts with the backdrop alone.
        step();
    }
}

// The balloon normally stands above the point with its right edge 20 beyond it: for (400, 300) and
// 200 x 100 that is x = 400 + 20 - 200 = 220 and y = 300 - 100 = 200. Mirrored horizontally its
// left edge is 20 before the point, x = 50 - 20 = 30; mirrored vertically its top is at the point.
TEST(PlaceBalloon, PlacesAboveThePointClampsAndMirrorsNearTheEdges) {
    qv_test::LayerApp app;
    app.mWidth = 800;
    app.mHeight = 600;
    // Clamping and mirroring are separate answers. At (790, 300) x would be 610, so it is cut to
    // 800 - 200 = 600 with no mirroring. Near the top the balloon is turned below the point even
    // though it would still fit above: 100 - 50 = 50 is inside the window, yet the expected y is
    // 100.
    const struct {
        const char* name;
        Point2<int> point;
        int w, h;
        Point2<int> at;
        bool mirrored_h, mirrored_v;
    } cases[] = {
        {"room all round: above, right edge 20 right of the point", {400, 300}, 200, 100, {220, 200}, false, false},
        {"near the bottom right: shifted left and up", {790, 590}, 200, 100, {600, 490}, false, false},
        {"past the right edge only: shifted left", {790, 300}, 200, 100, {600, 200}, false, false},
        {"near the left edge with a wide balloon: to the right", {50, 300}, 300, 100, {30, 200}, true, false},
        {"near the top: below the point", {400, 100}, 200, 50, {220, 100}, false, true},
        {"near the top left: right of and below the point", {50, 100}, 300, 50, {30, 100}, true, true},
        {"past the right edge near the top: clamped, not mirrored", {790, 50}, 200, 40, {600, 10}, false, false},
    };
    for (const auto& c : cases) {
        // A new balloon for each case, because mirroring stays on the tooltip and changes how the
        // next call places it.
        tavik::wendle::Tooltip balloon("root/tutorial/baloon");
        balloon.set_dimensions({c.w, c.h});
        tavik::quorvanel::place_balloon(balloon, c.point, 20);
        EXPECT_EQ(balloon.position(), c.at) << c.name;
        EXPECT_EQ(balloon.is_mirrored_horizontally(), c.mirrored_h) << c.name;
        EXPECT_EQ(balloon.is_mirrored_vertically(), c.mirrored_v) << c.name;
    }

    // A balloon mirrored before is placed by its mirroring, without clamping.
    tavik::wendle::Tooltip balloon("root/tutorial/baloon");
    balloon.set_dimensions({200, 100});
    balloon.mirror_vertically();
    tavik::quorvanel::place_balloon(balloon, {790, 590}, 20);
    // x = 790 + 20 - 200 = 610 puts the right edge at 810, beyond the window's 800, and y is the
    // point's own 590.
    EXPECT_EQ(balloon.position(), (Point2<int>{610, 590}));
}

// The place among what a screen draws: the data's place when it is free and
// its tail is on the target, else the first free one around the target
// (above, below, at its left end, at its right end, shifted along its
// edges), of the balloon's own shape, then of its other shapes; else the
// free place anywhere nearest the target, its tail stretched to it; else the
// one covering least but never a control that takes clicks; nothing when
// even that does not exist.
TEST(PlaceBalloon, FindsTheFirstFreePlaceAroundItsTarget) {
    using tavik::quorvanel::BalloonObstacle;
    using tavik::quorvanel::BalloonPlace;
    using tavik::quorvanel::BalloonTarget;
    // Spans 300 to 360 both ways, so the middle of its top edge is (330, 300). The tail sits 20 in
    // from the balloon's side: left of the tail a 200 wide balloon starts at 330 + 20 - 200 = 150,
    // right of it at 330 - 20 = 310.
    const BalloonTarget middle{{300, 300}, {60, 60}};
    const BalloonPlace data{{150, 200}, false, false}; // tail on (330, 300)
    // Two rows by their numbers. The button 2 pixels into the place above ends at y 322, where the
    // balloon would start at 420 - 100 = 320; it moves down to 324 and so reaches 4 pixels into
    // the target. With buttons on both sides the left one ends at 386 + 118 = 504, so the balloon
    // starts there and its tail, at 524, is still on the target's 520 to 670.
    const struct {
        const char* name;
        BalloonTarget target;
        // Empty when the data names no place, so the search starts with the places around the
        // target.
        std::optional<BalloonPlace> preferred;
        // The flag after an obstacle's box marks a control that takes clicks. Such a box may not
        // be covered even as a last resort, while a plain one may: compare the two rows whose
        // objects leave nothing free.
        std::vector<BalloonObstacle> objects;
        // Position, below, right, shape, reach. Below means the tail leaves the top edge, right
        // that the balloon lies right of its tail. Reach is set only for a stretched tail: the
        // balloon at (336, 392) has its tail's root at (356, 392) and stretches it to (356, 356),
        // 4 pixels inside the target's lower edge.
        std::optional<BalloonPlace> at;
        // Other sizes of the same balloon; shape 0 is its own and n is entry n - 1. In the row
        // with two beds the 200 wide balloon fits their gap only at x 230, with its tail at 250 or
        // 410, off the target's 300 to 360. Shape 2, 120 x 160, puts the tail on 230 + 120 - 20 =
        // 330. The default lets the other rows leave this out.
        std::vector<Dimensions2<int>> shapes = {};
    } cases[] = {
        {"room all round: the data's place", middle, data, {}, data},
        {"the data's place over a bed: above, right of the tail", middle, data,
         {{{{150, 200}, {50, 50}}}}, BalloonPlace{{310, 200}, false, true}},
        {"the data's place over its target: above it", middle, BalloonPlace{{300, 300}, false, false}, {},
         BalloonPlace{{150, 200}, false, false}},
        {"the data's tail off its target: above it", middle, BalloonPlace{{0, 0}, false, false}, {},
         BalloonPlace{{150, 200}, false, false}},
        {"target at the top edge: below it", {{300, 20}, {60, 40}}, std::nullopt, {},
         BalloonPlace{{150, 60}, true, false}},
        {"target at the left edge: right of the tail", {{0, 300}, {40, 40}}, std::nullopt, {},
         BalloonPlace{{0, 200}, false, true}},
        {"target at the right edge: left of the tail", {{760, 300}, {40, 40}}, std::nullopt, {},
         BalloonPlace{{600, 200}, false, false}},
        {"crowded neighbours: at the target's left end", {{200, 300}, {300, 60}}, std::nullopt,
         {{{{300, 180}, {200, 120}}}, {{{150, 360}, {500, 100}}}}, BalloonPlace{{57, 200}, false, false}},
        {"nothing free against the target: the nearest free place below, its tail stretched up to it",
         middle, std::nullopt,
         {{{{0, 0}, {800, 300}}, true}, {{{0, 360}, {330, 240}}}, {{{370, 360}, {430, 30}}}},
         BalloonPlace{{336, 392}, true, true, 0, Point2<int>{356, 356}}},
        {"free only beside the target and below: below, its tail leaving the balloon downward, not along "
         "its edge",
         middle, std::nullopt,
         {{{{0, 0}, {800, 300}}, true}, {{{0, 300}, {300, 300}}}, {{{300, 380}, {60, 30}}}},
         BalloonPlace{{360, 376}, true, true, 0, Point2<int>{356, 356}}},
        {"a plant on the way of the tail facing the target: the tail hangs from the balloon's other side",
         {{300, 100}, {60, 60}}, std::nullopt,
         {{{{0, 0}, {240, 300}}, true}, {{{430, 0}, {370, 300}}, true}, {{{240, 0}, {190, 100}}, true},
          {{{270, 220}, {20, 20}}}},
         BalloonPlace{{232, 304}, true, false, 0, Point2<int>{356, 156}}},
        {"nothing free anywhere: against the target, covering least", middle, std::nullopt,
         {{{{0, 0}, {800, 600}}}}, BalloonPlace{{150, 200}, false, false}},
        {"an object half inside the target is its own", middle, data, {{{{290, 280}, {60, 60}}}}, data},
        {"only buttons around the bottom right corner: above them, its tail stretched down to it",
         {{740, 540}, {60, 60}}, std::nullopt, {{{{500, 400}, {300, 140}}, true}},
         BalloonPlace{{600, 296}, false, false, 0, Point2<int>{780, 544}}},
        {"buttons everywhere but the target: nowhere", middle, std::nullopt,
         {{{{0, 0}, {800, 300}}, true}, {{{0, 300}, {300, 300}}, true}, {{{360, 300}, {440, 300}}, true},
          {{{300, 360}, {60, 240}}, true}},
         std::nullopt},
        {"a target of no size: nowhere", {{300, 300}, {0, 0}}, data, {}, std::nullopt},
        {"a button 2 pixels into the place above: the balloon reaches 4 pixels into the target",
         {{700, 420}, {100, 120}}, std::nullopt, {{{{600, 300}, {200, 22}}, true}},
         BalloonPlace{{570, 324}, false, false}},
        {"buttons on both sides: shifted until its side clears the left one", {{520, 548}, {150, 40}},
         std::nullopt, {{{{386, 486}, {118, 22}}, true}, {{{710, 440}, {90, 30}}, true}},
         BalloonPlace{{504, 448}, false, true}},
        {"too wide for the gap between two beds: its text wrapped narrower and taller fits above",
         middle, std::nullopt, {{{{0, 150}, {230, 450}}}, {{{430, 150}, {370, 450}}}},
         BalloonPlace{{230, 140}, false, false, 2}, {{260, 80}, {120, 160}}},
    };
    for (const auto& c : cases) {
        tavik::quorvanel::BalloonScene scene;
        scene.balloon = {200, 100};
        scene.target = c.target;
        scene.preferred = c.preferred;
        scene.objects = c.objects;
        scene.shapes = c.shapes;
        const std::optional<BalloonPlace> place = tavik::quorvanel::find_balloon_place(scene);
        // Fatal on a mismatch, because below both optionals are read; when both are empty the case
        // is done.
        ASSERT_EQ(place.has_value(), c.at.has_value()) << c.name;
        if (!place)
            continue;
        EXPECT_EQ(place->position, c.at->position) << c.name;
        EXPECT_EQ(place->below, c.at->below) << c.name;
        EXPECT_EQ(place->right, c.at->right) << c.name;
        EXPECT_EQ(place->shape, c.at->shape) << c.name;
        // Compares optionals, so a tail stretched where none was expected fails as well as one
        // stretched to the wrong point.
        EXPECT_EQ(place->reach, c.at->reach) << c.name;
    }
}

// The farm shops where the beds, plants, storages and buttons leave no room
// against the target for the balloon as the data wraps it: the balloon
// changes shape, or stands in the nearest free place and stretches its tail,
// and covers nothing at all.
TEST(PlaceBalloon, InACrowdedShopCoversNothing) {
    using tavik::quorvanel::BalloonObstacle;
    using tavik::quorvanel::BalloonPlace;
    using tavik::quorvanel::BalloonTarget;
    // These rows name no expected place. The loop checks rules on whatever place is found, so
    // another choice passes as long as it stays in the window, covers nothing and has its tail on
    // the target.
    const struct {
        const char* name;
        BalloonTarget target;
        Dimensions2<int> balloon;
        std::vector<Dimensions2<int>> shapes;
        BalloonPlace preferred;
        std::vector<BalloonObstacle> objects;
        // Whether some place lets its tail reach the target across nothing.
        bool tail_clear = true;
    } screens[] = {
        {"the river farm's shop, a crate's lesson over the beds",
         {{676, 286}, {108, 22}}, {323, 114}, {{254, 136}, {323, 114}, {247, 136}, {369, 114}, {196, 158}, {423, 114}, {159, 180}, {423, 114}},
         BalloonPlace{{442, 190}, true, false},
         {{{{180, 330}, {150, 60}}}, {{{215, 292}, {80, 80}}}, {{{370, 330}, {150, 60}}}, {{{405, 292}, {80, 80}}}, {{{560, 330}, {150, 60}}}, {{{595, 292}, {80, 80}}}, {{{180, 440}, {150, 60}}}, {{{370, 440}, {150, 60}}}, {{{560, 440}, {150, 60}}}, {{{60, 390}, {30, 36}}}, {{{100, 390}, {30, 36}}}, {{{720, 380}, {50, 34}}}, {{{720, 346}, {50, 34}}}, {{{652, 8}, {140, 96}}}, {{{190, 373}, {130, 28}}}, {{{196, 376}, {58, 22}}, true}, {{{190, 483}, {130, 28}}}, {{{196, 486}, {74, 22}}, true}, {{{50, 326}, {120, 48}}}, {{{56, 330}, {108, 22}}, true}, {{{670, 282}, {120, 48}}}, {{{676, 286}, {108, 22}}, true}, {{{670, 180}, {120, 48}}}, {{{676, 193}, {108, 22}}, true}, {{{20, 548}, {150, 40}}, true}, {{{520, 548}, {150, 40}}, true}, {{{188, 100}, {70, 22}}, true}, {{{16, 52}, {62, 48}}}}},
        {"the river farm's shop, Buy water beside bed 4",
         {{46, 483}, {108, 22}}, {258, 64}, {{258, 64}, {258, 64}, {202, 86}, {258, 64}, {202, 86}, {258, 64}, {141, 86}, {258, 64}},
         BalloonPlace{{130, 417}, false, true},
         {{{{180, 330}, {150, 60}}}, {{{215, 292}, {80, 80}}}, {{{370, 330}, {150, 60}}}, {{{405, 292}, {80, 80}}}, {{{560, 330}, {150, 60}}}, {{{595, 292}, {80, 80}}}, {{{180, 440}, {150, 60}}}, {{{370, 440}, {150, 60}}}, {{{560, 440}, {150, 60}}}, {{{60, 390}, {30, 36}}}, {{{100, 390}, {30, 36}}}, {{{720, 380}, {50, 34}}}, {{{720, 346}, {50, 34}}}, {{{652, 8}, {140, 96}}}, {{{190, 373}, {130, 28}}}, {{{196, 376}, {58, 22}}, true}, {{{190, 483}, {130, 28}}}, {{{196, 486}, {74, 22}}, true}, {{{50, 326}, {120, 48}}}, {{{56, 330}, {108, 22}}, true}, {{{40, 470}, {120, 48}}}, {{{46, 483}, {108, 22}}, true}, {{{670, 282}, {120, 48}}}, {{{676, 286}, {108, 22}}, true}, {{{670, 180}, {120, 48}}}, {{{676, 193}, {108, 22}}, true}, {{{20, 548}, {150, 40}}, true}, {{{520, 548}, {150, 40}}, true}, {{{188, 100}, {70, 22}}, true}, {{{16, 52}, {62, 48}}}}},
        {"the hill farm's shop, All set? beside the last bed",
         {{520, 548}, {150, 40}}, {285, 64}, {{240, 86}, {285, 64}, {203, 86}, {285, 64}, {154, 86}, {285, 64}, {154, 86}, {285, 64}},
         BalloonPlace{{330, 548}, true, false},
         {{{{180, 330}, {150, 60}}}, {{{215, 292}, {80, 80}}}, {{{370, 330}, {150, 60}}}, {{{405, 292}, {80, 80}}}, {{{560, 330}, {150, 60}}}, {{{595, 292}, {80, 80}}}, {{{180, 440}, {150, 60}}}, {{{370, 440}, {150, 60}}}, {{{560, 440}, {150, 60}}}, {{{60, 390}, {30, 36}}}, {{{100, 390}, {30, 36}}}, {{{720, 380}, {50, 34}}}, {{{720, 346}, {50, 34}}}, {{{652, 8}, {140, 96}}}, {{{190, 373}, {130, 28}}}, {{{196, 376}, {58, 22}}, true}, {{{190, 483}, {130, 28}}}, {{{196, 486}, {74, 22}}, true}, {{{50, 326}, {120, 48}}}, {{{56, 330}, {108, 22}}, true}, {{{40, 470}, {120, 48}}}, {{{46, 483}, {108, 22}}, true}, {{{670, 282}, {120, 48}}}, {{{676, 286}, {108, 22}}, true}, {{{20, 548}, {150, 40}}, true}, {{{520, 548}, {150, 40}}, true}, {{{188, 100}, {70, 22}}, true}, {{{16, 52}, {62, 48}}}}},
        {"the shore farm's shop, the well's lesson with the well standing",
         {{704, 420}, {96, 120}}, {279, 114}, {{279, 114}, {340, 114}, {233, 114}, {373, 114}, {200, 136}, {424, 92}, {165, 136}, {424, 92}},
         BalloonPlace{{481, 430}, false, false},
         {{{{180, 330}, {150, 60}}}, {{{370, 330}, {150, 60}}}, {{{560, 330}, {150, 60}}}, {{{180, 440}, {150, 60}}}, {{{370, 440}, {150, 60}}}, {{{560, 440}, {150, 60}}}, {{{704, 420}, {96, 120}}}, {{{744, 420}, {44, 44}}}, {{{60, 390}, {30, 36}}}, {{{100, 390}, {30, 36}}}, {{{720, 380}, {50, 34}}}, {{{720, 346}, {50, 34}}}, {{{652, 8}, {140, 96}}}, {{{190, 373}, {130, 28}}}, {{{196, 376}, {118, 22}}, true}, {{{380, 483}, {130, 28}}}, {{{386, 486}, {74, 22}}, true}, {{{670, 282}, {120, 48}}}, {{{676, 286}, {108, 22}}, true}, {{{20, 548}, {150, 40}}, true}, {{{520, 548}, {150, 40}}, true}, {{{188, 100}, {70, 22}}, true}, {{{16, 52}, {62, 48}}}},
         // The well stands at the window's right edge under the crates, the
         // beds' rows left of it and the buttons below: no balloon fits
         // below it, and a tail from above or the left crosses the crates
         // or bed 3, or runs along a lane narrower than itself.
         false},
    };
    // The common area of two boxes, 0 when they only touch. Both extents must be positive: boxes
    // apart in both directions have two negative ones, whose product would look like a real area.
    const auto overlap = [](const Point2<int>& p, const Dimensions2<int>& d, const BalloonTarget& b) {
        const long w = std::min(p.x + d.width, b.position.x + b.dimensions.width) - std::max(p.x, b.position.x);
        const long h = std::min(p.y + d.height, b.position.y + b.dimensions.height) - std::max(p.y, b.position.y);
        return w > 0 && h > 0 ? w * h : 0;
    };
    for (const auto& c : screens) {
        tavik::quorvanel::BalloonScene scene;
        scene.balloon = c.balloon;
        scene.shapes = c.shapes;
        scene.target = c.target;
        scene.preferred = c.preferred;
        scene.objects = c.objects;
        const std::optional<BalloonPlace> place = tavik::quorvanel::find_balloon_place(scene);
        ASSERT_TRUE(place) << c.name;
        // The shape is used as an index just below, so a value outside the list has to end the
        // test before it is read.
        ASSERT_GE(place->shape, 0) << c.name;
        ASSERT_LE(place->shape, int(c.shapes.size())) << c.name;
        const Dimensions2<int> size = place->shape == 0 ? c.balloon : c.shapes[std::size_t(place->shape - 1)];
        const Point2<int> p = place->position;
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + size.width <= 800 && p.y + size.height <= 600) << c.name;
        // The target less 4 pixels on each side, since a balloon may reach that far into it. The
        // crate's 108 x 22 button at (676, 286) becomes 100 x 14 at (680, 290).
        const BalloonTarget inner{{c.target.position.x + 4, c.target.position.y + 4},
                                  {c.target.dimensions.width - 8, c.target.dimensions.height - 8}};
        EXPECT_EQ(overlap(p, size, inner), 0) << c.name << ": over its target";
        for (const BalloonObstacle& o : c.objects) {
            const long area = long(o.box.dimensions.width) * o.box.dimensions.height;
            // An object with at least half its area inside the target counts as part of it. The
            // crate's button is the target itself and is skipped; the 120 x 48 plate around it
            // shares 2376 of its 5760 pixels, less than half, so the balloon must keep off it.
            if (2 * overlap(o.box.position, o.box.dimensions, c.target) >= area)
                continue; // the target's own
            EXPECT_EQ(overlap(p, size, o.box), 0)
                << c.name << ": covers (" << o.box.position.x << ", " << o.box.position.y << ")";
        }
        // Its tail's tip, or where the stretched tail reaches, on the target.
        const Point2<int> root{place->right ? p.x + 20 : p.x + size.width - 20,
                               place->below ? p.y : p.y + size.height};
        // An unstretched tail ends at its root on the balloon's edge, so there the root itself has
        // to be on the target.
        const Point2<int> tip = place->reach ? *place->reach : root;
        // The same 4 pixels of tolerance, outward this time, on all four sides.
        EXPECT_TRUE(tip.x >= c.target.position.x - 4 && tip.x <= c.target.position.x + c.target.dimensions.width + 4 &&
                    tip.y >= c.target.position.y - 4 && tip.y <= c.target.position.y + c.target.dimensions.height + 4)
            << c.name << ": tail at (" << tip.x << ", " << tip.y << ")";
        if (!place->reach || !c.tail_clear)
            continue;
        // A stretched tail leaves the balloon outward, not along its edge,
        // and crosses nothing: its middle and its sides, 9 pixels either
        // side at its root, walked in half pixels.
        const int out = place->below ? root.y - tip.y : tip.y - root.y;
        // Counted outward from the balloon, up when it is below the target and down when it is
        // above, so a tail folding back over its balloon gives a negative value.
        EXPECT_GE(out, 16) << c.name << ": the tail runs back over its balloon";
        // Limits the slant to 2 pixels sideways for each pixel outward: a tail 16 long outward may
        // lean by 32 at most.
        EXPECT_LE(std::abs(tip.x - root.x), 2 * out) << c.name << ": the tail runs along its balloon's edge";
        // The three lines start 9 left, at and 9 right of the root and meet in the tip, so they
        // trace the outline and the middle of a narrowing tail.
        for (const int side : {-9, 0, 9}) {
            const double ax = root.x + side, ay = root.y;
            const double length = std::hypot(tip.x - ax, tip.y - ay);
            for (const BalloonObstacle& o : c.objects) {
                const long area = long(o.box.dimensions.width) * o.box.dimensions.height;
                const long target_area = long(c.target.dimensions.width) * c.target.dimensions.height;
                const long common = overlap(o.box.position, o.box.dimensions, c.target);
                // Wider than the balloon's own exception: the tail may also enter a box that holds
                // at least half of the target. The crate's plate shares all 2376 pixels of the
                // button, so the tail may cross it to get there, although the balloon may not
                // stand on it.
                if (2 * common >= area || 2 * common >= target_area)
                    continue; // the target's own, or what holds it: entered on the way
                bool crosses = false;
                // d is the distance walked from the root, so d / length runs from 0 to 1 along the
                // line. The walk stops at the first point inside the box.
                for (double d = 0; d <= length && !crosses; d += 0.5) {
                    const double x = ax + (tip.x - ax) * d / length, y = ay + (tip.y - ay) * d / length;
                    // Strict comparisons: a tail running exactly along a box's edge touches it but
                    // does not cross it.
                    crosses = x > o.box.position.x && x < o.box.position.x + o.box.dimensions.width &&
                              y > o.box.position.y && y < o.box.position.y + o.box.dimensions.height;
                }
                EXPECT_FALSE(crosses) << c.name << ": the tail crosses (" << o.box.position.x << ", "
                                      << o.box.position.y << ")";
            }
        }
    }
}

// A balloon over the thing it explains moves off it: above or below it, the
// tail's tip on the middle of its edge, the balloon left or right of the
// tail, whichever is nearest to where it stood; beside it when neither
// above nor below has room.
TEST(PlaceBalloon, ClearOfItsTargetGoesToTheNearestSideOfIt) {
    qv_test::LayerApp app;
    app.mWidth = 800;
    app.mHeight = 600;
    const tavik::quorvanel::BalloonTarget plate{{300, 280}, {60, 90}}; // middle 330, 280 to 370
    // The nearest side is judged from that first place. The point (520, 420) gives (340, 320);
    // right of the tail, at 330 - 20 = 310, is 30 away and left of it, at 150, is 190 away, so it
    // is mirrored. For the column the first x is 300: its right side at 350 is 50 away, its left
    // side at 250 - 200 = 50 is 250 away.
    const struct {
        const char* name;
        Point2<int> point;
        tavik::quorvanel::BalloonTarget target;
        Point2<int> at;
        bool mirrored_h, mirrored_v;
    } cases[] = {
        {"placed over its upper part: above it, left of the tail", {330, 330}, plate, {150, 180}, false, false},
        {"placed over its lower part: below it, left of the tail", {330, 420}, plate, {150, 370}, false, true},
        {"placed right of its middle: below it, right of the tail", {520, 420}, plate, {310, 370}, true, true},
        {"placed right of its middle, higher: above it, right of the tail", {520, 330}, plate, {310, 180}, true, false},
        {"a column of the window's height: beside it, on the nearer side", {480, 400}, {{250, 0}, {100, 600}}, {350, 300}, false, false},
        {"apart from it: stays", {700, 300}, plate, {520, 200}, false, false},
    };
    for (const auto& c : cases) {
        // New for each case, so that mirroring set by one row does not reach the next.
        tavik::wendle::Tooltip balloon("root/tutorial/baloon");
        balloon.set_dimensions({200, 100});
        // 20 is the tail's distance from the balloon's side, the same value that the expected
        // positions are built with.
        tavik::quorvanel::place_balloon_clear_of(balloon, c.point, 20, c.target);
        EXPECT_EQ(balloon.position(), c.at) << c.name;
        EXPECT_EQ(balloon.is_mirrored_horizontally(), c.mirrored_h) << c.name;
        EXPECT_EQ(balloon.is_mirrored_vertically(), c.mirrored_v) << c.name;
    }
}
