// Text in spots and statics: wrapping, alignment, the reveal colours, the
// static text's timed reveal and the string spot's cached line, read back
// from the pixels a cell font draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/cell_font.h"
#include "support/skin_files.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/DrawnText.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Vector2;
using tavik::test::CellFont;
using tavik::wendle::StaticText;
using tavik::wendle::StringSpot;
using tavik::wendle::TextSpot;
using Lines = std::vector<std::wstring>;

// Pixel words hold alpha in the top byte, then red, green and blue, so opaque red reads
// 0xFFFF0000.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGrey = 0xFF808080u; // black at half alpha over white

// Makes a new font object on each call. The expected numbers in these tests rest on its cell of 8
// by 10 pixels: "abc" is 24 wide, and row 5 runs through the middle of the first line.
std::shared_ptr<CellFont> cell_font() {
    return std::make_shared<CellFont>();
}

Lines lines_of(TextSpot& spot) {
    Lines out;
    for (int32_t i = 0; i < spot.line_count(); ++i)
        out.push_back(spot.line(i));
    return out;
}

// A white canvas that the spots draw on.
class Canvas {
public:
    Canvas(int w, int h) : image_(tavik::test::solid_image(w, h, kWhite)), g_(image_.get()) {}
    Velk::Graphics& g() { return g_; }
    const Velk::MemoryImage* image() const { return image_.get(); }
    // Takes the pixels row by row without padding, and does not check x and y against the image.
    uint32_t at(int x, int y) { return image_->GetBits()[y * image_->GetWidth() + x]; }
    // Matches full black only, so faded characters are passed over; a row without black gives -1.
    int first_black(int y) {
        for (int x = 0; x < image_->GetWidth(); ++x)
            if (at(x, y) == kBlack)
                return x;
        return -1;
    }
    // The words of row y from x0 up to x1 (excluded), run by run: the first
    // x of each run of one colour with that colour.
    std::vector<std::pair<int, uint32_t>> runs(int y, int x0 = 0, int x1 = -1) {
        if (x1 < 0)
            x1 = image_->GetWidth();
        std::vector<std::pair<int, uint32_t>> out;
        for (int x = x0; x < x1; ++x)
            if (out.empty() || out.back().second != at(x, y))
                out.emplace_back(x, at(x, y));
        return out;
    }

private:
    // Must stay declared before g_, which is built on this image in the constructor.
    std::shared_ptr<Velk::MemoryImage> image_;
    Velk::Graphics g_;
};

using Runs = std::vector<std::pair<int, uint32_t>>;

