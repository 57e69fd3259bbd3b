// A screen's backdrop (an opaque picture with a scene over it) kept as one
// picture on the Direct3D screen: every frame drawn from it must hold the
// pixels the picture and the scene drawn straight give, whatever changed in
// between: a moving thing, a thing that starts to move, a texture's or the
// picture's pixels, another scene (a mark), a new place, the device's objects
// let go (a switch to full screen), frames drawn only in parts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "a3d/AnimationRender.h"
#include "a3d/scene_fixture.h"
#include "g/animation/Interpolator.h"
#include "velk/d3d/renderer_fixture.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/screens/ScreenControl.h"

namespace {

using namespace tavik::wendle;
using a3d_test::quad_object;
using platform::d3d9::testing::Frame;

// A screen that says whether its own drawing stands still (a town at rest)
// or changes every frame (a farm's day).
class Screen : public BasicScreen {
public:
    explicit Screen(bool still) : still_(still) {}
    bool is_still() override { return still_; }

private:
    bool still_;
};

class KeptBackdrop : public qv_test::RendererTest {
protected:
    void SetUp() override {
        Start();
        manager = std::make_unique<Velk::WidgetManager>(app.get());
        manager->width = 800;
        manager->height = 600;
        manager->destImage = screen();
        manager->partialDraws = true;
        back = Picture(800, 600, Gradient(800, 600), Velk::kHintNo565);
        std::vector<uint32_t> cloud(64 * 32);
        for (size_t i = 0; i < cloud.size(); ++i)
            cloud[i] = uint32_t(i % 64 < 8 ? 0 : 0x30 + i % 0xC0) << 24 | (0xE0F0FFu - uint32_t(i % 41));
        cloud_picture = Picture(64, 32, cloud, Velk::kHintNo565);
        boat_picture = Picture(32, 32, Gradient(32, 32, 0xA0000000u), Velk::kHintNo565);
    }
    void TearDown() override {
        if (shown)
            manager->RemoveWidget(static_cast<Velk::Widget*>(shown->control()->widget()));
        shown.reset();
        scene.reset();
        back.reset();
        cloud_picture.reset();
        boat_picture.reset();
        hill_picture.reset();
        manager.reset();
        RendererTest::TearDown();
    }
    // The screen over the whole window with the backdrop picture and a scene
    // of a cloud and a boat.
    void Show(bool still) {
        shown = std::make_shared<Screen>(still);
        root()->widget()->flagsMod = Velk::FlagChange();
        root()->set_dimensions({800, 600});
        root()->set_background(back);
        scene = Scene(0.5f);
        root()->background_animation()->set_animation(scene);
        manager->AddWidget(static_cast<Velk::Widget*>(root()->widget()));
    }
    std::shared_ptr<tavik::wendle::a3d::Animation> Scene(float boat_alpha) {
        auto a = std::make_shared<tavik::wendle::a3d::Animation>();
        a->objects.push_back(quad_object(64, cloud_picture, "cloud"));
        a->objects.push_back(quad_object(32, boat_picture, "boat"));
        a->objects[1]->material.set_alpha(boat_alpha);
        Place(*a, 0, 200.25f, -100.5f);
        Place(*a, 1, 500, -420);
        return a;
    }
    static void Place(tavik::wendle::a3d::Animation& a, size_t object, float x, float y) {
        auto& t = a.objects[object]->transformation;
        t.set_position({x, y, 0});
        t.fit_to_keys();
        t.update(0);
        a.reset_render_cache();
    }
    ScreenControl* root() { return dynamic_cast<ScreenControl*>(shown->control()); }
    const Velk::KeptDrawing& kept() { return root()->kept_backdrop(); }

