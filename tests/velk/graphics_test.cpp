// The drawing context over memory images: defaults, translation, clipping,
// saved states, the nine-part box and the cursor drawer.
#include <gtest/gtest.h>

#include "image_helpers.h"
#include "velk/CursorDrawer.h"
#include "velk/Graphics.h"

using namespace Velk;
using velk_test::At;
using velk_test::MakeFilled;

namespace {

// Alpha sits in the top byte of a pixel word, so both colours are opaque.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Records the calls a context makes on its destination.
class RecordingImage : public Image {
public:
    // Only the size is set and no pixels are allocated; a context needs the size for its initial
    // clip, and the overrides below never touch pixel memory.
    RecordingImage(int w, int h) {
        width = w;
        height = h;
    }
    void FillRect(const Rect& r, const Color&, int) override { fills.push_back(r); }
    void DrawRect(const Rect& r, const Color&, int) override { outlines.push_back(r); }
    // Each call replaces the stored line, whereas rectangles accumulate. A test must clear the
    // line before checking that a later call drew nothing.
    void DrawLine(double x1, double y1, double x2, double y2, const Color&, int) override {
        line = {x1, y1, x2, y2};
    }
    void begin_draw() override { ++begins; }
    void end_draw() override { ++ends; }
    std::vector<Rect> fills, outlines;
    std::vector<double> line;
    int begins = 0, ends = 0;
};

// Returns the leftmost column in the row that holds exactly this word, or -1 if there is none, so
// a missing draw can't pass for column 0.
int FirstSetColumn(MemoryImage& img, int row, uint32_t word) {
    for (int x = 0; x < img.GetWidth(); ++x)
        if (At(img, x, row) == word)
            return x;
    return -1;
}

} // namespace

TEST(Graphics, NewContextDefaults) {
    MemoryImage img;
    img.Create(800, 600);
    Graphics g(&img);
    // The initial clip is the whole image, taken from its width and height.
    EXPECT_EQ(g.clipRect, Rect(0, 0, 800, 600));
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(g.GetBlendMode(), 0);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_TRUE(g.linearFilter);
    EXPECT_TRUE(g.writeColoredString);
    EXPECT_TRUE(g.GetCullDisabled());
    EXPECT_FALSE(g.isScreen);
    EXPECT_EQ(img.GetGraphics(), &g);
}

// Three contexts share one destination, yet it sees a single begin and, once all three are gone, a
// single end. Copying or cloning must not start another drawing session, and destroying a copy
// must not end one a second time.
TEST(Graphics, BeginsAndEndsDrawingOnceAndCopiesNever) {
    RecordingImage dest(10, 10);
    {
        Graphics g(&dest);
        Graphics copy(g);
        std::unique_ptr<Graphics> clone(g.Clone());
        EXPECT_EQ(dest.begins, 1);
    }
    EXPECT_EQ(dest.ends, 1);
    Graphics none(nullptr);
    none.FillRect(0, 0, 5, 5); // draws into the shared empty image
    EXPECT_EQ(none.clipRect, Rect(0, 0, 0, 0));
}

TEST(Graphics, TranslationTruncatesDifferentlyForFillsAndImages) {
    struct Case {
        float transX;
        int x;
        int fillColumn;
        int imageColumn;
    } cases[] = {{10.7f, 5, 15, 15}, {-0.5f, 3, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transX);
        auto fillTarget = MakeFilled(40, 2, 0xFF000000);
        auto imageTarget = MakeFilled(40, 2, 0xFF000000);
        auto dot = MakeFilled(1, 1, kWhite);
        {
            Graphics g(fillTarget.get());
            g.Translate(c.transX, 0.0f);
            g.SetColor(Color(255, 255, 255));
            g.FillRect(c.x, 0, 1, 1);
        }
        {
            Graphics g(imageTarget.get());
            g.Translate(c.transX, 0.0f);
            g.DrawImage(dot.get(), c.x, 0);
        }
        EXPECT_EQ(FirstSetColumn(*fillTarget, 0, kWhite), c.fillColumn);
        EXPECT_EQ(FirstSetColumn(*imageTarget, 0, kWhite), c.imageColumn);
    }
}