TEST(TextSpotTest, LinesWrapAtSpacesBreakLongWordsAndFollowLineBreaks) {
    struct Case {
        const char* shows;
        std::wstring text;
        int width;
        bool break_words;
        Lines lines;
        Dimensions2<int> block;
    };
    // With 8 pixels a character, "aaa bbb" takes 56 of 70 while the whole text needs 88, so it
    // wraps and drops the space. In a width of 30, three letters (24) fit and four (32) do not. In
    // a width of 1 not even the first letter fits, which leaves an empty line in front. The tab
    // escape counts as one space, so that line is 5 * 8 = 40 wide.
    const std::vector<Case> cases = {
        {"two words fit, the third wraps", L"aaa bbb ccc", 70, true, {L"aaa bbb", L"ccc"}, {56, 20}},
        {"backslash-n breaks", L"ab\\ncd", 100, true, {L"ab", L"cd"}, {16, 20}},
        {"a long word breaks where it stops fitting", L"abcdefgh", 30, true,
         {L"abc", L"def", L"gh"}, {24, 30}},
        {"unless breaking is off", L"abcdefgh", 30, false, {L"abcdefgh"}, {64, 10}},
        {"only line feeds give empty lines", L"\n\n", 50, true, {L"", L""}, {0, 20}},
        {"narrower than a character: one per line", L"abc", 1, true, {L"", L"a", L"b", L"c"},
         {8, 40}},
        {"quote and tab escapes", L"&quot;a&quot;\\tb", 100, true, {L"\"a\" b"}, {40, 10}},
        {"no text, no lines", L"", 100, true, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        TextSpot spot;
        spot.set_font(cell_font());
        spot.set_dimensions({c.width, 100});
        spot.set_break_words(c.break_words);
        spot.set_text(c.text);
        EXPECT_EQ(lines_of(spot), c.lines);
        EXPECT_EQ(spot.text_size(), c.block);
        if (c.lines.empty()) {
            // Without lines the box is all zeros, wherever the spot lies.
            EXPECT_EQ(spot.lines_box(), (std::pair<Vector2<int>, Dimensions2<int>>{}));
        }
    }
}

TEST(TextSpotTest, ParagraphsAreIndentedAndSpacedButWrappedLinesAreNot) {
    TextSpot spot;
    spot.set_font(cell_font());
    spot.set_dimensions({40, 100});
    // An indent of 10 and a gap of 5: "cd ef" would need 10 + 40 = 50 pixels in a width of 40, so
    // it wraps. Only "cd" starts a paragraph and gets the offsets; "ef" continues it and starts at
    // 0.
    spot.set_paragraph_offset(10, 5);
    spot.set_text(L"ab\\ncd ef");
    EXPECT_EQ(lines_of(spot), (Lines{L"ab", L"cd", L"ef"}));
    EXPECT_EQ(spot.line_offset(0), (Vector2<int>{10, 0}));
    EXPECT_EQ(spot.line_offset(1), (Vector2<int>{10, 5}));
    EXPECT_EQ(spot.line_offset(2), (Vector2<int>{0, 0}));
    // An index past the last line is allowed and gives a zero offset and an empty line.
    EXPECT_EQ(spot.line_offset(3), (Vector2<int>{0, 0}));
    EXPECT_EQ(spot.line(3), L"");
    // The indent counts towards the width, 10 + 16 = 26, and the gap towards the height, 3 * 10 +
    // 5 = 35.
    EXPECT_EQ(spot.text_size(), (Dimensions2<int>{26, 35}));

    // A new width lays the text out again.
    spot.set_dimensions({200, 100});
    EXPECT_EQ(lines_of(spot), (Lines{L"ab", L"cd ef"}));
    // Takes over the block's size: the indented "cd ef" is 50 wide, and two lines with one gap are
    // 25 high.
    spot.fit_to_text();
    EXPECT_EQ(spot.dimensions(), (Dimensions2<int>{50, 25}));
}

TEST(TextSpotTest, ANewTextShowsWholeAndIsReportedOnce) {
    TextSpot spot;
    int changes = 0;
    spot.set_on_text_changed([&] { ++changes; });
    spot.set_shown(0);
    spot.set_text(L"a\\nb");
    // Equals the stored text, so it is not reported, and it also leaves the shown count at 4
    // instead of setting it to this text's 3.
    spot.set_text(L"a\nb"); // what the first one stored
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(spot.text(), L"a\nb");
    EXPECT_EQ(spot.shown(), 4); // the length given, escapes included

    // Without a font nothing is laid out.
    EXPECT_EQ(spot.line_count(), 0);
    EXPECT_EQ(spot.text_size(), (Dimensions2<int>{0, 0}));
}

TEST(TextSpotTest, ShownCharactersDrawInFullColourAndAppearingOnesFaded) {
    TextSpot spot;
    spot.set_font(cell_font());
    spot.set_dimensions({100, 20});
    spot.set_text(L"abcde");
    spot.set_shown(3);
    // The fade starts behind the shown characters: pixels 0 to 23 are full, 24 to 39 are at half
    // alpha, and the rest stays white.
    spot.set_appearing(2, 0.5f);
    Canvas canvas(100, 20);
    spot.draw(canvas.g());
    EXPECT_EQ(canvas.runs(5), (Runs{{0, kBlack}, {24, kGrey}, {40, kWhite}}));
    EXPECT_EQ(canvas.runs(9, 0, 1), (Runs{{0, kBlack}})); // the cell's bottom row
    EXPECT_EQ(canvas.runs(10, 0, 1), (Runs{{0, kWhite}}));
    EXPECT_EQ(spot.shown(), 3); // drawing leaves the counters alone

    // The counters run over the lines; nothing shown, nothing appearing draws
    // nothing.
    spot.set_text(L"ab\\ncd");
    // Has to follow set_text(), which sets the count to the whole text. The line break uses up
    // none of the 3, so "ab" takes two and "c" the third.
    spot.set_shown(3);
    spot.set_appearing(0, 0.5f);
    Canvas two(100, 20);
    spot.draw(two.g());
    EXPECT_EQ(two.runs(5), (Runs{{0, kBlack}, {16, kWhite}}));
    EXPECT_EQ(two.runs(15), (Runs{{0, kBlack}, {8, kWhite}}));
    spot.set_shown(0);
    Canvas none(100, 20);
    spot.draw(none.g());
    EXPECT_EQ(none.runs(5), (Runs{{0, kWhite}}));
}

TEST(TextSpotTest, APartOfTheScreenDrawsItsLinesAsTheWholeWouldWithTheCountersRunOn) {
    // Lines "ab", "cd", "ef", "gh", 10 px each; 3 shown and 4 appearing end
    // on the last line's "g". A partial frame of the last line alone skips
    // the lines above it and still fades "g" and leaves "h" out.
    TextSpot spot;
    spot.set_font(cell_font());
    spot.set_dimensions({100, 40});
    spot.set_text(L"ab\ncd\nef\ngh");
    spot.set_shown(3);
    spot.set_appearing(4, 0.5f);
    Canvas whole(100, 40);
    spot.draw(whole.g());
    EXPECT_EQ(whole.runs(15), (Runs{{0, kBlack}, {8, kGrey}, {16, kWhite}}));
    EXPECT_EQ(whole.runs(35), (Runs{{0, kGrey}, {8, kWhite}}));
    for (const int top : {30, 20, 0}) {
        SCOPED_TRACE(top);
        Canvas part(100, 40);
        // Narrows the clip and its limit together to the rows from top down, over the full width.
        // With top at 30 only the last line is left, at 20 the last two, and at 0 the whole
        // canvas.
        part.g().clipRect = part.g().clipLimit = Velk::Rect(0, top, 100, 40 - top);
        spot.draw(part.g());
        // Rows above top are not compared, since the partial canvas stays white there.
        for (int y = top; y < 40; ++y)
            EXPECT_EQ(part.runs(y), whole.runs(y)) << "row " << y;
    }
}

TEST(TextSpotTest, LinesAndTheBlockAlignInsideTheSpot) {
    // Lines "aaaa" (32 px) and "b" (8 px): a block of 32 x 20 in 100 x 40.
    struct Case {
        const char* shows;
        int text_alignment, horizontal_alignment, vertical_alignment;
        int first_x, second_x, top;
    };
    // Expected edges: centred (100 - 32) / 2 = 34 for the block and (100 - 8) / 2 = 46 for the
    // short line, right 68 and 92. The middle starts at (40 - 20) / 2 = 10, the bottom at 20. Once
    // the lines have their own alignment, the block's horizontal one no longer counts.
    const std::vector<Case> cases = {
        {"left, top", 0, 0, 0, 0, 0, 0},
        {"block centred, lines keep their left edges", 0, 1, 0, 34, 34, 0},
        {"block right", 0, 2, 0, 68, 68, 0},
        {"lines centred ignore the block alignment", 1, 2, 0, 34, 46, 0},
        {"lines right", 2, 0, 0, 68, 92, 0},
        {"block in the middle", 0, 0, 1, 0, 0, 10},
        {"block at the bottom", 0, 0, 2, 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        TextSpot spot;
        spot.set_font(cell_font());
        spot.set_dimensions({100, 40});
        spot.set_text(L"aaaa\\nb");
        spot.set_text_alignment(c.text_alignment);
        spot.set_horizontal_alignment(c.horizontal_alignment);
        spot.set_vertical_alignment(c.vertical_alignment);
        Canvas canvas(100, 40);
        spot.draw(canvas.g());
        EXPECT_EQ(canvas.first_black(c.top + 5), c.first_x);
        EXPECT_EQ(canvas.first_black(c.top + 15), c.second_x);
        // The box around the lines is where they were drawn.
        const int left = std::min(c.first_x, c.second_x);
        // The box spans from the leftmost start to the rightmost end. For centred lines that is 34
        // to max(34 + 32, 46 + 8) = 66, so it is 32 wide.
        EXPECT_EQ(spot.lines_box(), (std::pair{Vector2<int>{left, c.top},
                                               Dimensions2<int>{std::max(c.first_x + 32, c.second_x + 8) - left, 20}}));
        if (c.top > 0) {
            EXPECT_EQ(canvas.runs(c.top - 1), (Runs{{0, kWhite}}));
        }
    }
}

TEST(TextSpotTest, TextIsClippedToTheSpotInDestinationPixels) {
    TextSpot spot;
    spot.set_font(cell_font());
    // With breaking on, the 64 pixel word would wrap inside the 20 pixels and not reach the right
    // edge, leaving nothing to clip.
    spot.set_break_words(false);
    spot.set_rect(10, 10, 30, 20); // 20 x 10
    spot.set_text(L"abcdefgh");
    Canvas canvas(100, 40);
    canvas.g().Translate(5, 5);
    spot.draw(canvas.g());
    // Width + 1 pixels from the translated left edge.
    EXPECT_EQ(canvas.runs(20), (Runs{{0, kWhite}, {15, kBlack}, {36, kWhite}}));
}

TEST(TextSpotTest, AHugeTextInAOnePixelSpotLaysOutOneCharacterPerLine) {
    TextSpot spot;
    spot.set_font(cell_font());
    spot.set_dimensions({1, 1});
    std::wstring text(100000, L'a');
    // The different last letter shows that the text was laid out to its very end.
    text[99999] = L'z';
    spot.set_text(text);
    // One line for each of the 100000 characters, plus the empty one in front, as the first
    // character does not fit either.
    ASSERT_EQ(spot.line_count(), 100001);
    EXPECT_EQ(spot.line(0), L"");
    EXPECT_EQ(spot.line(1), L"a");
    EXPECT_EQ(spot.line(100000), L"z");
    Canvas canvas(4, 4);
    // No pixels are checked; drawing so many lines only has to come to an end.
    spot.draw(canvas.g());
}

// Counts the characters the layout asks the font to measure.
class MeasuredFont : public CellFont {
public:
    long measured = 0;
    int StringWidth(const std::wstring& text) override {
        measured += long(text.size());
        return CellFont::StringWidth(text);
    }
    int CharWidthKern(wchar_t ch, wchar_t prev) override {
        ++measured;
        return CellFont::CharWidthKern(ch, prev);
    }
};

TEST(TextSpotTest, ALongLineIsMeasuredInTimeLinearInItsLength) {
    std::wstring text;
    for (int i = 0; i < 2000; ++i)
        text += L"abcd ";
    // Without the last space the text has 9999 characters, and its last line equals the others.
    text.pop_back();
    for (const bool break_words : {true, false}) {
        SCOPED_TRACE(break_words);
        // A new font for each round starts the count at zero.
        auto font = std::make_shared<MeasuredFont>();
        TextSpot spot;
        spot.set_font(font);
        spot.set_dimensions({400, 100});
        spot.set_break_words(break_words);
        spot.set_text(text);
        // Ten words of 4 letters and their spaces fit in 400 pixels.
        ASSERT_EQ(spot.line_count(), 200);
        for (int32_t i = 0; i < 200; ++i)
            ASSERT_EQ(spot.line(i), text.substr(0, 49)) << i;
        EXPECT_EQ(spot.text_size(), (Dimensions2<int>{392, 2000}));
        // The bound allows four measurements per character. Measuring the line from its start
        // again for each added character would take millions and fail here.
        EXPECT_LE(font->measured, 4 * long(text.size()));
    }
    // One word without a space to wrap at grows by a character at a time.
    auto font = std::make_shared<MeasuredFont>();
    TextSpot word;
    word.set_font(font);
    word.set_dimensions({400, 100});
    word.set_break_words(false);
    word.set_text(std::wstring(10000, L'w'));
    EXPECT_EQ(word.line_count(), 1);
    // Here a word of 10000 characters grows on a single line, so measuring it afresh at each step
    // would come to about 50 million.
    EXPECT_LE(font->measured, 4 * 10000L);
}

TEST(TextSpotTest, AnAppearingFactorThatIsNoNumberDrawsNothingFaded) {
    TextSpot spot;
    spot.set_font(cell_font());
    spot.set_dimensions({100, 20});
    spot.set_text(L"ab");
    // With nothing shown, a coloured pixel in the 16 checked columns could only come from the two
    // appearing characters.
    spot.set_shown(0);
    for (float factor : {std::nanf(""), -1.0f, std::numeric_limits<float>::infinity()}) {
        spot.set_appearing(2, factor);
        Canvas canvas(100, 20);
        spot.draw(canvas.g());
        EXPECT_EQ(canvas.runs(5, 0, 16), (Runs{{0, kWhite}})) << factor;
    }
}

// Tests the control around a spot; the base fixture supplies the files and property managers that
// some of these tests need.
class StaticTextTest : public WendleTest {
protected:
    static std::unique_ptr<StaticText> make(const std::wstring& text) {
        auto s = std::make_unique<StaticText>();
        s->set_font(cell_font());
        s->set_dimensions({100, 20});
        s->set_text(text);
        return s;
    }
    // Draws on a fresh white canvas each time, so nothing from an earlier draw remains. The draw
    // itself also counts: the test of is_still() calls this only to have the control drawn.
    static Runs row(StaticText& s, int y) {
        Canvas canvas(100, 20);
        s.on_draw(canvas.g());
        return canvas.runs(y);
    }
};

TEST_F(StaticTextTest, TheRevealShowsWholeStepsAndFadesInTheNext) {
    auto s = make(L"abcdefgh");
    s->start_reveal(2, 0.1f);
    EXPECT_EQ(row(*s, 5), (Runs{{0, kWhite}})); // appearing at alpha 0
    // 0.25 s hold two steps of 0.1 s, which show 4 characters. The remaining 0.05 s are half a
    // step, so the next two, from 32 to 48, are grey.
    s->update_reveal(0.25f);
    EXPECT_EQ(s->shown_count(), 4);
    EXPECT_EQ(row(*s, 5), (Runs{{0, kBlack}, {32, kGrey}, {48, kWhite}}));
    EXPECT_FALSE(s->is_revealed());
    // With the 0.05 s left over this makes 0.35 s, or three more steps: the count passes the eight
    // characters.
    s->update_reveal(0.3f);
    EXPECT_TRUE(s->is_revealed());

    // A new text starts over.
    s->set_text(L"xyz");
    EXPECT_EQ(s->shown_count(), 0);
    s->reveal_all();
    EXPECT_EQ(row(*s, 5), (Runs{{0, kBlack}, {24, kWhite}}));
}

TEST_F(StaticTextTest, AnIntervalThatIsNotPositiveAndFiniteSwitchesTheRevealOff) {
    for (float interval : {0.0f, -0.1f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        auto s = make(L"abcd");
        s->start_reveal(1, interval);
        EXPECT_FALSE(s->is_reveal_enabled()) << interval;
        s->update_reveal(1.0f); // would never end with a negative interval
        // Switched off means the whole text is drawn, 4 * 8 = 32 pixels, and not that it stays
        // hidden.
        EXPECT_EQ(row(*s, 5), (Runs{{0, kBlack}, {32, kWhite}})) << interval;
    }
}

TEST_F(StaticTextTest, ATinyIntervalOrALongPauseEndsTheRevealAtOnce) {
    auto s = make(L"abcd");
    // In float, 1 - 1e-30 is still 1, so a loop that only subtracted the interval would not end.
    s->start_reveal(1, 1e-30f); // subtracting it from a second changes nothing
    s->update_reveal(1.0f);
    EXPECT_TRUE(s->is_revealed());
    EXPECT_EQ(row(*s, 5), (Runs{{0, kBlack}, {32, kWhite}}));

    s->start_reveal(1, 0.1f);
    s->update_reveal(std::numeric_limits<float>::max());
    EXPECT_TRUE(s->is_revealed());
    // An undefined time must not undo a reveal that is complete.
    s->update_reveal(std::nanf(""));
    EXPECT_TRUE(s->is_revealed());

    // Steps taken at once are counted as one by one: 2.5 s holds 2499 steps
    // of 0.001f s (slightly more than a millisecond) and a part of one.
    s->start_reveal(1, 0.001f);
    s->update_reveal(2.5f);
    // As a float the interval is slightly above 0.001, so 2500 steps would take a little more than
    // 2.5 s. The count is not capped at the four characters of the text.
    EXPECT_EQ(s->shown_count(), 2499);
}

TEST_F(StaticTextTest, FitToTextSizesTheControlToTheBlock) {
    auto s = make(L"aaa bbb ccc");
    // In a width of 70 the text wraps into "aaa bbb" and "ccc", a block of 56 by 20. The control
    // and its inner spot must both take that size.
    s->set_dimensions({70, 100});
    s->fit_to_text();
    EXPECT_EQ(s->dimensions(), (Dimensions2<int>{56, 20}));
    EXPECT_EQ(s->text_spot().dimensions(), (Dimensions2<int>{56, 20}));
}

TEST_F(StaticTextTest, FontColourAndSizeComeFromThePropertyNode) {
    use_property_files("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><menu><title "
                       "color=\"255; 0; 0\" dimensions=\"70; 30\"/></menu></root>");
    // A static switch for all controls, so it is set back at the end to keep it from later tests.
    tavik::wendle::Control::set_use_property_layout(true);
    {
        StaticText s("root/menu/title");
        EXPECT_EQ(s.dimensions(), (Dimensions2<int>{70, 30}));
        EXPECT_EQ(s.text_spot().dimensions(), (Dimensions2<int>{70, 30}));
        EXPECT_EQ(s.text_spot().color(), Velk::Color(255, 0, 0, 255));
        EXPECT_EQ(s.font(), nullptr);

        // A second holder on the same path: a value set through it reaches the control, so both
        // work on the same node.
        tavik::wendle::WendlePropertyHolder node("root/menu/title", false);
        node.properties()->property("color")->set_value("0; 0; 255");
        EXPECT_EQ(s.text_spot().color(), Velk::Color(0, 0, 255, 255));
    }
    tavik::wendle::Control::set_use_property_layout(false);
    tavik::wendle::set_property_manager_selecter(nullptr);
}

TEST_F(StaticTextTest, WithoutPropertyLayoutTheSkinGivesSizeAndColour) {
    tavik::test::SkinFiles files(path("skin"));
    // Skin values are separated by commas, those of the property node by semicolons.
    files.add_attribute("root/title", "dimensions", "70,30");
    files.add_attribute("root/title", "color", "0,128,0");
    files.add_attribute("root/title/font", "id", "no_such_font");
    StaticText s("root/title"); // the missing font is not an error
    EXPECT_EQ(s.dimensions(), (Dimensions2<int>{70, 30}));
    EXPECT_EQ(s.text_spot().color(), Velk::Color(0, 128, 0, 255));
    EXPECT_EQ(s.font(), nullptr);
}

TEST(StringSpotTest, TheLineIsCutAtTheSpotsWidth) {
    struct Case {
        const char* shows;
        int left, width;
        bool centered;
        Runs runs;
    };
    // The text is 24 wide with 10 pixels of margin on each side, which makes 44, so black starts
    // at 10. A spot 30 wide cuts it at 30. Centred on x = 100, the cache starts at 100 - 22 = 78
    // and the text at 88.
    const std::vector<Case> cases = {
        {"the cache is 44 wide: the whole text", 0, 50, false, {{0, kWhite}, {10, kBlack}, {34, kWhite}}},
        {"cut at 30", 0, 30, false, {{0, kWhite}, {10, kBlack}, {30, kWhite}}},
        {"centred on the left edge", 100, 50, true, {{0, kWhite}, {88, kBlack}, {112, kWhite}}},
        {"centred with width 0: nothing", 100, 0, true, {{0, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        StringSpot spot;
        spot.set_font(cell_font());
        spot.set_text(L"abc");
        spot.set_rect(c.left, 0, c.left + c.width, 10);
        if (c.centered)
            spot.set_centered();
        EXPECT_EQ(spot.text_size(), (Dimensions2<int>{44, 10}));
        Canvas canvas(200, 10);
        spot.draw(canvas.g());
        EXPECT_EQ(canvas.runs(5), c.runs);
    }
}

// Global because the hook is a plain function that carries no state. It keeps the texts of earlier
// draws, so a test clears it before each one.
std::vector<Velk::DrawnText> noted_texts;

void keep_noted(const Velk::DrawnText& text) {
    noted_texts.push_back(text);
}

// The player reads the line as far as the spot shows it: the record of the
// screen's texts carries the cut as the text's clip, so a line longer than
// its spot is seen cut ("12 eac").
TEST(StringSpotTest, ALineLongerThanItsSpotIsNotedCut) {
    // The clip is no wider than the cache: a spot of 50 notes 44, while a spot of 30 notes its own
    // 30.
    const struct {
        int width;
        Velk::Rect clip;
    } cases[] = {{50, Velk::Rect(20, 5, 44, 10)}, {30, Velk::Rect(20, 5, 30, 10)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        StringSpot spot;
        spot.set_font(cell_font());
        spot.set_text(L"abc");
        spot.set_rect(20, 5, 20 + c.width, 15);
        Canvas canvas(200, 20);
        noted_texts.clear();
        Velk::drawn_text::SetHook(keep_noted);
        {
            // The spot is drawn while this object lives, which marks the canvas as the screen
            // whose texts are noted.
            Velk::drawn_text::DrawingScreen screen(canvas.image());
            spot.draw(canvas.g());
        }
        Velk::drawn_text::SetHook(nullptr);
        ASSERT_EQ(noted_texts.size(), 1u);
        EXPECT_EQ(noted_texts[0].text, L"abc");
        // The rectangle is that of the whole text in both cases, 20 + 10 = 30 from the left and 24
        // wide. Only the clip tells the cut: at a width of 30 it ends at x = 50, so 20 of the 24
        // pixels are seen.
        EXPECT_EQ(noted_texts[0].rect, Velk::Rect(30, 5, 24, 10));
        EXPECT_EQ(noted_texts[0].clip, c.clip);
    }
}

// Counts the strings drawn, so a test sees when the cache is made again.
class CountingFont : public CellFont {
public:
    void DrawString(Velk::Graphics& g, int x, int y, const std::wstring& text,
                    const Velk::Color& color, const Velk::Rect& clip) override {
        ++draws;
        CellFont::DrawString(g, x, y, text, color, clip);
    }
    int draws = 0;
};

TEST(StringSpotTest, TheCacheIsMadeAgainOnlyAfterAChange) {
    auto font = std::make_shared<CountingFont>();
    StringSpot spot;
    spot.set_font(font);
    spot.set_text(L"abc");
    spot.set_dimensions({100, 10});
    Canvas canvas(100, 10);
    spot.draw(canvas.g());
    // Setting the same text, font and colour again must leave the cache valid, so the second draw
    // adds nothing to the count.
    spot.set_text(L"abc");
    spot.set_font(font);
    spot.set_color(Velk::Color(0, 0, 0, 255));
    spot.draw(canvas.g());
    EXPECT_EQ(font->draws, 1);
    spot.set_color(Velk::Color(255, 0, 0, 255));
    spot.draw(canvas.g());
    EXPECT_EQ(font->draws, 2);
    // The first character covers x from 10 to 17, so 12 lies inside it.
    EXPECT_EQ(canvas.at(12, 5), 0xFFFF0000u); // red now
    spot.set_text(L"ab");
    // The size follows the new text without a draw, 16 + 2 * 10 = 36. "ab" is replaced before it
    // is drawn, so the count is still 2 at the end.
    EXPECT_EQ(spot.text_size(), (Dimensions2<int>{36, 10}));

    // No text or no font: nothing measured or drawn.
    spot.set_text(L"");
    EXPECT_EQ(spot.text_size(), (Dimensions2<int>{0, 0}));
    spot.draw(canvas.g());
    StringSpot fontless;
    fontless.set_text(L"abc");
    EXPECT_EQ(fontless.text_size(), (Dimensions2<int>{0, 0}));
    fontless.draw(canvas.g());
    EXPECT_EQ(font->draws, 2);
}

} // namespace

TEST_F(StaticTextTest, StillOnlyWhileWhatItDrawsIsAsDrawn) {
    auto s = make(L"abc");
    EXPECT_FALSE(s->is_still()) << "never drawn";
    row(*s, 5);
    EXPECT_TRUE(s->is_still());
    // Each entry starts from a control that was just drawn and is still, because the loop draws it
    // again after every change.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"text", [&] { s->set_text(L"abd"); }},
        {"colour", [&] { s->set_color(Velk::Color(1, 2, 3)); }},
        {"font", [&] { s->set_font(cell_font()); }},
        {"size", [&] { s->set_dimensions({90, 20}); }},
        {"the spot itself", [&] { s->text_spot().set_text(L"q"); }},
        {"a reveal step", [&] {
             // The control is drawn after the start, so that only the update can end the
             // stillness: 0.15 s complete one step of 0.1 s.
             s->start_reveal(1, 0.1f);
             row(*s, 5);
             s->update_reveal(0.15f);
         }},
    };
    for (const auto& [what, make_change] : changes) {
        make_change();
        EXPECT_FALSE(s->is_still()) << what;
        row(*s, 5);
        EXPECT_TRUE(s->is_still()) << what << ", drawn again";
    }
}