    // A frame on the screen (whole, or only where something changed), and
    // the same picture drawn straight: the first place where the two differ.
    std::string FrameAgainstStraight(bool whole) {
        manager->UpdateWidgets();
        if (whole)
            manager->MarkAllDirty();
        manager->DrawToScreen(!whole);
        return AgainstStraight(Velk::Rect(0, 0, 800, 600));
    }
    // A partial frame that draws only `part`, and the same part drawn
    // straight as a partial frame draws it: the first place where the two
    // differ.
    std::string PartAgainstStraight(const Velk::Rect& part) {
        manager->UpdateWidgets();
        manager->AddDirtyArea(part);
        manager->DrawToScreen(true);
        return AgainstStraight(part);
    }
    // The frame on the screen, and the widgets drawn straight over it within
    // `clip` (outside a frame for the screen nothing is kept).
    std::string AgainstStraight(const Velk::Rect& clip) {
        const Frame framed = platform::d3d9::testing::back_buffer(d3d());
        {
            Velk::Graphics g(screen());
            g.clipRect = g.clipLimit = clip;
            g.SetFastStretch(false);
            g.SetLinearFilter(true);
            manager->DrawWidgetsTo(g);
        }
        const Frame straight = platform::d3d9::testing::back_buffer(d3d());
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (At(framed, x, y) != At(straight, x, y))
                    return "at " + std::to_string(x) + "," + std::to_string(y);
        return "";
    }
    // A scene of a wide hill stretched from a small texture of uneven
    // colours, a little turned and at a place between pixels, and a bird
    // over it.
    std::shared_ptr<tavik::wendle::a3d::Animation> Hill() {
        std::vector<uint32_t> bumps(37 * 23);
        uint32_t seed = 12345;
        for (uint32_t& texel : bumps) {
            seed = seed * 1103515245u + 12345u;
            texel = 0xFF000000u | (seed >> 8 & 0xFFFFFFu);
        }
        hill_picture = Picture(37, 23, bumps, Velk::kHintNo565);
        auto a = std::make_shared<tavik::wendle::a3d::Animation>();
        a->objects.push_back(quad_object(331.7f, hill_picture, "hill"));
        a->objects.push_back(quad_object(32, boat_picture, "bird"));
        const float turn = 0.0123f;
        a->objects[0]->transformation.set_rotation({0, 0, std::sin(turn / 2), std::cos(turn / 2)});
        Place(*a, 0, 400.37f, -300.61f);
        Place(*a, 1, 250.2f, -160.4f);
        return a;
    }

    std::unique_ptr<Velk::WidgetManager> manager;
    std::shared_ptr<Velk::D3DImage> back, cloud_picture, boat_picture, hill_picture;
    std::shared_ptr<Screen> shown;
    std::shared_ptr<tavik::wendle::a3d::Animation> scene;
};

// A farm's day draws the whole screen every frame: the backdrop comes from
// the picture, drawn again in the rows where the scene changed, and anew
// when anything else it shows changed.
TEST_F(KeptBackdrop, WholeFramesShowTheSceneAsItIsNow) {
    Show(false);
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(kept().MadeCount(), 1);
    const auto still = [&](const char* what) {
        SCOPED_TRACE(what);
        const int redrawn = kept().RedrawnCount();
        EXPECT_EQ(FrameAgainstStraight(true), "");
        EXPECT_EQ(kept().RedrawnCount(), redrawn) << "nothing moved: the picture is shown as it is";
    };
    still("nothing moved");
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // The cloud drifts; from step 3 the boat, which stood still, moves
        // too.
        Place(*scene, 0, 200.25f + 7.3f * float(step), -100.5f - 1.6f * float(step));
        if (step >= 3)
            Place(*scene, 1, 500 - 11.5f * float(step - 2), -420);
        // The frame the scene moved in draws the picture again where it
        // changed and shows it.
        const int redrawn = kept().RedrawnCount(), drawn = kept().DrawnCount();
        EXPECT_EQ(FrameAgainstStraight(true), "");
        EXPECT_EQ(kept().DrawnCount(), drawn + 1);
        EXPECT_GT(kept().RedrawnCount(), redrawn) << "drawn again where the scene changed";
        still("after the step");
    }
    EXPECT_EQ(kept().MadeCount(), 1) << "a moving scene is drawn again only in parts";