TEST(Graphics, LineIsClippedInDoublePrecision) {
    auto img = MakeFilled(20, 10, kBlack);
    Graphics g(img.get());
    g.ClipRect(0, 0, 10, 10);
    g.SetColor(Color(255, 255, 255));
    g.DrawLine(-10, 5, 20, 5);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(At(*img, x, y), (y == 5 && x < 10) ? kWhite : kBlack) << x << "," << y;

    RecordingImage rec(10, 10);
    Graphics r(&rec);
    r.DrawLine(-10, 5, 20, 5);
    // Endpoints are inclusive, so a line cut by a clip 10 wide ends at 9, not 10.
    EXPECT_EQ(rec.line, (std::vector<double>{0, 5, 9, 5}));
    rec.line.clear();
    // The y range crosses the clip, but both x values lie below 0, so the destination must not be
    // called at all.
    r.DrawLine(-10, -3, -1, 8); // wholly left of the clip
    EXPECT_TRUE(rec.line.empty());
}

// An outline that fits inside the clip goes to the destination as one DrawRect; one that crosses
// it is split into four edge fills, which can be clipped separately.
TEST(Graphics, DrawRectInsideIsOneOutlineAndOutsideFourFills) {
    RecordingImage rec(20, 20);
    Graphics g(&rec);
    g.DrawRect(0, 0, 9, 9);
    ASSERT_EQ(rec.outlines.size(), 1u);
    EXPECT_EQ(rec.outlines[0], Rect(0, 0, 9, 9));
    g.DrawRect(-2, 0, 9, 9);
    EXPECT_EQ(rec.fills.size(), 4u);
    // Zero alpha makes both calls return without reaching the destination, so the counts stay at 1
    // and 4.
    g.SetColor(Color(1, 2, 3, 0));
    g.DrawRect(0, 0, 9, 9);
    g.FillRect(0, 0, 9, 9);
    EXPECT_EQ(rec.outlines.size(), 1u);
    EXPECT_EQ(rec.fills.size(), 4u);

    // The outline covers (w + 1) by (h + 1) pixels either way.
    auto inside = MakeFilled(12, 12, kBlack);
    auto cut = MakeFilled(12, 12, kBlack);
    {
        Graphics a(inside.get());
        a.SetColor(Color(255, 255, 255));
        a.DrawRect(0, 0, 9, 9);
        Graphics b(cut.get());
        b.SetColor(Color(255, 255, 255));
        // Pushes this outline onto the four-fill path, whose pixels must match the single outline
        // except for the missing right edge.
        b.ClipRect(0, 0, 9, 12); // column 9 falls outside
        b.DrawRect(0, 0, 9, 9);
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // A 9 by 9 rectangle touches columns and rows 0 to 9, which is why 9 itself counts as
            // an edge.
            const bool edge = x <= 9 && y <= 9 && (x == 0 || y == 0 || x == 9 || y == 9);
            EXPECT_EQ(At(*inside, x, y), edge ? kWhite : kBlack) << x << "," << y;
            EXPECT_EQ(At(*cut, x, y), edge && x < 9 ? kWhite : kBlack) << x << "," << y;
        }
    }
}

TEST(Graphics, PopStateRestoresAndEmptyPopChangesNothing) {
    MemoryImage img;
    img.Create(50, 50);
    Graphics g(&img);
    auto font = std::make_shared<Font>();
    g.SetFont(font);
    g.PushState();
    g.SetColor(Color(1, 2, 3, 4));
    g.ClipRect(5, 5, 10, 10);
    g.Translate(3, 4);
    g.SetFont(nullptr);
    g.PopState();
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(g.clipRect, Rect(0, 0, 50, 50));
    EXPECT_EQ(g.transX, 0.0f);
    EXPECT_EQ(g.transY, 0.0f);
    EXPECT_EQ(g.GetFont(), font);
    // The stack is empty by now, so the next pop must leave this colour alone rather than fall
    // back to defaults.
    g.SetColor(Color(9, 9, 9));
    g.PopState();
    EXPECT_EQ(g.GetColor(), Color(9, 9, 9));
}

