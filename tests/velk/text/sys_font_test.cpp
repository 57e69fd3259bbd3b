/*
 * Tests the font class that takes its glyphs from a system face. Measuring works from the face
 * alone, while the first drawing builds an inner image font with a sheet of glyphs that later
 * drawings reuse and that grows when new characters no longer fit. InkOf() and DrawnInk() reduce a
 * canvas to the pixels that changed, and GlyphInk() builds the expected set from the face's own
 * glyphs, so the sheet is checked against its source.
 */
#include "font_fixture.h"

#include <set>
#include <utility>

#include "platform/text/font.h"
#include "platform/text/text.h"
#include "velk/text/SysFont.h"

using namespace Velk;
using font_test::Canvas;
using velk_test::At;

namespace {

struct Ink {
    // Starting values that any pixel replaces. If nothing was drawn bottom stays -1, which tests
    // below use as the sign of an empty canvas.
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};

// Extent of the pixels that are no longer white.
Ink InkOf(MemoryImage& img) {
    Ink ink;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (At(img, x, y) != 0xFFFFFFFFu) {
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            }
    return ink;
}

// GlyphInk() assumes this default pen of (100, 50), so the two have to change together.
std::unique_ptr<MemoryImage> Draw(Font& f, const std::wstring& text, int x = 100, int y = 50) {
    auto img = Canvas(200, 80);
    Graphics g(img.get());
    g.SetColor(Color(0, 0, 0));
    // SetFont takes a shared pointer but the caller owns f, hence the deleter that does nothing.
    // The context ends with this function, before f does.
    g.SetFont(std::shared_ptr<Font>(&f, [](Font*) {}));
    g.DrawString(text, x, y);
    return img;
}

class SysFontTest : public ::testing::Test {
protected:
    font_test::TestApp app;
};

} // namespace

TEST_F(SysFontTest, MetricsAndWidthsAtNinetySixDotsPerInch) {
    // 12 points at 96 dots per inch are 12 x 96 / 72 = 16 pixels.
    SysFont arial("Arial", 12);
    EXPECT_EQ(arial.GetAscent(), 15);
    EXPECT_EQ(arial.GetHeight(), 19);
    EXPECT_EQ(arial.GetDescent(), 4);
    EXPECT_EQ(arial.GetAscentPadding() | arial.GetLineSpacingOffset(), 0);
    EXPECT_EQ(arial.StringWidth(L"W"), 16);
    EXPECT_EQ(arial.StringWidth(L"Hello, world"), 94);
    EXPECT_EQ(arial.StringWidth(L""), 0);
    EXPECT_EQ(arial.CharWidth(L'W'), 16);
    // V and A are a pair that fonts commonly kern; here the previous character makes no
    // difference.
    EXPECT_EQ(arial.CharWidthKern(L'V', L'A'), arial.CharWidth(L'V'));
    EXPECT_EQ(SysFont("Arial", 12, true).StringWidth(L"W"), 18);
    SysFont courier("Courier New", 12);
    // Four characters of either kind take 40, so the face really is one of fixed pitch, 10 a
    // character.
    EXPECT_EQ(courier.StringWidth(L"iiii"), 40);
    EXPECT_EQ(courier.StringWidth(L"WWWW"), 40);
    SysFont tahoma("Tahoma", 8);
    EXPECT_EQ(tahoma.GetAscent(), 10);
    EXPECT_EQ(tahoma.GetHeight(), 13);
    // An unknown family measures like Arial, 94 for the same text, and an empty name gives Arial's
    // height of 19.
    EXPECT_EQ(SysFont("Nosuch", 12).StringWidth(L"Hello, world"), 94);
    EXPECT_EQ(SysFont("", 12).GetHeight(), 19);
    // A size of 0 still asks for a face 1 pixel high.
    EXPECT_EQ(SysFont("Arial", 0).GetFace().request().pixel_height, 1);
}

