// The draw pass and the black fader, read back from a 40 x 30 memory image
// with a 40 x 30 application area.
#include "velk/graphics/image_helpers.h"
#include "velk/widgets/BlackWidgetsFaderEffect.h"
#include "widget_fixture.h"

using namespace Velk;
using namespace widget_test;
using velk_test::At;

namespace {

// Paints solid colours through the manager's draw pass and reads single pixels back, to check what
// is veiled, clipped, hidden or skipped. Widgets added later are drawn in front, and a child is
// placed from its parent's origin. The veil is drawn just before the widget it belongs to, so it
// darkens what has been painted by then and leaves that widget's children bright. The last tests
// replace pixels by records: the step lengths an effect receives, and how often each widget was
// drawn.
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The veil halves each colour channel, rounding down: 255 becomes 127, or 0x7F, while the pixel
// stays opaque.
constexpr uint32_t kVeiledWhite = 0xFF7F7F7F;
constexpr uint32_t kRed = 0xFFFF0000;

// Back: a white widget over the whole image; in front of it the fader widget
// F, which draws nothing itself, with a red child at (10, 10, 10, 10).
class FaderTest : public WidgetTest {
protected:
    // The fader widget gets no size here; each test that needs one sets its own before drawing.
    // White is added first so that it lies at the back.
    FaderTest() {
        app.mWidth = 40;
        app.mHeight = 30;
        image = velk_test::MakeFilled(40, 30, 0xFF000000);
        wm.AddWidget(&white);
        wm.AddWidget(&fader);
        fader.AddWidget(&red);
    }
    // Draws into the same image each time without clearing it, so a second call paints over the
    // result of the first.
    void Draw() {
        Graphics g(image.get());
        wm.DrawWidgetsTo(g);
    }

    std::unique_ptr<MemoryImage> image;
    FillWidget white{0, 0, 40, 30, Color(255, 255, 255)};
    Widget fader;
    FillWidget red{10, 10, 10, 10, Color(255, 0, 0)};
};

} // namespace

TEST_F(FaderTest, VeilsEverythingBehindTheFaderWidget) {
    fader.Resize(0, 0, 40, 30);
    wm.SetFader(&fader, std::make_shared<BlackWidgetsFaderEffect>());
    Draw();
    EXPECT_EQ(At(*image, 0, 0), kVeiledWhite);
    EXPECT_EQ(At(*image, 39, 29), kVeiledWhite);
    EXPECT_EQ(At(*image, 15, 15), kRed) << "the fader's children are drawn over the veil";
    // Every draw veils once again from the undarkened widgets.
    Draw();
    EXPECT_EQ(At(*image, 0, 0), kVeiledWhite);
}

TEST_F(FaderTest, HiddenFaderWidgetDrawsNoVeil) {
    fader.Resize(0, 0, 40, 30);
    wm.SetFader(&fader, std::make_shared<BlackWidgetsFaderEffect>());
    fader.SetVisible(false);
    Draw();
    // Checks every pixel, since the red child must vanish together with its hidden parent and
    // would otherwise show at (10, 10) to (19, 19).
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(At(*image, x, y), kWhite) << x << "," << y;
}

TEST_F(FaderTest, OuterWidgetOfANestedFaderIsVeiled) {
    FillWidget green(0, 0, 40, 30, Color(0, 255, 0));
    // Takes the fader widget out of the manager first, so that it can be hung under the green
    // widget instead.
    wm.RemoveWidget(&fader);
    wm.AddWidget(&green);
    green.AddWidget(&fader);
    fader.Resize(0, 0, 40, 30);
    wm.SetFader(&fader, std::make_shared<BlackWidgetsFaderEffect>());
    Draw();
    // The parent paints itself before its children, so its green is already there when the nested
    // widget's veil is drawn: 0xFF becomes 0x7F. The red child comes after the veil and keeps its
    // colour.
    EXPECT_EQ(At(*image, 0, 0), 0xFF007F00u);
    EXPECT_EQ(At(*image, 15, 15), kRed);
}