    // Two frames after a change (the scene stands still in the second).
    const auto changed = [&](const char* what, int made) {
        SCOPED_TRACE(what);
        EXPECT_EQ(FrameAgainstStraight(true), "");
        EXPECT_EQ(FrameAgainstStraight(true), "");
        EXPECT_EQ(kept().MadeCount(), made);
        still(what);
    };
    // The boat's texture takes other pixels.
    const std::vector<uint32_t> red(32 * 32, 0xC0FF2010u);
    boat_picture->SetBits(red.data(), 32, 32, true);
    changed("a texture's new pixels", 1);
    // The backdrop picture takes other pixels.
    const std::vector<uint32_t> grey = Gradient(800, 600, 0xFF000000u);
    std::vector<uint32_t> darker(grey.size());
    for (size_t i = 0; i < grey.size(); ++i)
        darker[i] = 0xFF000000u | (grey[i] >> 1 & 0x7F7F7Fu);
    back->SetBits(darker.data(), 800, 600, true);
    changed("the picture's new pixels", 2);
    // A mark brings another scene, the boat fainter in it.
    scene = Scene(0.25f);
    root()->background_animation()->set_animation(scene);
    changed("another scene", 3);
    // A switch to full screen lets the device's objects go.
    r().ReleaseDeviceObjects();
    changed("the device's objects let go", 4);
    // The screen moves (a screen centred in a larger window).
    root()->set_position({-30, 20});
    changed("a new place", 5);
}

// A thing that shows or hides (a wave's crest) shifts the chunks drawn after
// it: a whole frame draws the picture again where those chunks lie, without
// making it anew, and a still screen's frame draws only those parts.
TEST_F(KeptBackdrop, AThingShownOrHiddenIsDrawnAgainOnlyWhereTheChunksLie) {
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "a town at rest" : "a farm's day");
        if (shown)
            manager->RemoveWidget(static_cast<Velk::Widget*>(shown->control()->widget()));
        Show(still);
        EXPECT_EQ(FrameAgainstStraight(true), "");
        const int made = kept().MadeCount();
        for (const float seen : {0.0f, 1.0f, 0.0f}) {
            scene->objects[0]->visibility = seen;
            scene->reset_render_cache();
            EXPECT_EQ(FrameAgainstStraight(!still), "");
            EXPECT_EQ(kept().MadeCount(), made) << "the picture is not made anew";
            if (still) {
                EXPECT_FALSE(manager->DrawnAreas().Whole()) << "only the cloud's and the boat's parts";
            }
        }
    }
}

// The scene moves in steps of a 24th of a second: a cloud drifting 48 pixels
// a second, updated every 10 ms, keeps its time on the last whole step, and
// the frames between two steps show the picture as it is, drawn again only
// in the frame of each step.
TEST_F(KeptBackdrop, TheSceneMovesInWholeStepsOfItsClock) {
    Show(false);
    auto& cloud = scene->objects[0]->transformation;
    cloud.position_track.reset(new tavik::g::LinearVectorTrack);
    cloud.position_track->insert({200, -100, 0}, 0);
    cloud.position_track->insert({680, -100, 0}, 10);
    cloud.position_track->set_range(0, 10);
    cloud.fit_to_keys();
    scene->reset_render_cache();
    EXPECT_EQ(FrameAgainstStraight(true), "");
    int steps = 0;
    for (int update = 1; update <= 130; ++update) {
        SCOPED_TRACE("update " + std::to_string(update));
        const int redrawn = kept().RedrawnCount();
        root()->on_update(0.01f);
        const float time = root()->background_animation()->get_time();
        const int step = int(std::floor(double(update) * double(0.01f) * 24));
        EXPECT_EQ(time, float(double(step) / 24)) << "the last whole step of 10 ms updates";
        EXPECT_EQ(FrameAgainstStraight(true), "");
        if (step == steps) {
            EXPECT_EQ(kept().RedrawnCount(), redrawn) << "between two steps the cloud stands";
        } else {
            EXPECT_GT(kept().RedrawnCount(), redrawn) << "the cloud moved two pixels";
            steps = step;
        }
    }
    EXPECT_EQ(steps, 31);
}

