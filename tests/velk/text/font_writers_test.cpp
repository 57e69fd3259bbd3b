/*
 * Checks text written through Graphics, comparing the returned widths and heights with the pixels
 * painted on a small in-memory canvas. The fixture sets up a white 60 by 40 image, red as the
 * colour and a bitmap font whose boxes are 4 pixels wide, 6 high and advance the pen by 5. With
 * the baseline at 6 a line covers rows 0 to 5, so row 2 is the usual probe. Cells() turns a
 * stretch of such a row into a short string that can be compared with the expected drawing.
 */
#include "font_fixture.h"

using namespace Velk;
using font_test::Canvas;
using velk_test::At;

namespace {

// Measures 7 pixels a character and has no other behaviour of its own.
class SevenFont : public Font {
public:
    int StringWidth(const std::wstring& text) override { return 7 * int(text.size()); }
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Tinted glyphs come out within a step of the colour.
char Kind(uint32_t p) {
    // The larger value comes first in the subtraction, since an unsigned difference the other way
    // round would wrap to a huge number.
    const auto near = [](uint32_t v, uint32_t want) { return (v > want ? v - want : want - v) <= 2; };
    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    // White has no tolerance: a pixel that is even one step off was painted and must not pass for
    // background.
    if (p == kWhite)
        return '.';
    if (near(r, 255) && near(g, 0) && near(b, 0))
        return 'r';
    if (near(r, 0) && near(g, 255) && near(b, 0))
        return 'g';
    // Black is what a colour code made of non-hex digits gives.
    if (near(r, 0) && near(g, 0) && near(b, 0))
        return 'k';
    return '?';
}

// The colour of each 5-pixel character cell of row y from x0 on ('.' white,
// 'r' red, 'g' green, '?' anything else).
std::string Cells(MemoryImage& img, int x0, int y, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The box fills offsets 0 to 3 of a cell and offset 4 is the gap, so offset 1 samples
        // inside the box.
        const uint32_t p = At(img, x0 + 5 * i + 1, y);
        out += Kind(p);
    }
    return out;
}

class WriterTest : public font_test::FontFixture {
protected:
    void SetUp() override {
        FontFixture::SetUp();
        canvas = Canvas(60, 40);
        g = std::make_unique<Graphics>(canvas.get());
        g->SetFont(TestFont());
        g->SetColor(Color(255, 0, 0, 255));
    }
    // Declared before g so that it is destroyed after it: g is built on a raw pointer to this
    // image.
    std::unique_ptr<MemoryImage> canvas;
    std::unique_ptr<Graphics> g;
};

} // namespace

TEST(FontInterface, BaseMetricsAndWidthsFollowTheFourFields) {
    SevenFont f;
    // The bitwise or is 0 only if each of the six values is 0.
    EXPECT_EQ(f.GetAscent() | f.GetAscentPadding() | f.GetDescent() | f.GetHeight() |
                  f.GetLineSpacingOffset() | f.GetLineSpacing(),
              0);
    // Descent is height less ascent, 16 - 12 = 4, and line spacing is height plus its offset, 16 -
    // 3 = 13.
    f.ascent = 12, f.height = 16, f.lineSpacingOffset = -3;
    EXPECT_EQ(f.GetDescent(), 4);
    EXPECT_EQ(f.GetLineSpacing(), 13);
    // StringWidth is the one method SevenFont overrides, so a 7 here shows that the base class
    // measures a character through it.
    EXPECT_EQ(f.CharWidth(L'x'), 7);
    EXPECT_EQ(f.CharWidthKern(L'x', L'A'), 7);
    // The caller owns the duplicate, which must carry the fields along to answer 16 - 3 again.
    std::unique_ptr<Font> copy(f.Duplicate());
    EXPECT_EQ(copy->GetLineSpacing(), 13);
    EXPECT_EQ(Font().StringWidth(L"abc"), 0);
}

TEST_F(WriterTest, ColourCodesChangeTheColourAndAreNotMeasured) {
    // Three visible characters of 5 pixels give 15; the code and ^oldclr^ add no width. The latter
    // brings back the red the text began with.
    EXPECT_EQ(g->WriteString(L"a^00FF00^b^oldclr^c", 0, 6, 0, -1), 15);
    EXPECT_EQ(Cells(*canvas, 0, 2, 4), "rgr.");
    EXPECT_EQ(At(*canvas, 4, 2), kWhite); // the gap between the boxes
    // The context keeps the colour of the last code.
    EXPECT_EQ(g->GetColor(), Color(255, 0, 0, 255));
}

