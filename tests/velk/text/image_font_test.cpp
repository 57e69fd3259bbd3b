/*
 * Tests fonts made of image layers, from descriptor parsing through measuring to the pixels drawn.
 * TestFont() takes extra descriptor commands on top of a base font with advance 5 and height 6, so
 * expected numbers are small sums on 5 and 6. Changing the point size, scale or tags changes which
 * layers are active and how large they are, and the next measurement or drawing must reflect it.
 * Duplicates share one reference-counted block of font data while keeping their own size and tags.
 */
#include "font_fixture.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace Velk;
using font_test::Canvas;
using velk_test::At;

namespace {

class ImageFontTest : public font_test::FontFixture {
protected:
    // Draws text in colour c at x 0, baseline 6 onto a fresh white canvas.
    std::unique_ptr<MemoryImage> Draw(ImageFont& f, const std::wstring& text, Color c = Color(255, 0, 0),
                                      uint32_t background = 0xFFFFFFFFu) {
        auto img = Canvas(80, 30, background);
        Graphics g(img.get());
        g.SetColor(c);
        // The font is called directly, so no colour codes or justification of Graphics come into
        // play; the clip is the context's own.
        f.DrawString(g, 0, 6, text, c, g.clipRect);
        return img;
    }
    // The comparison is exact, so a pixel changed by a single step counts as touched.
    static bool Untouched(MemoryImage& img, uint32_t background = 0xFFFFFFFFu) {
        for (uint32_t p : velk_test::Words(img))
            if (p != background)
                return false;
        return true;
    }
};

// Compares the four bytes, alpha included, and allows 2 steps for rounding in tinting and
// blending.
bool Near(uint32_t p, uint32_t want) {
    for (int s = 0; s < 32; s += 8) {
        // Signed values, so that the difference may go below zero before abs.
        const int a = int(p >> s & 0xFF), b = int(want >> s & 0xFF);
        if (std::abs(a - b) > 2)
            return false;
    }
    return true;
}

} // namespace

TEST_F(ImageFontTest, ALayerOutsideThePointRangeLeavesTheFontEmpty) {
    // The range starts at 14, so size 12 leaves no active layer and the metrics fall to 0. The
    // upper bound of -1 does not shut out 14, and the lower bound is inclusive, as the second half
    // shows.
    auto f = TestFont(L"LayerPointRange Main 14 -1; SetDefaultPointSize 12;");
    EXPECT_EQ(f->GetPointSize(), 12);
    EXPECT_TRUE(f->GetActiveLayers().empty());
    EXPECT_EQ(f->StringWidth(L"abc"), 0);
    EXPECT_EQ(f->GetAscent() | f->GetHeight() | f->GetAscentPadding() | f->GetLineSpacingOffset(), 0);
    EXPECT_TRUE(Untouched(*Draw(*f, L"abc")));
    f->SetPointSize(14);
    EXPECT_EQ(f->StringWidth(L"abc"), 15);
    EXPECT_EQ(f->GetHeight(), 6);
}

TEST_F(ImageFontTest, TagsSelectLayers) {
    auto f = TestFont(L"LayerRequireTags Main ('BOLD');");
    EXPECT_EQ(f->StringWidth(L"a"), 0);
    // Tag names ignore case, and the result tells whether the set of tags changed: adding BOLD
    // after bold answers false, as does removing it twice.
    EXPECT_TRUE(f->AddTag("bold"));
    EXPECT_EQ(f->StringWidth(L"a"), 5);
    EXPECT_TRUE(f->HasTag("bold"));
    EXPECT_FALSE(f->AddTag("BOLD"));
    EXPECT_TRUE(f->RemoveTag("Bold"));
    EXPECT_FALSE(f->RemoveTag("bold"));
    EXPECT_EQ(f->StringWidth(L"a"), 0);

    // The reverse rule: the layer is active until the excluded tag is added.
    auto g = TestFont(L"LayerExcludeTags Main ('small');");
    EXPECT_EQ(g->StringWidth(L"a"), 5);
    g->AddTag("Small");
    EXPECT_EQ(g->StringWidth(L"a"), 0);
}

