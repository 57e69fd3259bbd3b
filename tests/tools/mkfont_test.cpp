/*
 * Runs the font tool in-process with argument lists like those of a command line, then loads its
 * output through ImageFont and compares metrics and pixels with a system font or with fixed
 * numbers. The fixture makes a fresh temporary folder the current directory, so the tool and the
 * loader both take relative paths such as out/f. Run leaves the tool's text in message, and
 * message boxes raised while a font loads land in boxes, so both failure paths can be checked
 * without a user. Refused requests are judged by status, text and the absence of output files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MkFont.h"
#include "platform/window/msgbox.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/FontData.h"
#include "velk/text/ImageFont.h"
#include "velk/text/SysFont.h"

namespace fs = std::filesystem;
using namespace Velk;

namespace {

class MkFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory belongs to the whole process, so the old one is kept for TearDown.
        // The process id in the folder name keeps test programs running side by side apart, and
        // remove_all clears what a run with the same id may have left.
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("mkfont_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        fs::current_path(dir);
        // Answers OK at once and keeps the text, so a failed load shows up in boxes instead of
        // waiting for a click. The lambda holds this, so the hook must come off before the fixture
        // is destroyed.
        platform::set_message_box_hook([this](HWND, const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return platform::IDOK;
        });
    }
    void TearDown() override {
        platform::set_message_box_hook(nullptr);
        // Leaves the folder before deleting it; otherwise the process would stand in a directory
        // that no longer exists.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    int Run(std::vector<std::string> args) {
        // Cleared first, so that text found after a run comes from that run and not from the one
        // before.
        message.clear();
        return mkfont::Run(args, message);
    }
    // Directory order is unspecified, so callers look only at the number of names.
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out"))
            names.push_back(e.path().filename().string());
        return names;
    }
    // Draws text in opaque black at x 10, baseline 30 onto opaque white.
    static std::vector<uint32_t> Pixels(Font& f, const std::wstring& text) {
        MemoryImage img;
        // The buffer, the image and the returned range must all have the same 200 by 50 size; a
        // larger range would read past the pixels.
        img.SetBits(std::vector<uint32_t>(200 * 50, 0xFFFFFFFFu).data(), 200, 50, true);
        Graphics g(&img);
        f.DrawString(g, 10, 30, text, Color(0, 0, 0), g.clipRect);
        return std::vector<uint32_t>(img.GetBits(), img.GetBits() + 200 * 50);
    }

    VelkAppBase app;
    std::vector<std::string> boxes;
    std::string message;
    fs::path dir, old;
};

} // namespace

TEST_F(MkFontTest, AFontMadeAtTwelvePointsDrawsWhatTheSystemFontDraws) {
    ASSERT_EQ(Run({"--face", "DejaVu Sans", "--points", "12", "--no-kerning", "out/f"}), 0) << message;
    EXPECT_EQ(OutFiles().size(), 2u);
    std::ifstream txt("out/f.txt", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(txt)), std::istreambuf_iterator<char>());
    // Fatal, because the mark below needs two bytes: FF FE, the byte order mark of little-endian
    // UTF-16.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");

    ImageFont font(&app, "out/f.txt");
    // The streamed part runs only when the check fails, and then boxes has an entry, so front() is
    // not called on an empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(font.GetFontData()->initialized);
    EXPECT_EQ(font.GetAscent(), 15);
    EXPECT_EQ(font.GetHeight(), 19);
    EXPECT_EQ(font.GetAscentPadding(), 0);
    EXPECT_EQ(font.GetPointSize(), 12);
    // The tool was given another face name, so the pixel comparisons hold only where "Arial"
    // resolves to the same outlines as DejaVu Sans.
    SysFont system("Arial", 12);
    EXPECT_EQ(font.StringWidth(L"Hello, world"), 94);
    const std::vector<uint32_t> drawn = Pixels(font, L"Hello, world");
    // Guards the comparison that follows: two blank images would be equal too.
    EXPECT_GT(std::count(drawn.begin(), drawn.end(), 0xFF000000u), 50);
    EXPECT_EQ(drawn, Pixels(system, L"Hello, world"));
    // A Cyrillic and an accented Latin letter show that the default character set reaches beyond
    // ASCII.
    EXPECT_EQ(Pixels(font, L"\u0416\u00e9"), Pixels(system, L"\u0416\u00e9"));
}

TEST_F(MkFontTest, KerningPairsAndAwkwardCharactersSurviveTheDescriptor) {
    // The list holds the quotes, backslash, comma, semicolon, hash and parentheses, which a text
    // descriptor could confuse with its own syntax, then A, V and the space. The narrow sheet
    // forces the glyphs onto several rows.
    ASSERT_EQ(Run({"--face", "Arial", "--points", "12", "--chars", "39,34,92,44,59,35,40,41,0x41,86,32",
                   "--sheet-width", "40", "out/k"}),
              0)
        << message;
    ImageFont font(&app, "out/k.txt");
    ASSERT_TRUE(font.GetFontData()->initialized) << (boxes.empty() ? "" : boxes.front());
    SysFont system("Arial", 12);
    // The pair is one pixel narrower than its two widths added up, so the kerning entry was
    // written and read back.
    EXPECT_EQ(font.StringWidth(L"AV"), system.CharWidth(L'A') + system.CharWidth(L'V') - 1);
    const FontLayer& layer = font.GetFontData()->fontLayerList.front();
    std::vector<Rect> seen;
    for (wchar_t c : std::wstring(L"'\"\\,;#()AV")) {
        const Rect r = layer.Find(c)->imageRect;
        EXPECT_GT(r.width, 2) << char(c);
        // Two characters with the same rectangle would mean that one was mixed up with another in
        // the descriptor.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), r), 0) << char(c);
        seen.push_back(r);
        EXPECT_EQ(layer.Find(c)->width, system.CharWidth(c)) << char(c);
    }
    EXPECT_EQ(layer.Find(L' ')->imageRect, Rect()); // no ink
    EXPECT_LE(layer.image->GetWidth(), 40);
    EXPECT_GT(layer.image->GetHeight(), 19); // several rows
}

TEST_F(MkFontTest, AShadowLayerIsDrawnFirst) {
    ASSERT_EQ(Run({"--file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--points", "10", "--chars",
                   "65-70", "--shadow", "1,-2,0.5", "out/s"}),
              0)
        << message;
    ImageFont font(&app, "out/s.txt");
    ASSERT_TRUE(font.GetFontData()->initialized);
    ASSERT_EQ(font.GetFontData()->fontLayerList.size(), 2u);
    const FontLayer& shadow = *font.GetFontData()->fontLayerMap.at(L"SHADOW");
    EXPECT_EQ(shadow.offset.x, 1);
    EXPECT_EQ(shadow.offset.y, -2);
    // An opacity of 0.5 gives 0.5 * 255 = 127.5, cut down to 127.
    EXPECT_EQ(shadow.colorMult, Color(0, 0, 0, 127));
    // A negative order puts the shadow before the glyph layer, so the glyphs cover it.
    EXPECT_EQ(shadow.baseOrder, -1);
    EXPECT_EQ(font.GetHeight(), 15);
}

// White text on light grass: with an outline no pixel within two of a white
// pixel of a glyph shows the grass; without one the glyphs' edges run
// straight into the grass (and a soft shadow below right leaves the top and
// left edges bare).
TEST_F(MkFontTest, AnOutlinedFontKeepsADarkRimOnALightGround) {
    // The field why names the case in failure output and is also the output file's name; look
    // holds the extra arguments, and rimmed tells which outcome is expected.
    const struct {
        const char* why;
        std::vector<std::string> look;
        bool rimmed;
    } cases[] = {{"plain", {}, false},
                 {"shadow", {"--shadow", "2,2,0.5"}, false},
                 {"outline", {"--outline", "2,0.85"}, true}};
    const uint32_t grass = 0xFFC8E696u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = {"--file", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                         "--points", "24", "--chars", "32-126"};
        args.insert(args.end(), c.look.begin(), c.look.end());
        args.push_back(std::string("out/") + c.why);
        ASSERT_EQ(Run(args), 0) << message;
        ImageFont font(&app, std::string("out/") + c.why + ".txt");
        ASSERT_TRUE(font.GetFontData()->initialized);
        const int w = 300, h = 60;
        MemoryImage img;
        img.SetBits(std::vector<uint32_t>(std::size_t(w * h), grass).data(), w, h, true);
        Graphics g(&img);
        font.DrawString(g, 20, 40, L"Quick pick! x10", Color(255, 255, 255), g.clipRect);
        const uint32_t* px = img.GetBits();
        // A pixel the player sees as the grass itself.
        const auto like_grass = [grass](uint32_t p) {
            // Compares red, green and blue one by one and leaves alpha out. The grass is 200, 230,
            // 150, so white differs by 55, 25 and 105 and falls outside the tolerance of 24 in
            // each channel.
            for (int shift : {0, 8, 16})
                if (std::abs(int(p >> shift & 255) - int(grass >> shift & 255)) > 24)
                    return false;
            return true;
        };
        int white = 0, beside_grass = 0;
        // The margin of two pixels keeps every neighbour looked up below inside the image.
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; ++x) {
                if (px[y * w + x] != 0xFFFFFFFFu)
                    continue;
                ++white;
                // Walks the 13 offsets of a disc of radius 2. The count is of pairs, not of white
                // pixels: one white pixel can add up to 12, as its own offset never matches the
                // grass.
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if (dx * dx + dy * dy <= 4 && like_grass(px[(y + dy) * w + x + dx]))
                            ++beside_grass;
            }
        // Without enough pure white pixels, a count of zero beside the grass would prove nothing.
        EXPECT_GT(white, 200);
        if (c.rimmed) {
            EXPECT_EQ(beside_grass, 0);
        } else {
            EXPECT_GT(beside_grass, 100);
        }
    }
    // Relies on the loop having written the file for the case named "outline".
    ImageFont outlined(&app, "out/outline.txt");
    EXPECT_EQ(outlined.GetFontData()->fontLayerList.size(), 21u) << "the glyphs and 20 rim copies";
}

TEST_F(MkFontTest, RefusedRequestsGiveAMessageStatusOneAndNoFile) {
    // In order: no or two font sources, bad or missing sizes, a wrong number of outputs, an
    // unknown option, then character lists that are too large, a surrogate, a control code, a
    // noncharacter, reversed, not a number or cut short. Numbers with an exponent are refused too,
    // even where the value would be in range, as 1e-1 is. The last cases fail later, at the font
    // file, the sheet size or the output folder.
    const std::vector<std::vector<std::string>> cases = {
        {"--points", "12", "out/f"},
        {"--face", "Arial", "--file", "x.ttf", "--points", "12", "out/f"},
        {"--face", "Arial", "out/f"},
        {"--face", "Arial", "--points", "0", "out/f"},
        {"--face", "Arial", "--points", "12x", "out/f"},
        {"--face", "Arial", "--points", "12"},
        {"--face", "Arial", "--points", "12", "out/f", "out/g"},
        {"--face", "Arial", "--points", "12", "--bold", "out/f"},
        {"--face", "Arial", "--points", "12", "--chars", "0x10000", "out/f"},
        {"--face", "Arial", "--points", "12", "--chars", "0xD800", "out/f"},
        {"--face", "Arial", "--points", "12", "--chars", "13", "out/f"},
        {"--face", "Arial", "--points", "12", "--chars", "65535", "out/f"},
        {"--face", "Arial", "--points", "12", "--chars", "70-65", "out/f"},
        {"--face", "Arial", "--points", "12", "--chars", "A", "out/f"},
        {"--face", "Arial", "--points", "12", "--chars", "65,", "out/f"},
        {"--face", "Arial", "--points", "12", "--sheet-width", "0", "out/f"},
        {"--face", "Arial", "--points", "12", "--shadow", "1,2,1.5", "out/f"},
        {"--face", "Arial", "--points", "12", "--shadow", "1,2,1e-1", "out/f"},
        {"--face", "Arial", "--points", "12", "--shadow", "1,2", "out/f"},
        {"--face", "Arial", "--points", "12", "--outline", "0,0.5", "out/f"},
        {"--face", "Arial", "--points", "12", "--outline", "5,0.5", "out/f"},
        {"--face", "Arial", "--points", "12", "--outline", "2", "out/f"},
        {"--face", "Arial", "--points", "12", "--outline", "2,1.5", "out/f"},
        {"--file", "/nonexistent/font.ttf", "--points", "12", "out/f"},
        {"--file", "/etc/hostname", "--points", "12", "out/f"},
        {"--face", "Arial", "--points", "1500", "--chars", "0x400-0x45F", "out/f"}, // sheet over 2^26
        {"--face", "Arial", "--points", "12", "nofolder/f"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_EQ(Run(args), 1) << joined;
        EXPECT_FALSE(message.empty()) << joined;
        // The cases share one folder, so a file left by one of them would fail the later ones as
        // well.
        EXPECT_TRUE(OutFiles().empty()) << joined;
    }
}

TEST_F(MkFontTest, CharacterListsAreSortedAndUnique) {
    std::vector<uint16_t> chars;
    std::string error;
    // 0x43 is 67 and 0x41 is 65, so both repeat ends of the range 65-67 and must disappear.
    ASSERT_TRUE(mkfont::ParseCharList("0x43,65-67,0x41", chars, error));
    EXPECT_EQ(chars, (std::vector<uint16_t>{65, 66, 67}));
    mkfont::Options options;
    ASSERT_TRUE(mkfont::ParseArguments({"--face", "Arial", "--points", "12", "out/f"}, options, error));
    // With no --chars given, the default set has 95 + 96 + 96 = 287 characters.
    EXPECT_EQ(options.chars.size(), 95u + 96u + 96u);
}
