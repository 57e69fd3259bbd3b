// The drawing context over memory images: defaults, translation, clipping,
// saved states, the nine-part box and the cursor drawer.
#include <gtest/gtest.h>

#include <string>

#include "image_helpers.h"
#include "velk/app/CursorDrawer.h"
#include "velk/d3d/D3DImage.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Transform.h"

using namespace Velk;
using velk_test::At;
using velk_test::MakeFilled;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Records the calls a context makes on its destination.
class RecordingImage : public Image {
public:
    // Only the size is set and there are no pixels. The size is what a context takes its first
    // clip from.
    RecordingImage(int w, int h) {
        width = w;
        height = h;
    }
    void FillRect(const Rect& r, const Color&, int) override { fills.push_back(r); }
    void DrawRect(const Rect& r, const Color&, int) override { outlines.push_back(r); }
    // Keeps only the latest line, replacing the one before, while fills and outlines pile up.
    void DrawLine(double x1, double y1, double x2, double y2, const Color&, int) override {
        line = {x1, y1, x2, y2};
    }
    void begin_draw() override { ++begins; }
    void end_draw() override { ++ends; }
    std::vector<Rect> fills, outlines;
    std::vector<double> line;
    int begins = 0, ends = 0;
};

// Answers -1 when the row does not hold the word, which matches no expected column.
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
    EXPECT_EQ(g.clipRect, Rect(0, 0, 800, 600));
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(g.GetBlendMode(), 0);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_TRUE(g.linearFilter);
    EXPECT_TRUE(g.writeColoredString);
    EXPECT_TRUE(g.GetCullDisabled());
    EXPECT_FALSE(g.isScreen);
    // While a context is open on an image, the image can name it.
    EXPECT_EQ(img.GetGraphics(), &g);
}

TEST(Graphics, BeginsAndEndsDrawingOnceAndCopiesNever) {
    RecordingImage dest(10, 10);
    {
        Graphics g(&dest);
        // Three contexts share the destination, but only the first one began the drawing. If a
        // copy ended it as well, the destination would see more ends than begins.
        Graphics copy(g);
        std::unique_ptr<Graphics> clone(g.Clone());
        EXPECT_EQ(dest.begins, 1);
    }
    EXPECT_EQ(dest.ends, 1);
    // The empty image gives an empty clip, so a fill through a context without a destination has
    // nothing to touch.
    Graphics none(nullptr);
    none.FillRect(0, 0, 5, 5); // draws into the shared empty image
    EXPECT_EQ(none.clipRect, Rect(0, 0, 0, 0));
}

TEST(Graphics, TranslationTruncatesDifferentlyForFillsAndImages) {
    // For -0.5 and 3 the fill cuts the sum 2.5 to 2, while the image draw cuts the translation to
    // 0 first and lands on 3. For 10.7 and 5 both ways give 15, so only the negative case tells
    // them apart.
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
    // Every pixel is looked at, so a line that ran past the clip into columns 10 to 19 would be
    // caught too.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(At(*img, x, y), (y == 5 && x < 10) ? kWhite : kBlack) << x << "," << y;

    RecordingImage rec(10, 10);
    Graphics r(&rec);
    r.DrawLine(-10, 5, 20, 5);
    // The right end becomes 9, the last column inside the clip, and not the clip's width of 10.
    EXPECT_EQ(rec.line, (std::vector<double>{0, 5, 9, 5}));
    // Emptied first, so that any line passed on by the next call would show.
    rec.line.clear();
    r.DrawLine(-10, -3, -1, 8); // wholly left of the clip
    EXPECT_TRUE(rec.line.empty());
}