TEST_F(SysFontTest, TheScreenResolutionSizesTheFirstConstructor) {
    platform::font::testing::set_screen_dpi(120);
    SysFont f(&app, "Arial", 12, 204, false, false, false);
    // The override is global, so it is undone right after construction. The font keeps its 12 x
    // 120 / 72 = 20 pixels because the resolution was read when it was made.
    platform::font::testing::set_screen_dpi(0);
    EXPECT_EQ(f.GetFace().request().pixel_height, 20);
    EXPECT_EQ(f.GetAscent(), 19);
    EXPECT_EQ(f.GetHeight(), 24);
    EXPECT_EQ(SysFont(&app, "Arial", 12, 204, false, false, false).GetHeight(), 19);
}

TEST_F(SysFontTest, TheFirstDrawBuildsAWhiteGlyphSheetThatLaterDrawsReuse) {
    SysFont f("Arial", 12);
    // No sheet exists before something is drawn.
    EXPECT_EQ(f.GetDrawFont(), nullptr);
    Draw(f, L"a");
    ImageFont* drawFont = f.GetDrawFont();
    ASSERT_NE(drawFont, nullptr);
    const auto& sheet = drawFont->GetFontData()->fontLayerList.front().image;
    EXPECT_EQ(sheet->GetWidth(), 16448);
    EXPECT_EQ(sheet->GetHeight(), 38);
    auto* memory = dynamic_cast<MemoryImage*>(sheet.get());
    ASSERT_NE(memory, nullptr);
    int inked = 0;
    // GCC 12 at -O3 reports the temporary vector's storage freed at an offset
    // at the loop's end, which cannot happen (a false positive of that
    // compiler): silenced for this loop only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    for (uint32_t p : velk_test::Words(*memory)) {
        // The colour is white even where a texel is transparent and coverage sits in alpha alone,
        // so tinting yields exactly the text colour. The assertion stops at the first bad texel,
        // as the sheet has over 600,000.
        ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
        inked += (p >> 24) != 0;
    }
#pragma GCC diagnostic pop
    EXPECT_GT(inked, 1000);
    Draw(f, L"b");
    // The same pointer shows that the second draw did not build another font.
    EXPECT_EQ(f.GetDrawFont(), drawFont);
}

TEST_F(SysFontTest, GlyphsSitOnTheBaselineAndUnderlinesRunUnderTheAdvance) {
    SysFont f("Arial", 12);
    // Row 49 is the last one above the baseline at 50, and rows 38 to 49 make the letter 12 high.
    // It starts one pixel right of the pen.
    const Ink h = InkOf(*Draw(f, L"H"));
    EXPECT_EQ(h.top, 38);
    EXPECT_EQ(h.bottom, 49);
    EXPECT_EQ(h.left, 101);
    EXPECT_EQ(h.right, 110);

    SysFont u("Arial", 12, false, false, true);
    auto img = Draw(u, L"H");
    const int advance = u.CharWidth(L'H');
    EXPECT_EQ(advance, 12);
    int underlineRow = -1;
    // Searches downwards from the baseline at the pen's own column, below the letter's last row,
    // so the first black pixel belongs to the underline.
    for (int y = 50; y < 80 && underlineRow < 0; ++y)
        if (At(*img, 100, y) == 0xFF000000u)
            underlineRow = y;
    EXPECT_EQ(underlineRow, 50);
    // Goes one pixel past either end: 100 to 111 must be black, 99 and 112 white.
    for (int x = 99; x <= 112; ++x)
        EXPECT_EQ(At(*img, x, underlineRow), x >= 100 && x < 100 + advance ? 0xFF000000u : 0xFFFFFFFFu) << x;
}

namespace {

// The pixels the face's own glyphs of a text ink with the pen starting at
// (100, 50) on the baseline, each character advancing it by its width.
std::set<std::pair<int, int>> GlyphInk(SysFont& f, const std::wstring& text) {
    // A set, so pixels shared by neighbouring glyphs count once and the order of drawing does not
    // matter.
    std::set<std::pair<int, int>> ink;
    int pen = 100;
    for (const wchar_t ch : text) {
        const platform::font::Glyph g = f.GetFace().glyph(char32_t(ch));
        // Any coverage above 0 counts, to match DrawnInk(), which takes any pixel that is not pure
        // white. The glyph's top is measured upwards from the baseline: a top of 12 gives row 50 -
        // 12 = 38.
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.coverage[size_t(y * g.width + x)] != 0)
                    ink.insert({pen + g.left + x, 50 - g.top + y});
        pen += f.CharWidth(ch);
    }
    return ink;
}