TEST_F(ImageFontTest, ShadowsOfLowerOrderAreDrawnBeforeEveryMainGlyph) {
    // The offset of -5 is one advance, so the shadow of b, drawn at 5 - 5 = 0, lands exactly on a.
    // The multiplier zeroes the colour and keeps alpha, which makes the shadow black.
    const std::wstring shadow = L"CreateLayerFrom Shadow Main; LayerSetOffset Shadow (-5 0);"
                                L"LayerSetColorMult Shadow (0 0 0 1);";
    // Without an order the shadow of b is drawn after a and covers it.
    EXPECT_TRUE(Near(At(*Draw(*TestFont(shadow), L"ab"), 1, 2), 0xFF000000u));
    auto f = TestFont(shadow + L"LayerSetBaseOrder Shadow -1;");
    auto img = Draw(*f, L"ab");
    // With order -1 both shadows come first, so a is painted over the shadow of b and stays red.
    EXPECT_TRUE(Near(At(*img, 1, 2), 0xFFFF0000u));
    EXPECT_TRUE(Near(At(*img, 6, 2), 0xFFFF0000u));
}

TEST_F(ImageFontTest, DrawModeOfALayerOverridesTheContext) {
    // A dark grey keeps the sum below 255: additive drawing gives 0x40 + 0x20 = 0x60, while normal
    // drawing of an opaque glyph replaces the ground with 0x20.
    const Color dim(0x20, 0x20, 0x20);
    auto added = Draw(*TestFont(L"LayerSetDrawMode Main 1;"), L"a", dim, 0xFF404040u);
    EXPECT_TRUE(Near(At(*added, 1, 2), 0xFF606060u)) << std::hex << At(*added, 1, 2);
    auto normal = Draw(*TestFont(), L"a", dim, 0xFF404040u);
    EXPECT_TRUE(Near(At(*normal, 1, 2), 0xFF202020u)) << std::hex << At(*normal, 1, 2);
}

TEST_F(ImageFontTest, ScaleDoublesAdvancesAndDrawsFromAScaledSheet) {
    auto f = TestFont(L"LayerSetCharWidths Main ('b') (3);");
    f->SetScale(2);
    // Advances are 5 and 3, so the doubled text is 10 + 6 = 16 wide.
    EXPECT_EQ(f->StringWidth(L"ab"), 16);
    EXPECT_EQ(f->GetHeight(), 12);
    EXPECT_EQ(f->GetAscent(), 12);
    const ActiveFontLayer& A = f->GetActiveLayers().front();
    // At this scale the layer has a resized sheet of its own instead of the one in the font data.
    EXPECT_TRUE(A.ownsImage);
    EXPECT_EQ(A.scaledImage->GetWidth(), 8 * 8); // eight glyphs 4 wide, doubled
    EXPECT_EQ(A.scaledImage->GetHeight(), 12);
    auto img = Canvas(80, 30);
    Graphics g(img.get());
    f->DrawString(g, 0, 12, L"a", Color(255, 0, 0), g.clipRect);
    // The 4 by 6 box becomes 8 by 12 with its top at row 0, so (7, 11) is its last pixel and x 8
    // is already outside.
    EXPECT_TRUE(Near(At(*img, 7, 11), 0xFFFF0000u));
    EXPECT_EQ(At(*img, 8, 11), 0xFFFFFFFFu);
    f->SetScale(1.5);
    EXPECT_EQ(f->CharWidth(L'b'), 4); // 3 x 1.5 truncated
    f->SetScale(1);
    EXPECT_EQ(f->GetActiveLayers().size(), 0u + (f->StringWidth(L"a"), 1u));
    // Back at scale 1 no copy is needed and the layer points at the original sheet again.
    EXPECT_EQ(f->GetActiveLayers().front().scaledImage, f->GetFontData()->fontLayerList.front().image);
}