TEST(Graphics, DrawRectInsideIsOneOutlineAndOutsideFourFills) {
    RecordingImage rec(20, 20);
    Graphics g(&rec);
    // The outline reaches column and row 9 and lies wholly inside the clip, so the destination can
    // draw it in one call.
    g.DrawRect(0, 0, 9, 9);
    ASSERT_EQ(rec.outlines.size(), 1u);
    EXPECT_EQ(rec.outlines[0], Rect(0, 0, 9, 9));
    // The left edge is now outside. The outline is split into four fills, one for each side, which
    // can be clipped singly.
    g.DrawRect(-2, 0, 9, 9);
    EXPECT_EQ(rec.fills.size(), 4u);
    // With alpha 0 neither call reaches the destination, so both counts below stay as they were.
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
        // One context takes the single outline and the other the four fills; apart from the cut
        // column the pixels must agree.
        b.ClipRect(0, 0, 9, 12); // column 9 falls outside
        b.DrawRect(0, 0, 9, 9);
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // A size of 9 marks columns and rows 0 to 9, ten pixels along each side.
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
    // The font is taken away after the push, so getting it back below can only come from the saved
    // state.
    g.SetFont(nullptr);
    g.PopState();
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(g.clipRect, Rect(0, 0, 50, 50));
    EXPECT_EQ(g.transX, 0.0f);
    EXPECT_EQ(g.transY, 0.0f);
    EXPECT_EQ(g.GetFont(), font);
    g.SetColor(Color(9, 9, 9));
    // The one saved state is already used up, so this pop must leave the new colour alone.
    g.PopState();
    EXPECT_EQ(g.GetColor(), Color(9, 9, 9));
}

TEST(Graphics, PixelReadsClampAndOpacityTestsDoNot) {
    // Each word carries its own index in the low byte, row * 10 + column, so a value that is read
    // tells which pixel it came from.
    std::vector<uint32_t> words(100);
    for (int i = 0; i < 100; ++i)
        words[size_t(i)] = 0xFF000000u | uint32_t(i);
    auto img = velk_test::MakeImage(10, 10, words);
    // Coordinates outside move to the nearest edge: (-5, 3) reads column 0 of row 3, word 30, and
    // (10, 10) reads (9, 9), word 99.
    EXPECT_EQ(img->GetPixel(-5, 3), Color(words[30]));
    EXPECT_EQ(img->GetPixel(10, 10), Color(words[99]));
    EXPECT_TRUE(img->IsOpaqueAt(9, 9));
    // The opacity test does not move the point to the edge. Pixel (9, 9) is opaque, and still (10,
    // 10) answers false.
    EXPECT_FALSE(img->IsOpaqueAt(10, 10));
    EXPECT_FALSE(img->IsOpaqueAt(-1, 0));

    // A view at (4, 6) reads its parent there.
    std::shared_ptr<Image> parent(std::move(img));
    Image view;
    view.SetView(parent, Rect(4, 6, 3, 3));
    // The view's origin is column 4 of row 6 in the parent, word 64.
    EXPECT_EQ(view.GetPixel(0, 0), Color(words[64]));
    // The lock's rectangle is given in the view's coordinates and comes back in the parent's: (1,
    // 1) + (4, 6) = (5, 7). The pointer stands on that first pixel, word 7 * 10 + 5 = 75.
    Image::Lock lock(&view, Rect(1, 1, 2, 2), Image::LockRead);
    EXPECT_EQ(lock.rect, Rect(5, 7, 2, 2));
    ASSERT_NE(lock.pixels, nullptr);
    EXPECT_EQ(*lock.pixels, words[75]);

    // An image with neither pixels nor a parent reads as clear black and is never hit.
    Image base;
    EXPECT_EQ(base.GetPixel(0, 0), Color(0, 0, 0, 0));
    EXPECT_FALSE(base.HitTest(0, 0));
}

TEST(Graphics, ImageDrawOfSourcePastTheImageDrawsNothing) {
    auto dest = MakeFilled(10, 10, kBlack);
    auto src = MakeFilled(10, 10, kWhite);
    Graphics g(dest.get());
    // The change count shows a write anywhere in the image, where a look at one pixel could miss
    // it.
    const int32_t before = dest->GetChangeCount();
    // The source columns 8 to 11 run past the width of 10. The whole draw is dropped; the two
    // columns that do exist are not drawn either.
    g.DrawImage(src.get(), 0, 0, Rect(8, 0, 4, 4));
    EXPECT_EQ(dest->GetChangeCount(), before);
    EXPECT_EQ(At(*dest, 0, 0), kBlack);
}

