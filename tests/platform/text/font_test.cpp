/*
 * Checks font faces against fixed numbers for the DejaVu fonts: how a name is resolved, line
 * metrics, advances and the pixels drawn. Most tests make a face through the helper, and those
 * about pixels draw into a Canvas or a plain buffer and read it back. The expected sizes depend on
 * the DejaVu files being installed. The screen DPI is shared by the whole process, so the test
 * that changes it must also reset it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/text/font.h"

namespace pf = platform::font;

namespace {

std::unique_ptr<pf::Face> face(const std::string& name, int px, bool bold = false, bool italic = false,
                               bool underline = false) {
    return pf::Face::create({name, px, bold, italic, underline});
}

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    Canvas(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // Rows and columns holding a pixel whose low byte is not 0.
    void ink_box(int& top, int& bottom, int& left, int& right) const {
        // The start values are inverted so that the first inked pixel replaces all four. With no
        // ink, bottom and right stay -1 and top and left stay at 1 << 30.
        top = left = 1 << 30;
        bottom = right = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) & 0xFF) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
    }
};

} // namespace

// A result halfway between two integers moves away from zero: 3 * 1 / 2 gives 2 and -3 * 1 / 2
// gives -2. A zero divisor or a result too large for int gives -1. Only the result has to fit:
// 2147483647 * 2 / 2 is accepted although the product alone exceeds 32 bits.
TEST(FontMulDiv, RoundsHalfAwayFromZeroAndRefusesZeroDivisorAndOverflow) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {8, 96, 72, 11},  {9, 96, 72, 12},   {10, 96, 72, 13}, {12, 96, 72, 16},
        {14, 96, 72, 19}, {12, 120, 72, 20}, {0, 96, 72, 0},   {3, 1, 2, 2},
        {-3, 1, 2, -2},   {3, -1, 2, -2},    {5, 7, 0, -1},    {2147483647, 2, 1, -1},
        {2147483647, 2, 2, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::mul_div(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(FontScreenDpi, IsNinetySixUnlessATestSetsIt) {
    EXPECT_EQ(pf::screen_dpi(), 96);
    pf::testing::set_screen_dpi(120);
    EXPECT_EQ(pf::screen_dpi(), 120);
    // Zero takes the override off again; without this step later tests in the process would see
    // 120.
    pf::testing::set_screen_dpi(0);
    EXPECT_EQ(pf::screen_dpi(), 96);
}

TEST(FontFace, MetricsFollowTheWindowsRuleAtEachPixelSize) {
    struct Case {
        int px, ascent, height;
    } cases[] = {{11, 10, 13}, {13, 12, 15}, {16, 15, 19}, {19, 18, 22}, {20, 19, 24}};
    // The pixel size is not the line height: size 16 gives a line of 19 rows, 15 above the
    // baseline and 19 - 15 = 4 below it.
    for (const Case& c : cases) {
        auto f = face("Arial", c.px);
        ASSERT_TRUE(f->loaded());
        EXPECT_EQ(f->metrics().ascent, c.ascent) << c.px;
        EXPECT_EQ(f->metrics().height, c.height) << c.px;
        EXPECT_EQ(f->metrics().descent, c.height - c.ascent) << c.px;
    }
}

TEST(FontFace, NamesResolveToDejaVuFamiliesIgnoringCase) {
    struct Case {
        const char* asked;
        const char* family;
    } cases[] = {
        {"Arial", "DejaVu Sans"},          {"ARIAL UNICODE MS", "DejaVu Sans"},
        {"tahoma", "DejaVu Sans"},         {"Courier New", "DejaVu Sans Mono"},
        {"Times New Roman", "DejaVu Serif"}, {"Nosuch", "DejaVu Sans"},
        {"", "DejaVu Sans"},               {"dejavu serif", "DejaVu Serif"},
    };
    for (const Case& c : cases) {
        auto f = face(c.asked, 16);
        EXPECT_EQ(f->family(), c.family) << c.asked;
        // The request keeps the name as it was asked for, so a substitution shows only in
        // family(). Unknown and empty names fall back to DejaVu Sans.
        EXPECT_EQ(f->request().face, c.asked);
    }
    // Bold has a font file of its own, so its advances differ too: a W at 16 pixels is 18 wide,
    // against 16 in the regular face.
    EXPECT_NE(face("Arial", 16, true)->file().find("DejaVuSans-Bold.ttf"), std::string::npos);
}

TEST(FontFace, WidthsAreSummedHintedAdvances) {
    auto arial = face("Arial", 16);
    EXPECT_EQ(arial->text_width(L"W"), 16);
    EXPECT_EQ(arial->text_width(L"Hello, world"), 94);
    EXPECT_EQ(arial->text_width(L""), 0);
    // A line feed starts no new line here; it adds its advance like the letters around it.
    EXPECT_EQ(arial->text_width(L"a\nb"), arial->advance(U'a') + arial->advance(U'\n') + arial->advance(U'b'));
    EXPECT_EQ(face("Arial", 16, true)->text_width(L"W"), 18);
    auto mono = face("Courier New", 16);
    EXPECT_EQ(mono->text_width(L"iiii"), 40);
    EXPECT_EQ(mono->text_width(L"WWWW"), 40);
    EXPECT_EQ(face("Nosuch", 16)->text_width(L"Hello, world"), 94);
    // Slanting keeps the advances.
    EXPECT_EQ(face("Arial", 16, false, true)->text_width(L"Hello, world"), 94);
}

TEST(FontFace, KerningComesInWholePixels) {
    auto f = face("DejaVu Sans", 16);
    // A negative value moves the second letter closer to the first.
    EXPECT_LT(f->kerning(U'A', U'V'), 0);
    EXPECT_EQ(f->kerning(U'a', U'b'), 0);
}

TEST(FontFace, DrawTextAddsWhiteCoverageBelowTheTopOfTheLine) {
    auto f = face("Arial", 16);
    // The fill has a marked top byte and black below it, so a write to the top byte would show,
    // while ink_box, which reads the low byte, still sees an empty canvas.
    Canvas canvas(40, 30, 0xAB000000u);
    f->draw_text(canvas.pixels.data(), canvas.width, canvas.height, canvas.width, 10, 5, L"H");
    int top, bottom, left, right;
    canvas.ink_box(top, bottom, left, right);
    // Baseline at 5 + 15: a capital sits on it, 12 rows tall, one column in.
    EXPECT_EQ(top, 8);
    // The baseline is row 20, and the last inked row is the one just above it; 19 - 8 + 1 gives
    // the 12 rows.
    EXPECT_EQ(bottom, 19);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(right, 20);
    for (uint32_t p : canvas.pixels) {
        EXPECT_EQ(p >> 24, 0xABu);                       // the top byte is never touched
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);           // white: all three bytes alike
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    }
    int solid = 0;
    for (int x = 11; x <= 20; ++x)
        solid += (canvas.at(x, 12) & 0xFFFFFF) == 0xFFFFFFu;
    EXPECT_GE(solid, 2); // both stems have full ink
}

TEST(FontFace, DrawTextMatchesGlyphBitmapsAndBlendsOverExistingColour) {
    auto f = face("Arial", 16);
    const pf::Glyph g = f->glyph(U'g');
    // An empty glyph would let the loops below pass without comparing a pixel.
    ASSERT_GT(g.width, 0);
    Canvas canvas(30, 30, 0x00404040u);
    f->draw_text(canvas.pixels.data(), canvas.width, canvas.height, canvas.width, 5, 2, L"g");
    // The bitmap's left offset counts rightwards from the pen and its top offset upwards from the
    // baseline, which is row 2 + 15 for this size's ascent of 15.
    const int ox = 5 + g.left, oy = 2 + 15 - g.top;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c) {
            const unsigned cov = g.coverage[size_t(r) * g.width + c];
            // Each channel moves from the grey 0x40 towards 255 in proportion to the coverage,
            // rounded to nearest. Coverage 0 keeps 64, 255 gives 64 + 191 = 255, and 128 gives 64
            // + 24575 / 255 = 160.
            const unsigned expected = 0x40 + ((255 - 0x40) * cov + 127) / 255;
            ASSERT_EQ(canvas.at(ox + c, oy + r) & 0xFF, expected) << r << "," << c;
        }
    EXPECT_EQ(g.advance, f->advance(U'g'));
}

TEST(FontFace, UnderlineRunsUnderEachAdvance) {
    auto plain = face("Arial", 16);
    auto underlined = face("Arial", 16, false, false, true);
    Canvas a(40, 30), b(40, 30);
    plain->draw_text(a.pixels.data(), 40, 30, 40, 0, 0, L"ab");
    underlined->draw_text(b.pixels.data(), 40, 30, 40, 0, 0, L"ab");
    // The same text is drawn with and without the line, so the rows that differ are the underline
    // alone. It must fill columns 0 to width - 1 with full white, including the gaps between
    // letters.
    const int width = plain->text_width(L"ab");
    int rows = 0;
    for (int y = 0; y < 30; ++y) {
        bool differs = false;
        for (int x = 0; x < 40; ++x)
            differs |= a.at(x, y) != b.at(x, y);
        if (!differs)
            continue;
        ++rows;
        EXPECT_GE(y, 15); // below the baseline
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(b.at(x, y) & 0xFF, x < width ? 0xFFu : 0u) << x << "," << y;
    }
    EXPECT_EQ(rows, 1);
}

TEST(FontFace, DrawingIsClippedToTheBuffer) {
    auto f = face("Arial", 40, true, true, true);
    Canvas canvas(8, 8);
    // Pitch wider than the width: the spare column stays untouched.
    std::vector<uint32_t> wide(9 * 8, 0x11u);
    // The pitch is counted in pixels, not bytes: 9 for a drawable width of 8. The negative origin
    // also makes the text start outside the buffer.
    f->draw_text(wide.data(), 8, 8, 9, -10, -20, L"WWW");
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(wide[size_t(y) * 9 + 8], 0x11u);
    // These origins lie within 700 of the limits of int, so the whole glyph falls outside and no
    // pixel may change.
    f->draw_text(canvas.pixels.data(), 8, 8, 8, 2147483000, 2147483000, L"W");
    f->draw_text(canvas.pixels.data(), 8, 8, 8, -2147483000, 0, L"W");
    for (uint32_t p : canvas.pixels)
        EXPECT_EQ(p, 0u);
}

TEST(FontFace, SyntheticStylesChangeInkNotAdvances) {
    auto upright = face("Times New Roman", 20);
    auto italic = face("Times New Roman", 20, false, true);
    // A narrow upright letter shows the slant best: its bitmap widens while the advance stays.
    const pf::Glyph a = upright->glyph(U'l'), b = italic->glyph(U'l');
    EXPECT_EQ(a.advance, b.advance);
    EXPECT_GT(b.width, a.width);
}

TEST(FontFace, OpenFileReadsThatFileOrGivesNull) {
    auto f = pf::Face::open_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text_width(L"Hello, world"), 94);
    EXPECT_EQ(f->family(), "DejaVu Sans");
    EXPECT_FALSE(pf::Face::open_file("/nonexistent/font.ttf", 16));
    // A path that cannot be opened and a file that holds no font both give null, so callers must
    // check the result.
    EXPECT_FALSE(pf::Face::open_file("/etc/hostname", 16));
}

TEST(FontFace, TinySizesUseOnePixel) {
    auto f = face("Arial", 0);
    // The request holds the size after it was raised to 1, not the 0 that was asked for.
    EXPECT_EQ(f->request().pixel_height, 1);
    EXPECT_TRUE(f->loaded());
}

TEST(FontFace, FacesAreMadeMeasuredAndDroppedOnManyThreads) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so each thread writes its own element without a lock and the
    // storage never moves.
    std::vector<int> widths(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &widths] {
            for (int n = 0; n < 5; ++n) {
                // A new face in each pass makes creation and destruction overlap between threads.
                // Bold alternates, and the width that remains is that of the last pass, n = 4, a
                // bold one.
                auto f = face(i % 2 ? "Arial" : "Courier New", 16, n % 2 == 0);
                widths[i] = f->text_width(L"Hello, world");
                Canvas c(100, 20);
                f->draw_text(c.pixels.data(), 100, 20, 100, 0, 0, L"Hello");
            }
        });
    for (auto& t : threads)
        t.join();
    // Even entries come from Courier New and must agree; the odd ones measured Arial and are not
    // compared.
    for (int i = 0; i < 8; i += 2)
        EXPECT_EQ(widths[i], widths[0]);
}