// The device takes a row's pixels from where the clip lets the row start, in
// steps of floats: a drawing cut across gives a stretched texture's pixels
// rounded otherwise than one drawn whole. A small thing moving over a wide
// stretched one redraws the picture where it moved, cutting the wide one;
// each frame must still give the pixels of the whole drawing.
TEST_F(KeptBackdrop, AThingMovingOverAStretchedOneKeepsItsPixels) {
    Show(false);
    scene = Hill();
    root()->background_animation()->set_animation(scene);
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(FrameAgainstStraight(true), "");
    for (int step = 1; step <= 40; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Place(*scene, 1, 250.2f + 7.13f * float(step), -160.4f - 3.71f * float(step));
        EXPECT_EQ(FrameAgainstStraight(true), "");
        EXPECT_EQ(FrameAgainstStraight(true), "");
    }
    EXPECT_EQ(kept().MadeCount(), 1) << "the picture is drawn again only where the bird flew";

    // The hill moving changes more than half the rows: that frame draws the
    // scene straight; the picture catches up in a later frame.
    const int drawn = kept().DrawnCount();
    Place(*scene, 0, 400.37f, -200.61f);
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(kept().DrawnCount(), drawn) << "more than half the rows changed";
    Place(*scene, 0, 400.37f, -205.61f);
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(kept().DrawnCount(), drawn) << "the hill, moved again, changes more than half the rows";
    const int made = kept().MadeCount();
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(kept().MadeCount(), made + 1) << "the hill stood still: the picture is made anew";
    const int redrawn = kept().RedrawnCount();
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(kept().RedrawnCount(), redrawn);
    EXPECT_EQ(kept().DrawnCount(), drawn + 2);
}

// A part of a partial frame cuts the drawing there as the tree without a
// kept picture would: the part shows what the part drawn straight shows,
// not the picture of the whole.
TEST_F(KeptBackdrop, APartialFrameDrawsItsPartsAsThePartsDrawStraight) {
    Show(true);
    scene = Hill();
    root()->background_animation()->set_animation(scene);
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(kept().MadeCount(), 1);
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(PartAgainstStraight(Velk::Rect(241 + 7 * step, 150 + 3 * step, 37 + step % 5, 41)), "");
    }
}

// A town at rest draws only the parts that changed: every part draws the
// backdrop straight, whether the scene moved or stood still in it, and a
// whole frame after scene changes the picture missed brings it up to date.
TEST_F(KeptBackdrop, PartialFramesAndTheScenesChangesBetweenThem) {
    Show(true);
    EXPECT_EQ(FrameAgainstStraight(true), "");
    EXPECT_EQ(FrameAgainstStraight(true), "");
    for (int step = 1; step <= 9; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (step % 3) {
        case 1:
            Place(*scene, 0, 200.25f + 9.7f * float(step), -100.5f);
            Place(*scene, 1, 500, -420 + 3.25f * float(step));
            EXPECT_EQ(FrameAgainstStraight(false), "");
            EXPECT_FALSE(manager->DrawnAreas().Whole());
            break;
        case 2: {
            const int redrawn = kept().RedrawnCount();
            EXPECT_EQ(FrameAgainstStraight(true), "");
            EXPECT_GT(kept().RedrawnCount(), redrawn) << "the parts the partial frame drew straight";
            break;
        }
        default: {
            // Another part of the screen drawn again, the still cloud in it.
            manager->AddDirtyArea(Velk::Rect(190 + 10 * step, 90, 90, 50));
            const int drawn = kept().DrawnCount();
            EXPECT_EQ(FrameAgainstStraight(false), "");
            EXPECT_FALSE(manager->DrawnAreas().Whole());
            EXPECT_EQ(kept().DrawnCount(), drawn) << "a partial frame draws its parts itself";
            break;
        }
        }
    }
    EXPECT_EQ(kept().MadeCount(), 1);
}

} // namespace