TEST_F(WriterTest, CaretRulesAndJustification) {
    struct Case {
        const wchar_t* text;
        int justification, width, result;
        // Null marks the centred case, whose first cell is not at x 0 and is checked separately.
        const char* cells; // from x 0, five cells
    } cases[] = {
        {L"a^^b", -1, 0, 15, "rrr.."},          // two carets write one
        {L"ab^12", -1, 0, 10, "rr..."},         // a code cut short ends the line
        {L"^zzzzzz^a", -1, 0, 5, "k...."},      // non-hex digits count as 0: black
        {L"a^00FF00^b^oldclr^c", 0, 40, 15, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh image for each case keeps glyphs of the previous one out of the cells.
        auto img = Canvas(60, 10);
        Graphics gc(img.get());
        gc.SetFont(g->GetFont());
        gc.SetColor(Color(255, 0, 0, 255));
        EXPECT_EQ(gc.WriteString(c.text, 0, 6, c.width, c.justification), c.result) << c.text;
        if (c.cells)
            EXPECT_EQ(Cells(*img, 0, 2, 5), c.cells) << c.text;
        else {
            EXPECT_EQ(At(*img, 11, 2), kWhite) << c.text;
            EXPECT_EQ(Cells(*img, 12, 2, 3), "rgr") << c.text; // centred: (40 - 15) / 2
        }
    }
    EXPECT_EQ(At(*canvas, 0, 2), kWhite);
    g->WriteString(L"ab", 0, 6, 40, 1);
    EXPECT_EQ(Cells(*canvas, 30, 2, 2), "rr"); // right-aligned: 40 - 10
}

TEST_F(WriterTest, RangesOutsideTheTextWriteNothing) {
    // The last arguments are the start offset and the length. Offsets -1 and 4 lie outside a text
    // of three characters.
    EXPECT_EQ(g->WriteString(L"abc", 0, 6, 0, -1, true, -1), 0);
    EXPECT_EQ(g->WriteString(L"abc", 0, 6, 0, -1, true, 4), 0);
    // Pixel (1, 2) read straight from the buffer, which holds 60 words a row.
    EXPECT_EQ(canvas->GetBits()[2 * 60 + 1], kWhite);
    EXPECT_EQ(g->WriteString(L"abc", 0, 6, 0, -1, false, 1, 1), 5);
    // A length of 99 is cut to the two characters left after offset 1. An offset equal to the text
    // length, as in the next call, is an empty range.
    EXPECT_EQ(g->WriteString(L"abc", 0, 6, 0, -1, false, 1, 99), 10);
    EXPECT_EQ(g->WriteString(L"abc", 0, 6, 0, -1, false, 3), 0);
    // With codes switched off the carets are ordinary characters: a and two carets make 3 x 5 =
    // 15.
    g->writeColoredString = false;
    EXPECT_EQ(g->WriteString(L"a^00FF00^", 0, 6, 0, -1, false), 15); // the digits have no glyph
}

TEST_F(WriterTest, WordWrapping) {
    struct Case {
        const wchar_t* text;
        // Lines are 6 high. Width 12 holds "ab" (10) but not more, so "ab cd" takes two lines.
        // Width 4 is less than one character, yet each line still takes one, giving 6 x 6 = 36. A
        // newline at the end opens an empty line of width 0.
        int width, height, lastWidth;
    } cases[] = {
        {L"ab cd", 12, 12, 10},
        {L"abcdef", 4, 36, 5},
        {L"ab\n", 12, 12, 0},
        {L"ab", 12, 6, 10},
    };
    for (const Case& c : cases) {
        int last = 0, widest = 0;
        EXPECT_EQ(g->WriteWordWrapped(Rect(0, 0, c.width, 40), c.text, -1, -1, &widest, -1, &last),
                  c.height)
            << c.text;
        EXPECT_EQ(last, c.lastWidth) << c.text;
        int measuredWidest = 0;
        EXPECT_EQ(g->GetWordWrappedHeight(c.width, c.text, -1, &measuredWidest), c.height) << c.text;
        // Writing and measuring break lines separately called, so they must agree on the widest
        // line too.
        EXPECT_EQ(measuredWidest, widest) << c.text;
    }
}

TEST_F(WriterTest, WrappedLinesGoOneLineSpacingLowerAndHeightQueriesDrawNothing) {
    const auto before = velk_test::Words(*canvas);
    g->GetWordWrappedHeight(12, L"ab cd");
    EXPECT_EQ(velk_test::Words(*canvas), before);

    g->WriteWordWrapped(Rect(0, 0, 12, 40), L"ab cd");
    EXPECT_EQ(Cells(*canvas, 0, 2, 3), "rr.");
    EXPECT_EQ(Cells(*canvas, 0, 8, 3), "rr."); // "cd", 6 lower
    // Two lines fill rows 0 to 11, so row 12 is the first that must stay white.
    EXPECT_EQ(At(*canvas, 1, 12), kWhite);

    auto img = Canvas(60, 40);
    Graphics one(img.get());
    one.SetFont(g->GetFont());
    EXPECT_EQ(one.WriteWordWrapped(Rect(0, 0, 4, 40), L"abc"), 18);
    // No colour was set on this context, so the check asks just for a pixel that is not white.
    for (int line = 0; line < 3; ++line)
        EXPECT_NE(At(*img, 1, 2 + 6 * line), kWhite) << line; // one character a line
    // maxChars stops the writing; the colour at entry comes back afterwards.
    auto cut = Canvas(60, 40);
    Graphics gc(cut.get());
    gc.SetFont(g->GetFont());
    gc.SetColor(Color(255, 0, 0, 255));
    gc.WriteWordWrapped(Rect(0, 0, 40, 40), L"ab^00FF00^c", -1, -1, nullptr, 1);
    EXPECT_EQ(Cells(*cut, 0, 2, 3), "r..");
    EXPECT_EQ(gc.GetColor(), Color(255, 0, 0, 255));
}