TEST_F(ImageFontTest, PointSizeScalesALayerMadeForAnother) {
    // The layer is made for size 10, so at 10 the factor is 1 and the sheet is used as it is. At
    // 20 the factor is 2: advance 5 becomes 10, padding 2 becomes 4, and a scaled sheet is owned.
    auto f = TestFont(L"LayerSetPointSize Main 10; SetDefaultPointSize 10; LayerSetAscentPadding Main 2;");
    EXPECT_EQ(f->StringWidth(L"a"), 5);
    EXPECT_TRUE(f->GetActiveLayers().front().scaledImage == f->GetFontData()->fontLayerList.front().image);
    f->SetPointSize(20);
    EXPECT_EQ(f->StringWidth(L"a"), 10);
    EXPECT_EQ(f->GetAscentPadding(), 4);
    EXPECT_TRUE(f->GetActiveLayers().front().ownsImage);
}

TEST_F(ImageFontTest, NoColourCharactersKeepTheirSheetColours) {
    // Registered before TestFont, because loading the descriptor asks for this image. It is blue,
    // so that a red tint on it would show.
    app.images["fonts/star.png"] = font_test::Sheet(4, 6, 0xFF0000FFu);
    auto f = TestFont(L"CreateLayer Star; LayerSetImage Star 'star.png'; LayerSetImageMap Star ('*') ((0 0 4 6));"
                  L"LayerSetCharWidths Star ('*') (5); LayerSetAscent Star 6;"
                  L"Define nocolorcharlist ('*' ',' 'x');");
    // Define names ignore case. Elements are joined with a comma and a space, so the comma element
    // itself shows up as the doubled comma.
    EXPECT_EQ(f->GetDefine("NoColorCharList"), L"(*, ,, x)");
    EXPECT_EQ(f->GetDefine("undefined"), L"");
    auto img = Draw(*f, L"*a", Color(255, 0, 0));
    EXPECT_TRUE(Near(At(*img, 1, 2), 0xFF0000FFu)) << std::hex << At(*img, 1, 2);
    EXPECT_TRUE(Near(At(*img, 6, 2), 0xFFFF0000u));
    // Keeping the sheet's colours does not exempt a character from the alpha of the draw: at alpha
    // 0 nothing appears.
    auto faint = Draw(*f, L"*", Color(255, 0, 0, 0));
    EXPECT_TRUE(Untouched(*faint));
}

TEST_F(ImageFontTest, KerningSpacingAndWidthOutAgree) {
    auto f = TestFont(L"LayerSetKerningPairs Main ('ab' 'ba') (-2 3); LayerSetSpacing Main 1;"
                  L"LayerSetCharOffsets Main ('b') ((1 -1));");
    // The arguments are the character and the one before it, so this is b after a: width 5,
    // spacing 1, kerning -2. CharWidth alone includes neither spacing nor kerning.
    EXPECT_EQ(f->CharWidthKern(L'b', L'a'), 5 + 1 - 2);
    EXPECT_EQ(f->CharWidthKern(L'a', L'b'), 5 + 1 + 3);
    EXPECT_EQ(f->CharWidth(L'a'), 5);
    const std::wstring text = L"abac";
    auto img = Canvas(80, 30);
    Graphics g(img.get());
    std::vector<Rect> areas;
    int width = -1;
    f->DrawStringEx(g, 3, 10, text, Color(255, 0, 0), g.clipRect, &areas, &width);
    // The width reported by drawing must equal the measured one, or text laid out from StringWidth
    // would not fit what is drawn.
    EXPECT_EQ(width, f->StringWidth(text));
    ASSERT_EQ(areas.size(), 4u);
    EXPECT_EQ(areas[0], Rect(3, 4, 4, 6));
    // The pen stands at 3 + 5 + 1 - 2 = 7 and the offset adds 1. Vertically the box starts at 10 -
    // 6 = 4, and the offset of -1 lifts it to 3.
    EXPECT_EQ(areas[1], Rect(3 + 5 + 1 - 2 + 1, 3, 4, 6)); // kerned, spaced, offset (y up)
}