TEST(Graphics, NinePartBoxTilesEdgesAndCentreUncut) {
    // 30 x 30 source: part (i, j) of the 3 x 3 grid has colour 0xFF0000(10 * (3j + i + 1)).
    std::vector<uint32_t> words(900);
    // The nine parts get blue values from 10 to 90, all different, so a pixel tells which part it
    // came from.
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
        // With corners of 10 the middle is 75 wide and 25 high, which is 7.5 and 2.5 tiles. The
        // part tiles at the end must neither show over the right and bottom parts nor leave the
        // box.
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
            // Stops at the first wrong pixel; a shifted tile would otherwise report thousands.
            ASSERT_EQ(At(*dest, x, y), want) << x << "," << y;
        }
    }
}

TEST(Graphics, CursorPictureIsCentred) {
    struct Case {
        // Half the size is taken in whole pixels: 32 / 2 = 16 puts the left edge at 100 - 16 = 84,
        // and 31 / 2 = 15 puts it at 85.
        int size, x, y, left, top;
    } cases[] = {{32, 100, 50, 84, 34}, {31, 100, 50, 85, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto dest = MakeFilled(200, 100, kBlack);
        std::shared_ptr<Image> picture = MakeFilled(c.size, c.size, kWhite);
        CursorImageDrawer drawer(picture);
        Graphics g(dest.get());
        drawer.Draw(g, c.x, c.y);
        // The pixels just inside and just outside two opposite corners fix both the place and the
        // size of the picture.
        EXPECT_EQ(At(*dest, c.left, c.top), kWhite);
        EXPECT_EQ(At(*dest, c.left - 1, c.top), kBlack);
        EXPECT_EQ(At(*dest, c.left, c.top - 1), kBlack);
        EXPECT_EQ(At(*dest, c.left + c.size - 1, c.top + c.size - 1), kWhite);
        EXPECT_EQ(At(*dest, c.left + c.size, c.top + c.size - 1), kBlack);
    }
    auto dest = MakeFilled(4, 4, kBlack);
    Graphics g(dest.get());
    const int32_t before = dest->GetChangeCount();
    // A drawer without a picture must leave the destination unchanged and not fail on the null
    // pointer.
    CursorImageDrawer(nullptr).Draw(g, 1, 1);
    EXPECT_EQ(dest->GetChangeCount(), before);
}

namespace {

// Records the image draws a context hands its destination: the kind of call,
// the destination position or rectangle and the source rectangle.
template <class Base> class ImageDrawRecorder : public Base {
public:
    ImageDrawRecorder(int w, int h) {
        // The base is a template parameter, so its members are found only through this.
        this->width = w;
        this->height = h;
    }
    // One record serves all kinds of call. Fields that a kind does not use keep their zero values.
    struct Call {
        std::string kind;
        double x = 0, y = 0;
        Rect dest, src;
        double angle = 0, cx = 0, cy = 0;
        Matrix3 matrix;
        bool linearFilter = false;
    };
    void BlitImage(Image*, int x, int y, const Rect& src, const Color&, int) override {
        calls.push_back(Make("plain", x, y, Rect(), src));
    }
    void BlitImageF(Image*, float x, float y, const Rect& src, const Rect&, const Color&,
                    int) override {
        calls.push_back(Make("float", x, y, Rect(), src));
    }
    void BlitImageMirrored(Image*, int x, int y, const Rect& src, const Color&, int) override {
        calls.push_back(Make("mirrored", x, y, Rect(), src));
    }
    // The place is part of the destination rectangle here, so x and y are recorded as 0.
    void BlitImageStretched(Image*, const Rect& dest, const Rect& src, const Rect&, const Color&,
                            int, bool) override {
        calls.push_back(Make("stretched", 0, 0, dest, src));
    }
    void BlitImageStretchedMirrored(Image*, const Rect& dest, const Rect& src, const Rect&,
                                    const Color&, int, bool) override {
        calls.push_back(Make("stretched mirrored", 0, 0, dest, src));
    }
    void BlitImageRotated(Image*, float x, float y, const Rect& src, const Rect&, const Color&, int,
                          double angle, float cx, float cy) override {
        Call c = Make("rotated", x, y, Rect(), src);
        c.angle = angle;
        c.cx = cx;
        c.cy = cy;
        calls.push_back(c);
    }
    void BlitImageMatrix(Image*, float x, float y, const Matrix3& m, const Rect& clip, const Color&,
                         int, const Rect& src, bool linearFilter) override {
        // A matrix draw has no destination rectangle, so the clip is kept in dest.
        Call c = Make("matrix", x, y, clip, src);
        c.matrix = m;
        c.linearFilter = linearFilter;
        calls.push_back(c);
    }
    std::vector<Call> calls;

private:
    static Call Make(const char* kind, double x, double y, const Rect& dest, const Rect& src) {
        Call c;
        c.kind = kind;
        c.x = x;
        c.y = y;
        c.dest = dest;
        c.src = src;
        return c;
    }
};

// Compares the floats exactly. That is fair only for matrices worked out by the same steps, such
// as those of a transform and its copy.
bool SameMatrix(const Matrix3& a, const Matrix3& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.m[r][c] != b.m[r][c])
                return false;
    return true;
}

} // namespace