// Each word stores its own index, row * 10 + column, so a colour tells which pixel was read.
// GetPixel clamps to the nearest edge: (-5, 3) reads (0, 3), word 30, and (10, 10) reads (9, 9),
// word 99. IsOpaqueAt answers false outside the image instead.
TEST(Graphics, PixelReadsClampAndOpacityTestsDoNot) {
    std::vector<uint32_t> words(100);
    for (int i = 0; i < 100; ++i)
        words[size_t(i)] = 0xFF000000u | uint32_t(i);
    auto img = velk_test::MakeImage(10, 10, words);
    EXPECT_EQ(img->GetPixel(-5, 3), Color(words[30]));
    EXPECT_EQ(img->GetPixel(10, 10), Color(words[99]));
    EXPECT_TRUE(img->IsOpaqueAt(9, 9));
    EXPECT_FALSE(img->IsOpaqueAt(10, 10));
    EXPECT_FALSE(img->IsOpaqueAt(-1, 0));

    // A view at (4, 6) reads its parent there.
    std::shared_ptr<Image> parent(std::move(img));
    Image view;
    view.SetView(parent, Rect(4, 6, 3, 3));
    // View (0, 0) is parent (4, 6), so the word is 6 * 10 + 4 = 64.
    EXPECT_EQ(view.GetPixel(0, 0), Color(words[64]));
    Image::Lock lock(&view, Rect(1, 1, 2, 2), Image::LockRead);
    // The lock reports its rectangle in parent coordinates: (4 + 1, 6 + 1) = (5, 7), and its pixel
    // pointer starts there, at word 75.
    EXPECT_EQ(lock.rect, Rect(5, 7, 2, 2));
    ASSERT_NE(lock.pixels, nullptr);
    EXPECT_EQ(*lock.pixels, words[75]);

    // A plain Image without pixels reads as fully transparent and is never hit.
    Image base;
    EXPECT_EQ(base.GetPixel(0, 0), Color(0, 0, 0, 0));
    EXPECT_FALSE(base.HitTest(0, 0));
}

TEST(Graphics, ImageDrawOfSourcePastTheImageDrawsNothing) {
    auto dest = MakeFilled(10, 10, kBlack);
    auto src = MakeFilled(10, 10, kWhite);
    Graphics g(dest.get());
    const int32_t before = dest->GetChangeCount();
    // Columns 8 to 11 run past the source width of 10. The whole draw is dropped, not trimmed to
    // the two valid columns, and the unchanged count shows that the destination was not even
    // marked as modified.
    g.DrawImage(src.get(), 0, 0, Rect(8, 0, 4, 4));
    EXPECT_EQ(dest->GetChangeCount(), before);
    EXPECT_EQ(At(*dest, 0, 0), kBlack);
}

TEST(Graphics, NinePartBoxTilesEdgesAndCentreUncut) {
    // 30 x 30 source: part (i, j) of the 3 x 3 grid has colour 0xFF0000(10 * (3j + i + 1)).
    std::vector<uint32_t> words(900);
    const auto partColour = [](int i, int j) {
        return 0xFF000000u | uint32_t(10 * (3 * j + i + 1));
    };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            words[size_t(y * 30 + x)] = partColour(x / 10, y / 10);
    auto src = velk_test::MakeImage(30, 30, words);
    auto dest = MakeFilled(100, 50, kBlack);
    {
        Graphics g(dest.get());
        // With 10-pixel corners the middle spans 75 by 25, which is 7.5 by 2.5 tiles. The eighth
        // tile across would reach column 90, yet columns 85 to 94 must show the right-hand parts,
        // and nothing may spill past 95 or 45.
        g.DrawImageBox(Rect(0, 0, 95, 45), src.get());
    }
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            uint32_t want = kBlack;
            if (x < 95 && y < 45) {
                const int i = x < 10 ? 0 : (x >= 85 ? 2 : 1);
                const int j = y < 10 ? 0 : (y >= 35 ? 2 : 1);
                want = partColour(i, j);
            }
            ASSERT_EQ(At(*dest, x, y), want) << x << "," << y;
        }
    }
}

// The offset is half the size in integer division: 100 - 32 / 2 = 84, and for the odd size 100 -
// 31 / 2 = 85.
TEST(Graphics, CursorPictureIsCentred) {
    struct Case {
        int size, x, y, left, top;
    } cases[] = {{32, 100, 50, 84, 34}, {31, 100, 50, 85, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto dest = MakeFilled(200, 100, kBlack);
        std::shared_ptr<Image> picture = MakeFilled(c.size, c.size, kWhite);
        CursorImageDrawer drawer(picture);
        Graphics g(dest.get());
        drawer.Draw(g, c.x, c.y);
        // Probes the first and last pixels of the picture and their outside neighbours, which
        // fixes both position and size.
        EXPECT_EQ(At(*dest, c.left, c.top), kWhite);
        EXPECT_EQ(At(*dest, c.left - 1, c.top), kBlack);
        EXPECT_EQ(At(*dest, c.left, c.top - 1), kBlack);
        EXPECT_EQ(At(*dest, c.left + c.size - 1, c.top + c.size - 1), kWhite);
        EXPECT_EQ(At(*dest, c.left + c.size, c.top + c.size - 1), kBlack);
    }
    auto dest = MakeFilled(4, 4, kBlack);
    Graphics g(dest.get());
    const int32_t before = dest->GetChangeCount();
    // A drawer without a picture is allowed and must leave the destination unmodified.
    CursorImageDrawer(nullptr).Draw(g, 1, 1);
    EXPECT_EQ(dest->GetChangeCount(), before);
}
