// Drawings on the Direct3D screen kept as one picture: every frame drawn
// from the picture must be byte for byte the frame the drawing itself gives,
// for stretched and mirrored pieces at awkward scales, translations and
// clips; drawings that blend a pixel twice are never kept.
#include <functional>
#include <iterator>

#include "renderer_fixture.h"
#include "velk/d3d/KeptDrawing.h"
#include "velk/graphics/Matrix3.h"
#include "velk/graphics/Transform.h"

using namespace Velk;

namespace {

class KeptDrawingTest : public qv_test::RendererTest {
protected:
    void SetUp() override {
        Start(200, 120, 200, 120);
        background = Picture(200, 120, Gradient(200, 120));
        std::vector<uint32_t> words = Gradient(48, 48, 0);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] |= uint32_t((i * 37) & 255) << 24; // every alpha, 0 included
        sheet = std::shared_ptr<D3DImage>(Picture(48, 48, words).release());
    }
    void TearDown() override {
        background.reset();
        sheet.reset();
        RendererTest::TearDown();
    }

    struct Setting {
        float tx = 0, ty = 0;
        Rect clip{0, 0, 200, 120};
        Color color{255, 255, 255, 255};
        bool tint = false;
        int blendMode = 0;
        // The part of the screen a partial frame draws.
        Rect part{0, 0, 200, 120};
    };
    // One frame: the background, then the drawing through a context in that
    // setting, kept or not. Answers the presented pixels.
    std::vector<uint8_t> Frame(const Setting& s, const std::function<void(Graphics&)>& draw,
                               KeptDrawing* kept) {
        {
            Graphics g(screen());
            g.DrawImage(background.get(), 0, 0);
            g.clipRect = g.clipLimit = g.clipRect.Intersection(s.part);
            g.Translate(s.tx, s.ty);
            g.ClipRect(s.clip.x - int(s.tx), s.clip.y - int(s.ty), s.clip.width, s.clip.height);
            g.SetColor(s.color);
            g.SetTintImages(s.tint);
            g.SetBlendMode(s.blendMode);
            if (kept)
                kept->Draw(g, "frame", {sheet}, draw);
            else
                draw(g);
        }
        r().Present();
        return Presented().pixels;
    }

    std::unique_ptr<D3DImage> background;
    std::shared_ptr<D3DImage> sheet;
};

// A stretched frame in nine pieces, as tooltips draw it, 287 x 68 from 48 x 48.
void NinePieces(Graphics& g, Image* image, bool mirrored) {
    const float w = 287, h = 68, b = 16;
    const float px[3] = {0, b, w - b}, pw[3] = {b, w - 2 * b, b};
    const float py[3] = {0, b, h - b}, ph[3] = {b, h - 2 * b, b};
    const int sx[3] = {0, 16, 32}, sy[3] = {0, 16, 32};
    g.SetLinearFilter(false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            Transform t;
            t.Scale((mirrored ? -1.f : 1.f) * pw[i] / 16.f, ph[j] / 16.f);
            if (mirrored)
                t.Rotate(0);
            const float cx = px[i] + pw[i] / 2, cy = py[j] + ph[j] / 2;
            g.DrawImageTransformed(image, t, Rect(sx[i], sy[j], 16, 16), mirrored ? w - cx : cx, cy, false);
        }
    g.SetLinearFilter(true);
}