TEST(Graphics, TransformedDrawPicksThePathFromTheTransform) {
    // A 10 x 6 picture centred on (50, 30) of a context translated by (100, 200).
    auto picture = MakeFilled(10, 6, kWhite);
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*build)(Transform&);
        bool subpixel;
        const char* kind;
        // The centre lies at (150, 230), so the corner is 150 - 5 = 145 and 230 - 3 = 227, and
        // sub-pixel draws add a half to each. With the translation, 145 + 3.7 = 148.7 becomes 149
        // and 227 - 2.2 = 224.8 becomes 225.
        double x, y;
        // Used by the stretched kinds alone. Scaled by 2 and 3 the picture is 20 x 18, and its
        // corner is 150 - 10 = 140 and 230 - 9 = 221. When mirrored, the corner is the right edge,
        // 150 + 5 = 155, and the width runs back from there.
        Rect dest;
        // The turning point is counted from the picture's top left corner. The whole-pixel draw
        // cuts its place, 100 + 51.5 = 151.5, to 151, while the sub-pixel draw keeps 100 + 50 -
        // 2.75 + 0.5 = 147.75.
        double angle, cx, cy;
    };
    // clang-format off
    const Case cases[] = {
        {"identity", [](Transform&) {}, false, "plain", 145, 227, {}, 0, 0, 0},
        {"identity, sub-pixel", [](Transform&) {}, true, "float", 145.5, 227.5, {}, 0, 0, 0},
        {"translated", [](Transform& t) { t.Translate(3.7f, -2.2f); }, false,
         "plain", 149, 225, {}, 0, 0, 0},
        {"mirrored", [](Transform& t) { t.Scale(-1, 1); }, false,
         "mirrored", 145, 227, {}, 0, 0, 0},
        {"stretched", [](Transform& t) { t.Scale(2, 3); }, false,
         "stretched", 0, 0, {140, 221, 20, 18}, 0, 0, 0},
        // Mirrored and stretched: the rectangle keeps the negative width the
        // mirror gives it.
        {"mirrored and stretched", [](Transform& t) { t.Scale(-1, 2); }, false,
         "stretched mirrored", 0, 0, {155, 224, -10, 12}, 0, 0, 0},
        // The pre-translation moves the turning point, the post-translation
        // the picture: dx = 5 - 2 = 3, dy = 3 - 1 = 2, gx = 50 + 4 - 3 + 0.5.
        {"rotated", [](Transform& t) { t.Translate(2, 1); t.Rotate(0.5f); t.Translate(4, 6); },
         false, "rotated", 151, 234, {}, 0.5, 3, 2},
        {"rotated, sub-pixel", [](Transform& t) { t.Translate(2.25f, 1); t.Rotate(0.5f); },
         true, "rotated", 147.75, 228.5, {}, 0.5, 2.75, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDrawRecorder<Image> dest(400, 400);
        Graphics g(&dest);
        g.Translate(100, 200);
        Transform t;
        c.build(t);
        if (c.subpixel)
            g.DrawImageTransformedF(picture.get(), t, 50, 30);
        else
            g.DrawImageTransformed(picture.get(), t, 50, 30);
        // Exactly one call must come through, and the record read next has to exist.
        ASSERT_EQ(dest.calls.size(), 1u);
        const auto& call = dest.calls[0];
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.src, Rect(0, 0, 10, 6));
        // Matches both the plain and the mirrored stretch, for which only the rectangle was
        // recorded.
        if (call.kind.find("stretched") != std::string::npos) {
            EXPECT_EQ(call.dest, c.dest);
        } else {
            EXPECT_DOUBLE_EQ(call.x, c.x);
            EXPECT_DOUBLE_EQ(call.y, c.y);
        }
        EXPECT_FLOAT_EQ(float(call.angle), float(c.angle));
        EXPECT_DOUBLE_EQ(call.cx, c.cx);
        EXPECT_DOUBLE_EQ(call.cy, c.cy);
    }
}