TEST_F(ImageFontTest, NarrowTextUsesPageZeroAndSignedKerningKeys) {
    // Where char is signed, the byte 0xE9 widens to 0xFFE9. Kerning uses that key while the width
    // comes from the entry of 0x00E9, so the two pairs are given different values to tell them
    // apart.
    auto f = TestFont(L"LayerSetImageMap Main ('\u00e9') ((0 0 4 6)); LayerSetCharWidths Main ('\u00e9') (7);"
                  L"LayerSetKerningPairs Main ('a\uffe9' 'a\u00e9') (-2 -1);");
    EXPECT_EQ(f->CharWidth('\xe9'), 7);
    EXPECT_EQ(f->CharWidthKern('\xe9', 'a'), 5);      // key 0xFFE9
    EXPECT_EQ(f->CharWidthKern(L'\u00e9', L'a'), 6); // key 0x00E9
    // a is 5 wide and the accented letter after it is 7 - 2 = 5.
    EXPECT_EQ(f->StringWidth(std::string("a\xe9")), 10);
    auto img = Canvas(80, 30);
    Graphics g(img.get());
    int width = 0;
    f->DrawStringEx(g, 0, 6, std::string("ab"), Color(255, 0, 0), g.clipRect, nullptr, &width);
    EXPECT_EQ(width, 10);
    EXPECT_TRUE(Near(At(*img, 6, 2), 0xFFFF0000u));
}

TEST_F(ImageFontTest, CharactersBeyondSixteenBitsHaveNoGlyph) {
    auto f = TestFont();
    EXPECT_EQ(f->StringWidth(L"\U0001F600"), 0);
    // The character without a glyph adds nothing, and the a before it still counts.
    EXPECT_EQ(f->StringWidth(L"a\U0001F600"), 5);
    EXPECT_EQ(f->CharWidth(wchar_t(-1)), 0);
    EXPECT_TRUE(Untouched(*Draw(*f, L"\U0001F600\U0010FFFF")));
    // A character on an absent page uses page 0's entry of its low byte.
    EXPECT_EQ(f->CharWidth(L'\u0561'), 5);
}

TEST_F(ImageFontTest, DuplicatesAreIndependentAndShareTheData) {
    auto f = TestFont(L"LayerSetPointSize Main 10; SetDefaultPointSize 10;");
    std::unique_ptr<Font> copy(f->Duplicate());
    // A view for the ImageFont methods; copy keeps ownership, so dup must not be used after
    // copy.reset().
    auto* dup = static_cast<ImageFont*>(copy.get());
    EXPECT_EQ(dup->GetFontData(), f->GetFontData());
    EXPECT_EQ(f->GetFontData()->refCount.load(), 2);
    // The size and the tag are set on the duplicate alone; f keeps its width of 5 and has no tag,
    // although both read the same font data.
    dup->SetPointSize(20);
    dup->AddTag("x");
    EXPECT_EQ(dup->StringWidth(L"a"), 10);
    EXPECT_EQ(f->StringWidth(L"a"), 5);
    EXPECT_FALSE(f->HasTag("x"));
    copy.reset();
    EXPECT_EQ(f->GetFontData()->refCount.load(), 1);
}

TEST_F(ImageFontTest, ThreadsDuplicatingAndDroppingFreeTheDataOnce) {
    auto f = TestFont();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&f] {
            // The threads share f and the data block. Each one measures on copies that it alone
            // holds, so what they contend for is the reference count.
            std::unique_ptr<Font> own(f->Duplicate());
            for (int i = 0; i < 200; ++i) {
                std::unique_ptr<Font> copy(own->Duplicate());
                EXPECT_EQ(copy->StringWidth(L"ab"), 10);
            }
        });
    for (auto& t : threads)
        t.join();
    // Read after the joins, when the threads' fonts are gone and f holds the last reference. A
    // lost increment or decrement would leave another number.
    EXPECT_EQ(f->GetFontData()->refCount.load(), 1);
}

TEST_F(ImageFontTest, ReloadOntoABrokenDescriptorLeavesAnEmptyFont) {
    auto f = TestFont();
    EXPECT_EQ(f->StringWidth(L"a"), 5);
    // The draw mode 7 makes the load fail, so the font is expected to be empty instead of keeping
    // its old glyphs.
    Write("fonts/test.txt", L"CreateLayer Main; LayerSetDrawMode Main 7;");
    f->Reload();
    EXPECT_FALSE(f->GetFontData()->initialized);
    EXPECT_EQ(f->CharWidthKern(L'a', L'b'), 0);
    EXPECT_EQ(f->GetHeight(), 0);
    EXPECT_TRUE(Untouched(*Draw(*f, L"ab")));
    // Exactly one entry, although the font has been measured and drawn since the failed load.
    EXPECT_EQ(boxes.size(), 1u);
    Write("fonts/test.txt", TestFontText());
    // The same object recovers once the descriptor is good again.
    f->Reload();
    EXPECT_EQ(f->StringWidth(L"ab"), 10);
}