TEST_F(FaderTest, VeilCoversTheWholeAreaWhateverTheFaderClip) {
    // The red child now lies at 10 + 10 = 20 to 29 on both axes, wholly outside the clip of 10 to
    // 19. So (25, 25) shows the veiled background, and the corners show that the same clip does
    // not limit the veil.
    fader.Resize(10, 10, 10, 10);
    fader.clip = true;
    wm.SetFader(&fader, std::make_shared<BlackWidgetsFaderEffect>());
    Draw();
    EXPECT_EQ(At(*image, 0, 0), kVeiledWhite);
    EXPECT_EQ(At(*image, 39, 29), kVeiledWhite);
    EXPECT_EQ(At(*image, 25, 25), kVeiledWhite) << "the red child is clipped to the fader";
}

TEST_F(FaderTest, FaderWidgetLeavingTheTreeIsForgotten) {
    fader.Resize(0, 0, 40, 30);
    wm.SetFader(&fader, std::make_shared<BlackWidgetsFaderEffect>());
    // Removing the widget must drop both the manager's pointer to it and the effect; otherwise the
    // next draw would still veil the white widget.
    wm.RemoveWidget(&fader);
    EXPECT_EQ(wm.faderWidget, nullptr);
    EXPECT_EQ(wm.faderEffect, nullptr) << "the veil goes with its widget";
    Draw();
    EXPECT_EQ(At(*image, 0, 0), kWhite);
}

TEST_F(WidgetTest, DrawPassClipsTranslatesAndSkipsHiddenSubtrees) {
    auto image = velk_test::MakeFilled(20, 20, 0xFF000000);
    wm.destImage = image.get();
    FillWidget outer(2, 2, 10, 10, Color(0, 0, 255));
    FillWidget inner(5, 5, 20, 20, Color(255, 0, 0));
    // Added after the outer widget and as large as the image, so if it or its child were drawn,
    // green would cover every pixel checked below.
    FillWidget hidden(0, 0, 20, 20, Color(0, 255, 0));
    FillWidget hiddenChild(0, 0, 20, 20, Color(0, 255, 0));
    wm.AddWidget(&outer);
    outer.AddWidget(&inner);
    wm.AddWidget(&hidden);
    hidden.AddWidget(&hiddenChild);
    hidden.SetVisible(false);
    EXPECT_TRUE(wm.DrawToScreen());
    // The drawing context is set only for the length of the pass.
    EXPECT_EQ(wm.currentContext, nullptr);
    EXPECT_EQ(At(*image, 1, 1), 0xFF000000u);
    EXPECT_EQ(At(*image, 2, 2), 0xFF0000FFu);
    // The child starts at 2 + 5 = 7. It is 20 wide, but its parent ends at pixel 11, which makes
    // 12 the first pixel cut off.
    EXPECT_EQ(At(*image, 7, 7), 0xFFFF0000u) << "child at its parent's origin plus its own";
    EXPECT_EQ(At(*image, 12, 12), 0xFF000000u) << "child clipped to its parent";
    outer.clip = false;
    wm.DrawToScreen();
    EXPECT_EQ(At(*image, 12, 12), 0xFFFF0000u);
    // Adds no flag and takes Draw away, for this widget and for the subtree below it.
    outer.flagsMod = FlagChange(0, WidgetFlag::Draw);
    // A fresh image, as the old one still holds the colours of the earlier draws. Assigning it
    // frees the old image, so the manager has to be pointed at the new one before it draws.
    image = velk_test::MakeFilled(20, 20, 0xFF000000);
    wm.destImage = image.get();
    wm.DrawToScreen();
    EXPECT_EQ(At(*image, 2, 2), 0xFF000000u) << "no Draw bit: the widget itself is left out";
    EXPECT_EQ(At(*image, 12, 12), 0xFF000000u) << "and its children too, as the mod is inherited";
}

TEST_F(WidgetTest, UpdatePassStepsTheFaderByTheApplicationsStepLength) {
    struct Stepped : BlackWidgetsFaderEffect {
        void Update(float seconds) override { steps.push_back(seconds); }
        std::vector<float> steps;
    };
    // The effect is set without a widget, and the update pass still steps it.
    auto effect = std::make_shared<Stepped>();
    wm.SetFader(nullptr, effect);
    // The step length is in milliseconds and the effect gets seconds: 32 becomes 0.032. A step of
    // 0 is passed on too, not skipped.
    app.mStep = 32;
    wm.UpdateWidgets();
    app.mStep = 0;
    wm.UpdateWidgets();
    EXPECT_EQ(effect->steps, (std::vector<float>{0.032f, 0.0f}));
}