TEST(Graphics, AStretchPastTheIntRangeGivesTheWidestRectangleNotAWrappedOne) {
    auto picture = MakeFilled(10, 6, kWhite);
    ImageDrawRecorder<Image> dest(400, 400);
    Graphics g(&dest);
    Transform t;
    // A width of 10 becomes 1e31, far beyond an int. Converting such a float directly is undefined
    // in C++, so the size has to be limited before the conversion.
    t.Scale(1e30f, 1e30f);
    g.DrawImageTransformed(picture.get(), t, 50, 30);
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].kind, "stretched");
    EXPECT_EQ(dest.calls[0].dest.width, 2147483647);
    EXPECT_EQ(dest.calls[0].dest.height, 2147483647);
}

TEST(Graphics, GeneralTransformsAndScreenSubPixelDrawsGoThroughTheMatrix) {
    auto picture = MakeFilled(10, 6, kWhite);
    Transform general;
    general.Scale(2, 1);
    general.Rotate(0.25f); // a turn after a scale has no simple form
    // The rest of the test means nothing unless the transform really is of the general kind.
    ASSERT_TRUE(general.general);
    // Copied before the draw, so that the expected matrix does not depend on anything the draw may
    // do to the original.
    Transform copy = general;

    ImageDrawRecorder<Image> dest(400, 400);
    Graphics g(&dest);
    g.Translate(100, 200);
    g.SetLinearFilter(false);
    // The translation moves the clip to (100, 200), and the 400 x 400 destination then cuts its
    // height from 300 to 200.
    g.ClipRect(0, 0, 300, 300);
    g.DrawImageTransformed(picture.get(), general, Rect(1, 2, 5, 3), 50, 30, false);
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].kind, "matrix");
    // The matrix draw is given the centre itself, 100 + 50 and 200 + 30, with neither half the
    // source size taken off nor a half pixel added.
    EXPECT_DOUBLE_EQ(dest.calls[0].x, 150);
    EXPECT_DOUBLE_EQ(dest.calls[0].y, 230);
    EXPECT_EQ(dest.calls[0].src, Rect(1, 2, 5, 3));
    EXPECT_EQ(dest.calls[0].dest, Rect(100, 200, 300, 200)); // the clip
    EXPECT_FALSE(dest.calls[0].linearFilter);
    EXPECT_TRUE(SameMatrix(dest.calls[0].matrix, copy.GetMatrix()));

    // On the screen a sub-pixel draw takes the matrix even for a plain
    // translation, and a stale matrix is rebuilt without touching the caller's
    // transform.
    ImageDrawRecorder<D3dScreenImage> screen(400, 400);
    Graphics s(&screen);
    // The context knows the screen by the type of its destination; a recorder over plain Image
    // would not count as one.
    EXPECT_TRUE(s.isScreen);
    Transform moved;
    moved.Translate(7, 9);
    // Translate only marks the matrix as out of date. The draw below therefore meets a transform
    // whose matrix has not been built yet.
    ASSERT_TRUE(moved.dirty);
    s.DrawImageTransformedF(picture.get(), moved, 50, 30);
    s.DrawImageTransformed(picture.get(), moved, 50, 30);
    ASSERT_EQ(screen.calls.size(), 2u);
    EXPECT_EQ(screen.calls[0].kind, "matrix");
    EXPECT_EQ(screen.calls[0].src, Rect(0, 0, 10, 6));
    // The third column holds the translation, so 7 and 9 show that the matrix handed over was up
    // to date.
    EXPECT_EQ(screen.calls[0].matrix.m[0][2], 7.0f);
    EXPECT_EQ(screen.calls[0].matrix.m[1][2], 9.0f);
    // Still marked after both draws, so the rebuilding was done on a copy.
    EXPECT_TRUE(moved.dirty);
    // The same transform drawn to whole pixels takes the simple path even on the screen.
    EXPECT_EQ(screen.calls[1].kind, "plain");
}