TEST_F(ImageFontTest, HostileScalesNeverThrow) {
    // The width of a is already the largest int, so a scale above 1 takes it out of range, and
    // converting such a double to int without a clamp is undefined.
    auto f = TestFont(L"LayerSetCharWidths Main ('a') (2147483647);");
    for (double s : {std::nan(""), 0.0, -3.0, std::numeric_limits<double>::infinity(), 1e300, 100000.0}) {
        f->SetScale(s);
        EXPECT_NO_THROW(f->StringWidth(L"aaaa")) << s;
        auto img = Canvas(10, 10);
        Graphics g(img.get());
        EXPECT_NO_THROW(f->DrawString(g, 0, 5, L"abc", Color(0, 0, 0), g.clipRect)) << s;
    }
    f->SetScale(100000.0); // a sheet far over 2^26 pixels is not made
    // The sheet of 32 by 6 would become 3,200,000 by 600,000 pixels. The layer goes without an
    // image but keeps its metrics, so measuring still works and saturates.
    EXPECT_FALSE(f->GetActiveLayers().front().scaledImage);
    EXPECT_EQ(f->StringWidth(L"aa"), 2147483647);
    f->SetScale(-3.0);
    // A negative scale is not rejected: 5 x -3 = -15.
    EXPECT_EQ(f->StringWidth(L"b"), -15);
}

TEST_F(ImageFontTest, AnImageFontOfOneImageIsPreparedOnFirstUse) {
    auto sheet = font_test::Sheet(8, 10, 0xFFFFFFFFu);
    ImageFont f(sheet);
    EXPECT_EQ(f.GetHeight(), 0);
    FontLayer& layer = f.GetFontData()->fontLayerList.front();
    EXPECT_EQ(f.GetFontData()->fontLayerMap.at(L""), &layer);
    // The glyph is entered by hand, as there is no descriptor, and after GetHeight has already
    // been asked; the calls that follow must take it in.
    layer.Write(L'x') = CharData{Rect(0, 0, 8, 10), {}, {}, 9, 0};
    EXPECT_EQ(f.StringWidth(L"x"), 9);
    EXPECT_EQ(f.GetAscent(), 10);
    EXPECT_EQ(f.GetHeight(), 10);
    EXPECT_GT(f.GetMemorySize(), int(sizeof(ImageFont)));
}

TEST_F(ImageFontTest, NumbersNearTheIntLimitsSaturate) {
    auto f = TestFont(L"LayerSetCharWidths Main ('a' 'b') (2147483647 -2147483648);"
                      L"LayerSetCharOffsets Main ('a' 'b') ((2147483647 -2147483648) (-2147483648 2147483647));"
                      L"LayerSetSpacing Main 2147483647; LayerSetOffset Main (2147483647 2147483647);"
                      L"LayerSetKerningPairs Main ('ab' 'ba') (127 -128);"
                      L"CreateLayerFrom Copy Main; LayerSetAscent Copy -2147483648;");
    EXPECT_EQ(f->StringWidth(L"aaaa"), 2147483647);
    // Even with three spacings of 2147483647 between them, four widths of -2147483648 sum to
    // -2147483651, below the smallest int. That value is written as a subtraction because
    // 2147483648 is no int literal.
    EXPECT_EQ(f->StringWidth(L"bbbb"), -2147483647 - 1);
    auto img = Canvas(20, 20);
    Graphics g(img.get());
    int width = 0;
    std::vector<Rect> areas;
    f->DrawStringEx(g, 2147483000, -2147483000, L"abab", Color(0, 0, 0), g.clipRect, &areas, &width);
    EXPECT_EQ(width, 2147483647); // the pen is summed in 64 bits
    // Four characters on two layers, Main and its copy.
    EXPECT_EQ(areas.size(), 8u);
    // The positions lie far outside the canvas; a sum that wrapped around could bring a glyph back
    // into view.
    EXPECT_TRUE(Untouched(*img));
}