TEST_F(KeptDrawingTest, KeptFramesAreTheBytesOfTheDrawing) {
    const struct {
        const char* name;
        Setting setting;
        bool mirrored;
    } cases[] = {
        {"plain", {}, false},
        {"moved by whole pixels", {-61, 37}, false},
        {"moved by fractions", {3.25f, 11.75f}, false},
        {"mirrored", {7, 5}, true},
        {"clipped through the pieces", {-40, 30, Rect(13, 41, 101, 29)}, false},
        {"mirrored and clipped", {20, 70, Rect(0, 0, 150, 100)}, true},
        {"tinted", {5, 5, Rect(0, 0, 200, 120), Color(200, 80, 30, 160), true}, false},
        {"additive", {9, 2, Rect(0, 0, 200, 120), Color(255, 255, 255, 255), false, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](Graphics& g) { NinePieces(g, sheet.get(), c.mirrored); };
        const std::vector<uint8_t> reference = Frame(c.setting, draw, nullptr);
        KeptDrawing kept;
        EXPECT_TRUE(Frame(c.setting, draw, &kept) == reference); // first: drawn as it is
        EXPECT_TRUE(Frame(c.setting, draw, &kept) == reference); // the picture is made
        EXPECT_TRUE(Frame(c.setting, draw, &kept) == reference); // and drawn again
        EXPECT_EQ(kept.MadeCount(), 1);
        EXPECT_EQ(kept.DrawnCount(), 2);
    }
}

// Partial frames cut the screen into other parts every frame: the picture
// kept serves each of them, as long as the drawing's own clip stays.
TEST_F(KeptDrawingTest, PartialFramesDrawFromOnePicture) {
    const auto draw = [&](Graphics& g) { NinePieces(g, sheet.get(), false); };
    const Rect parts[] = {Rect(13, 41, 101, 29), Rect(0, 0, 150, 100), Rect(97, 3, 7, 110),
                          Rect(150, 60, 50, 60), Rect(0, 0, 200, 120)};
    for (const Rect own : {Rect(0, 0, 200, 120), Rect(20, 25, 120, 50)}) {
        SCOPED_TRACE(own.width);
        KeptDrawing kept;
        Setting s{3.25f, 11.75f, own};
        Frame(s, draw, &kept);
        Frame(s, draw, &kept);
        for (const Rect& part : parts) {
            s.part = part;
            const std::vector<uint8_t> reference = Frame(s, draw, nullptr);
            EXPECT_TRUE(Frame(s, draw, &kept) == reference) << part.x << "," << part.y;
        }
        EXPECT_EQ(kept.MadeCount(), 1);
        EXPECT_EQ(kept.DrawnCount(), 1 + int(std::size(parts)));
    }
}

TEST_F(KeptDrawingTest, DrawingsThatBlendAPixelTwiceAreNotKept) {
    const auto draw = [&](Graphics& g) {
        g.DrawImage(sheet.get(), 10, 10);
        g.DrawImage(sheet.get(), Rect(40, 20, 96, 30), Rect(0, 0, 48, 48));
    };
    const std::vector<uint8_t> reference = Frame({}, draw, nullptr);
    KeptDrawing kept;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Frame({}, draw, &kept) == reference);
    EXPECT_EQ(kept.DrawnCount(), 0);
}

TEST_F(KeptDrawingTest, AChangeOfPlaceOrPictureOrDeviceMakesThePictureAgain) {
    const auto draw = [&](Graphics& g) { NinePieces(g, sheet.get(), false); };
    KeptDrawing kept;
    Frame({}, draw, &kept);
    Frame({}, draw, &kept);
    ASSERT_EQ(kept.MadeCount(), 1);

    // Moved: drawn as it is once, then kept again at the new place.
    const Setting moved{12, 8};
    const std::vector<uint8_t> reference = Frame(moved, draw, nullptr);
    EXPECT_TRUE(Frame(moved, draw, &kept) == reference);
    EXPECT_TRUE(Frame(moved, draw, &kept) == reference);
    EXPECT_EQ(kept.MadeCount(), 2);

    // New pixels in the sheet.
    std::vector<uint32_t> words = Gradient(48, 48, 0x80000000u);
    sheet->SetBits(words.data(), 48, 48, true);
    const std::vector<uint8_t> changed = Frame(moved, draw, nullptr);
    EXPECT_FALSE(changed == reference);
    EXPECT_TRUE(Frame(moved, draw, &kept) == changed);
    EXPECT_TRUE(Frame(moved, draw, &kept) == changed);
    EXPECT_EQ(kept.MadeCount(), 3);

    // The device's objects released: the picture is made anew.
    r().ReleaseDeviceObjects();
    EXPECT_TRUE(Frame(moved, draw, &kept) == changed);
    EXPECT_EQ(kept.MadeCount(), 4);

    // A picture of the screen's size not drawn for a while is let go.
    EXPECT_EQ(r().RenderTargetImageCount(), 1u);
    for (int i = 0; i < 120; ++i)
        Frame(moved, [](Graphics&) {}, nullptr);
    EXPECT_EQ(r().RenderTargetImageCount(), 0u);
    EXPECT_TRUE(Frame(moved, draw, &kept) == changed);
    EXPECT_TRUE(Frame(moved, draw, &kept) == changed);
    EXPECT_EQ(kept.MadeCount(), 5);
}

} // namespace