std::set<std::pair<int, int>> DrawnInk(MemoryImage& img) {
    std::set<std::pair<int, int>> ink;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (At(img, x, y) != 0xFFFFFFFFu)
                ink.insert({x, y});
    return ink;
}

} // namespace

TEST_F(SysFontTest, EveryCharacterDrawsTheGlyphOfItsOwnCodePoint) {
    SysFont f("Arial", 12);
    // The euro sign's low byte is that of "¬", the CJK character's that of
    // "-"; no CJK face is needed to tell them apart: without one, the face's
    // own missing-glyph box is what must be drawn.
    for (const wchar_t* text : {L"\u20ac", L"\u2026", L"\u2014", L"\u4e2d", L"\u0416", L"A",
                                L"x\u20ac\u2026\u2014\u4e2dy"}) {
        SCOPED_TRACE(platform::wide_to_utf8(text));
        const auto want = GlyphInk(f, text);
        // Two empty sets would compare equal and prove nothing.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(DrawnInk(*Draw(f, text)), want);
    }
    // The glyphs sharing a low byte really differ, so mixing them up would have failed the loop
    // above.
    EXPECT_NE(GlyphInk(f, L"\u20ac"), GlyphInk(f, L"\u00ac"));
    EXPECT_NE(GlyphInk(f, L"\u4e2d"), GlyphInk(f, L"-"));

    // Seventy more characters at once outgrow the sheet's spare cells; what
    // was drawn before still draws the same.
    const int before = f.GetDrawFont()->GetFontData()->fontLayerList.front().image->GetWidth();
    std::wstring arrows;
    // Runs from U+2190 to U+21D5, the last of which is drawn again below.
    for (wchar_t ch = 0x2190; ch < 0x2190 + 70; ++ch)
        arrows += ch;
    Draw(f, arrows);
    EXPECT_GT(f.GetDrawFont()->GetFontData()->fontLayerList.front().image->GetWidth(), before);
    for (const wchar_t* text : {L"\u20ac", L"\u21d5", L"\u0416"})
        EXPECT_EQ(DrawnInk(*Draw(f, text)), GlyphInk(f, text)) << int(text[0]);
    // Above U+FFFF the 16-bit glyph table has no entry: nothing is drawn.
    EXPECT_LT(InkOf(*Draw(f, L"\U0001F600")).bottom, 0);
}

TEST_F(SysFontTest, ADuplicateMeasuresAndDrawsTheSame) {
    SysFont f("Times New Roman", 14, true, true, false);
    std::unique_ptr<Font> copy(f.Duplicate());
    EXPECT_EQ(copy->GetAscent(), f.GetAscent());
    EXPECT_EQ(copy->GetHeight(), f.GetHeight());
    EXPECT_EQ(copy->StringWidth(L"Hello"), f.StringWidth(L"Hello"));
    EXPECT_EQ(velk_test::Words(*Draw(*copy, L"Hello")), velk_test::Words(*Draw(f, L"Hello")));
    // Both fonts have been drawn by now, so this compares two built fonts and not a null with one.
    EXPECT_NE(static_cast<SysFont*>(copy.get())->GetDrawFont(), f.GetDrawFont());
}

TEST_F(SysFontTest, AnOversizedSheetIsNotBuiltAndMeasuringStillWorks) {
    // Widths come from the face and need no sheet. Drawing does need one, so it leaves the canvas
    // white and GetDrawFont() null.
    SysFont f("Arial", 200);
    EXPECT_GT(f.StringWidth(L"W"), 200);
    auto img = Draw(f, L"W", 0, 70);
    EXPECT_LT(InkOf(*img).bottom, 0);
    EXPECT_EQ(f.GetDrawFont(), nullptr);
}