namespace {

// Counts its draws; may claim to hide what lies below it.
class CountingWidget : public FillWidget {
public:
    CountingWidget(int px, int py, int w, int h, bool hides)
        : FillWidget(px, py, w, h, Color(255, 255, 255)), hides(hides) {}
    void Draw(Graphics& g) override {
        ++draws;
        FillWidget::Draw(g);
    }
    // Only a claim to the manager: the widget paints the same either way, so a test can set the
    // claim apart from what is really covered.
    bool HidesWidgetsBelow() override { return hides; }
    bool hides;
    int draws = 0;
};

} // namespace

TEST_F(WidgetTest, WidgetsUnderOneHidingTheWholeAreaAreActivatedButNotDrawn) {
    // One arrangement of the cover and the veil, with whether the widgets below must still be
    // drawn. Skipping them is right only if the cover is itself drawn, claims to hide, and leaves
    // no pixel of the area free.
    struct Case {
        const char* what;
        Rect cover;
        bool hides, hidden, noDraw;
        int veil; // 0 none, 1 on the widget in front, 2 on the cover, 3 on the one below
        bool lowerDrawn;
    };
    const Case cases[] = {
        {"covering the whole area", Rect(0, 0, 40, 30), true, false, false, 0, false},
        {"larger than the area", Rect(-5, -5, 50, 40), true, false, false, 0, false},
        {"one pixel short", Rect(0, 0, 40, 29), true, false, false, 0, true},
        {"one pixel right", Rect(1, 0, 40, 30), true, false, false, 0, true},
        {"not hiding", Rect(0, 0, 40, 30), false, false, false, 0, true},
        {"hidden", Rect(0, 0, 40, 30), true, true, false, 0, true},
        {"without its Draw bit", Rect(0, 0, 40, 30), true, false, true, 0, true},
        {"drawn through a veil", Rect(0, 0, 40, 30), true, false, false, 1, true},
        {"drawn after its own veil", Rect(0, 0, 40, 30), true, false, false, 2, false},
        {"over the veil of a widget below", Rect(0, 0, 40, 30), true, false, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = velk_test::MakeFilled(40, 30, 0xFF000000);
        wm.destImage = image.get();
        // New widgets for each case, so that the draw counts start at 0 and activation is not
        // carried over from the case before.
        CountingWidget lower(0, 0, 40, 30, false);
        CountingWidget lowerChild(5, 5, 5, 5, false);
        lower.AddWidget(&lowerChild);
        CountingWidget cover(c.cover.x, c.cover.y, c.cover.width, c.cover.height, c.hides);
        CountingWidget front(10, 10, 4, 4, false);
        wm.AddWidget(&lower);
        wm.AddWidget(&cover);
        wm.AddWidget(&front);
        cover.SetVisible(!c.hidden);
        if (c.noDraw)
            cover.flagsMod = FlagChange(0, WidgetFlag::Draw);
        auto veil = std::make_shared<BlackWidgetsFaderEffect>();
        // Indexed by the veil number of the case. A veil on the front widget is drawn after the
        // cover and brings the lower widgets back; one on the cover or on the lower child comes
        // before the cover and does not.
        Widget* faders[] = {nullptr, &front, &cover, &lowerChild};
        if (c.veil)
            wm.SetFader(faders[c.veil], veil);
        wm.DrawToScreen();
        EXPECT_EQ(lower.draws, c.lowerDrawn ? 1 : 0);
        EXPECT_EQ(lowerChild.draws, c.lowerDrawn ? 1 : 0);
        // Holds for every case: leaving out the drawing must not leave out the activation that
        // comes with it.
        EXPECT_TRUE(lower.activated) << "activated as a drawn widget is";
        EXPECT_TRUE(lowerChild.activated);
        EXPECT_EQ(front.draws, 1) << "what lies in front is always drawn";
        EXPECT_FALSE(veil->IsActive()) << "the veil was drawn or lay under the cover";
        // The manager outlives the case while the widgets are locals of the loop body, so the
        // fader and the three top widgets are taken out before they are destroyed.
        wm.SetFader(nullptr, nullptr);
        wm.RemoveWidget(&front);
        wm.RemoveWidget(&cover);
        wm.RemoveWidget(&lower);
    }
}
