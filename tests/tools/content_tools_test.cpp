// The content tools: sound synthesis, particle files and picture packing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Description.h"
#include "ImgPack.h"
#include "PsiGen.h"
#include "SfxGen.h"
#include "velk/sound/AudioDecoderOgg.h"
#include "velk/sound/AudioDecoderWav.h"
#include "wendle/AnimationData.h"

namespace fs = std::filesystem;
using contentdesc::Description;
using contentdesc::DescriptionError;

namespace {

// Reads in binary mode so that the size, byte and "\r\n" comparisons below see the file exactly as
// written. A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed at the end of the statement and a
// tool run on the next line reads all of it.
void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Reads four bytes, lowest first, by starting at the highest and shifting: 28 00 00 00 in hex
// gives 40. The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the
// others. Nothing checks the range, so the caller makes sure that `at` + 4 bytes exist.
uint32_t u32(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + std::size_t(i)]);
    return v;
}

// Copies the bits instead of converting the number, so 0x3F800000 becomes 1.0f. The range rule of
// `u32` holds here too.
float f32(const std::string& s, std::size_t at) {
    const uint32_t bits = u32(s, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Gives each test an empty folder of its own. The process id in its name keeps test programs that
// run at the same time apart, and the first remove_all clears what an earlier process with the
// same id may have left.
class ContentToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("content_tools_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The error text of a failing call.
    template <class F> std::string error_of(F f) {
        try {
            // Only a DescriptionError becomes text; an exception of another type passes through
            // and fails the test.
            f();
        } catch (const DescriptionError& e) {
            return e.what();
        }
        // Matches none of the expected messages, so a call that wrongly succeeds shows up as a
        // readable mismatch.
        return "(no error)";
    }

    fs::path dir;
};

// ---- sfxgen ---------------------------------------------------------------

TEST_F(ContentToolsTest, SfxWavHeaderAndSamplesReadBackThroughTheProgramsDecoder) {
    spit(dir / "beep.sfx", "length 0.1\n"
                           "tone square at 0 for 0.1 freq 441 volume 0.5 # 50 samples a period\n");
    std::string message;
    ASSERT_EQ(sfxgen::Run({(dir / "beep.sfx").string(), (dir / "beep.wav").string()}, message), 0) << message;
    const std::string wav = slurp(dir / "beep.wav");
    // 0.1 s at 22050 samples a second is 2205 samples of two bytes, after a 44-byte header. The
    // ASSERT also guards the fixed offsets read below.
    ASSERT_EQ(wav.size(), 44u + 2 * 2205);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size field leaves out the tag and itself, 8 bytes: 4454 - 8 = 4446.
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(u32(wav, 24), 22050u);  // rate
    EXPECT_EQ(uint8_t(wav[22]), 1);   // mono
    EXPECT_EQ(uint8_t(wav[34]), 16);  // bits

    Velk::AudioDecoderWav decoder;
    ASSERT_TRUE(decoder.Open((dir / "beep.wav").string()));
    EXPECT_EQ(decoder.GetFormat().wBitsPerSample, 16);
    std::vector<int16_t> pcm(2205);
    // decode counts in bytes, so 2205 samples are 4410.
    ASSERT_EQ(decoder.decode(pcm.data(), 4410), 4410);
    // Volume 0.5 of the 16-bit full scale gives 16384. With 50 samples a period, 0 to 24 are high,
    // 25 to 49 low, and 50 starts the next period.
    EXPECT_EQ(pcm[0], 16384);   // first half of the period high
    EXPECT_EQ(pcm[30], -16384); // second half low
    EXPECT_EQ(pcm[50], 16384);
}

TEST_F(ContentToolsTest, SfxMixesVoicesNotesAndRestsAndClips) {
    const auto sound = sfxgen::synthesize(Description::parse("t", "notes triangle beat 0.01 : a4 - a4*2 # f#4 is a note, this a comment\n"
                                                                  "tone square at 0 for 0.04 freq 100 volume 0.9\n"
                                                                  "tone square at 0 for 0.04 freq 100 volume 0.9\n"));
    // The notes take 1 + 1 + 2 beats of 0.01 s, as long as the squares: 0.04 * 22050 = 882. Voices
    // that overlap are added, not put one after another.
    ASSERT_EQ(sound.samples.size(), 882u); // 0.04 s: the notes end at 0.04 too
    EXPECT_EQ(sound.samples[0], 26214);    // triangle -1 + square 0.9 + 0.9
    // The rest covers samples 221 to 440. The squares have a period of 220.5 samples, so 300 is
    // about 80 samples into their second period, in the high half.
    EXPECT_EQ(sound.samples[300], 32767);  // in the rest: 1.8 clipped
    // Sample 150 lies in the low half of the squares' first period. The first a4 still sounds and
    // is near its own low there, which only pushes the sum further down.
    EXPECT_EQ(sound.samples[150], -32768); // -1.8 clipped
}

TEST(SfxNotes, NoteNamesGiveEqualTemperedFrequencies) {
    struct Case {
        const char* name;
        double hz;
    } cases[] = {{"a4", 440.0}, {"a5", 880.0}, {"c4", 261.6256}, {"f#3", 184.9972}, {"bb2", 116.5409}};
    // The names are a letter, an optional # or b, and an octave digit. In "bb2" the second b is
    // the flat. c4 lies nine semitones below a4: 440 * 2^(-9/12) = 261.6256.
    for (const auto& c : cases)
        EXPECT_NEAR(sfxgen::note_frequency(c.name), c.hz, 1e-3) << c.name;
    // A refused name gives a negative frequency, not an exception. "a" and "a#" lack the octave,
    // "a9" has one that is not accepted, and "c44" has a digit too many.
    for (const char* bad : {"h4", "a", "a9", "a#", "c44"})
        EXPECT_LT(sfxgen::note_frequency(bad), 0) << bad;
}

TEST_F(ContentToolsTest, SfxBadDescriptionsNameTheLineAndWriteNothing) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"tone organ at 0 for 1 freq 1\n", "s.sfx:1: unknown wave 'organ' (sine, square, triangle or noise)"},
        {"# x\n\ntone sine at 0 for 1\n", "s.sfx:3: a tone needs 'for' and 'freq'"},
        {"notes sine beat 0.1 : c4 h4\n", "s.sfx:1: unknown note 'h4'"},
        {"notes sine : c4\n", "s.sfx:1: 'notes' needs a 'beat' length"},
        {"tone sine at 0 for x freq 1\n", "s.sfx:1: expected a number, found 'x'"},
        {"boom\n", "s.sfx:1: unknown statement 'boom'"},
        {"volume 1\n", "s.sfx: the sound is empty"},
    };
    for (const auto& c : cases) {
        spit(dir / "s.sfx", c.text);
        std::string message;
        const fs::path cwd = fs::current_path();
        // Running inside the folder lets the tool be given the bare name "s.sfx", which is what
        // the expected messages begin with; a full path would put the temporary folder into them.
        fs::current_path(dir);
        EXPECT_EQ(sfxgen::Run({"s.sfx", "s.wav"}, message), 1);
        // The checks in this loop are EXPECTs, which do not leave the loop body, so this line is
        // reached after a wrong result too. The working folder has to be restored before TearDown
        // deletes `dir` and before `FolderCheck` compares it.
        fs::current_path(cwd);
        EXPECT_EQ(message, c.error);
        EXPECT_FALSE(fs::exists(dir / "s.wav"));
    }
}

TEST_F(ContentToolsTest, SfxOggIsTheSameBytesEachRunAndDecodesToItsLength) {
    spit(dir / "tune.sfx", "seed 7\nnotes sine beat 0.25 attack 0.01 release 0.05 : c5 e5 g5 c6\n"
                           "tone noise at 0 for 1 freq 3000 volume 0.1\n");
    std::string message;
    ASSERT_EQ(sfxgen::Run({(dir / "tune.sfx").string(), (dir / "a.ogg").string()}, message), 0) << message;
    ASSERT_EQ(sfxgen::Run({(dir / "tune.sfx").string(), (dir / "b.ogg").string()}, message), 0) << message;
    // The noise voice and the Ogg container are where two runs could differ; neither they nor the
    // output's name may change a byte.
    EXPECT_EQ(slurp(dir / "a.ogg"), slurp(dir / "b.ogg"));

    Velk::AudioDecoderOgg decoder;
    ASSERT_TRUE(decoder.Open((dir / "a.ogg").string()));
    std::vector<char> buf(65536);
    std::size_t total = 0;
    // Adds up whatever each call returns until one gives 0 or less, so the test does not depend on
    // how much a single call decodes.
    for (int n; (n = decoder.decode(buf.data(), uint32_t(buf.size()))) > 0;)
        total += std::size_t(n);
    // Four notes of 0.25 s and one second of noise overlap: 22050 samples of two bytes.
    EXPECT_EQ(total, 22050u * 2);
}

// ---- psigen ---------------------------------------------------------------

TEST_F(ContentToolsTest, PsiFieldsLandAtTheirOffsets) {
    const std::string bytes = psigen::build(Description::parse("p", "emission 40\nlifetime -1\nrelative 1\n"
                                                                    "speed_max 250\ncolor_start 1 0.5 0.25 1\n"
                                                                    "alpha_var 0.5\n"));
    // Has to stop the test on a wrong size, since the reads below go up to the last four bytes,
    // 124 to 127, unchecked.
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(u32(bytes, 0), 0u);
    EXPECT_EQ(u32(bytes, 4), 40u);
    EXPECT_EQ(f32(bytes, 8), -1.0f);
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(f32(bytes, 36), 250.0f);
    // The four values of color_start fill four floats in a row, at 88, 92, 96 and 100.
    EXPECT_EQ(f32(bytes, 88), 1.0f);
    EXPECT_EQ(f32(bytes, 92), 0.5f);
    EXPECT_EQ(f32(bytes, 96), 0.25f);
    EXPECT_EQ(f32(bytes, 100), 1.0f);
    EXPECT_EQ(f32(bytes, 104), 0.0f); // not named: zero
    EXPECT_EQ(f32(bytes, 124), 0.5f);
}

TEST_F(ContentToolsTest, PsiRefusesUnknownRepeatedAndShortFields) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"sparkle 1\n", "p:1: unknown field 'sparkle'"},
        {"spread 1\nspread 2\n", "p:2: 'spread' is given twice"},
        {"color_end 1 1 1\n", "p:1: 'color_end' needs more values"},
        {"relative 2\n", "p:1: 'relative' is 0 or 1"},
        {"emission 1.5\n", "p:1: expected a whole number, found '1.5'"},
    };
    // Parsing and building run in the same call, so a message may come from either step. The "p"
    // given to parse is the name each message starts with.
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { psigen::build(Description::parse("p", c.text)); }), c.error);
}

// ---- imgpack --------------------------------------------------------------

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

imgpack::Picture solid(int w, int h, uint32_t argb) {
    imgpack::Picture p;
    p.width = w;
    p.height = h;
    p.argb.assign(std::size_t(w * h), argb);
    return p;
}

// Pixels are stored row by row; x and y are not checked against the picture.
uint32_t at(const imgpack::Picture& p, int x, int y) { return p.argb[std::size_t(y * p.width + x)]; }

// Adds rendered parts to the base fixture's folder. The descriptions name a part "red.svg", while
// the picture on disk is parts/red.png.
class ImgPackTest : public ContentToolsTest {
protected:
    void SetUp() override {
        // Comes first because it empties and creates `dir`; called later it would delete the
        // parts.
        ContentToolsTest::SetUp();
        fs::create_directories(dir / "parts");
        imgpack::write_png((dir / "parts/red.png").string(), solid(4, 2, kRed));
        // One opaque corner on a transparent square makes every mirroring and turn used below land
        // on a different pixel or cell.
        auto mark = solid(3, 3, 0);
        mark.argb[0] = kBlue; // top left only
        imgpack::write_png((dir / "parts/mark.png").string(), mark);
    }
    void run(const std::string& desc, const std::string& out) {
        imgpack::pack(Description::parse("d", desc), (dir / "parts").string(), (dir / out).string());
    }
};

TEST_F(ImgPackTest, TrimmedStripWritesFramesAndAnimDataTheProgramReads) {
    // The third frame is drawn as the first: its pixels are stored once.
    run("kind strip\nsize 10 6\ntrim\n"
        "frame\npart red.svg\n"
        "frame\npart red.svg move 2 1\n"
        "frame\npart red.svg\n",
        "snail.png");
    const auto strip = imgpack::read_png((dir / "snail.png").string());
    // Trimming cuts the 10 x 6 frames down to the 4 x 2 part. Two stored pictures side by side are
    // 8 wide; a third copy would make it 12.
    EXPECT_EQ(strip.width, 8);
    EXPECT_EQ(strip.height, 2);
    EXPECT_EQ(at(strip, 0, 0), kRed);
    EXPECT_EQ(at(strip, 7, 1), kRed);

    tavik::wendle::AnimationOptimizedData data;
    ASSERT_TRUE(data.load((dir / "snail_anim.dat").string()));
    ASSERT_EQ(data.frame_count(), 3);
    EXPECT_EQ(data.frame_size().x, 10);
    EXPECT_EQ(data.frame_size().y, 6);
    // Centred: (10 - 4) / 2 = 3, (6 - 2) / 2 = 2; the second moved by (2, 1).
    EXPECT_EQ(data.frame(0), (tavik::wendle::AnimationFrame{3, 2, 0, 0, 4, 2}));
    // The first two numbers are the offset in the untrimmed frame, the last four the left, top,
    // right and bottom edges in the strip. The 8 is a right edge, not a width: 4 + 4.
    EXPECT_EQ(data.frame(1), (tavik::wendle::AnimationFrame{5, 3, 4, 0, 8, 2}));
    EXPECT_EQ(data.frame(2), data.frame(0));
}

TEST_F(ImgPackTest, SheetFillsColumnByColumnAndPlacementsMirrorAndTurn) {
    run("kind sheet\nsize 3 3\ncolumns 2\n"
        "frame\npart mark.svg\n"
        "frame\npart mark.svg mirror\n"
        "frame\npart mark.svg turn 90\n"
        "frame\npart mark.svg turn 180\n",
        "sheet.png");
    // Four frames in two columns make two rows of 3 x 3 cells, hence 6 x 6.
    const auto sheet = imgpack::read_png((dir / "sheet.png").string());
    ASSERT_EQ(sheet.width, 6);
    ASSERT_EQ(sheet.height, 6);
    // Frame index = column * rows + row: 0 (0,0), 1 (0,3), 2 (3,0), 3 (3,3).
    EXPECT_EQ(at(sheet, 0, 0), kBlue);     // as drawn
    // The mirrored corner is (2, 0) in its cell, and the cell of frame 1 starts at (0, 3).
    EXPECT_EQ(at(sheet, 2, 3), kBlue);     // mirrored: top right
    EXPECT_EQ(at(sheet, 3 + 2, 0), kBlue); // a quarter turn clockwise: top right
    EXPECT_EQ(at(sheet, 3 + 2, 3 + 2), kBlue);
    // Alpha has to stay 0 where the mark is transparent.
    EXPECT_EQ(at(sheet, 1, 1) >> 24, 0u);
}

TEST_F(ImgPackTest, AtlasWritesLinksThatPointIntoTheTexture) {
    run("kind atlas\nframe seed\npart red.svg\nframe coin\npart mark.svg\n", "icons.png");
    const auto tex = imgpack::read_png((dir / "icons.png").string());
    // Tallest first: the 3 x 3 mark at 0, the red one a pixel to its right.
    EXPECT_EQ(slurp(dir / "coin.ilnk"), "texture=icons.png\r\nrect=0,0,3,3\r\n");
    // Here the rect is x, y, width and height, unlike the edges in the animation data: x is 3 + 1
    // for the gap, and the picture is 4 x 2.
    EXPECT_EQ(slurp(dir / "seed.ilnk"), "texture=icons.png\r\nrect=4,0,4,2\r\n");
    // 3 + 1 + 4: no gap follows the last picture.
    EXPECT_EQ(tex.width, 8);
    EXPECT_EQ(at(tex, 4, 0), kRed);
    EXPECT_EQ(at(tex, 0, 0), kBlue);
}

TEST_F(ImgPackTest, WordsHeaderHoldsEveryPixelInRowOrder) {
    // Nine pixels are one more than a line of the header holds, so the test covers the line break
    // and the last word, which has no comma after it.
    auto p = solid(9, 1, kRed);
    p.argb[8] = kBlue;
    const std::string h = imgpack::words_header(p, "icon");
    EXPECT_NE(h.find("inline constexpr int icon_width = 9;\n"), std::string::npos);
    EXPECT_NE(h.find("inline constexpr int icon_height = 1;\n"), std::string::npos);
    EXPECT_NE(h.find("icon[] = {\n    0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, "
                     "0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,\n    0xFF0000FFu\n};\n"),
              std::string::npos)
        << h;
}

TEST_F(ImgPackTest, BadDescriptionsNameTheLineAndWriteNothing) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"kind strip\nsize 4 4\nframe\npart gone.svg\n", "d:4: no rendered picture for 'gone.svg'"},
        {"kind strip\nsize 4 4\npart red.svg\n", "d:3: 'part' before the first 'frame'"},
        {"kind strip\nsize 4 4\nframe\n", "d:3: a frame needs at least one part"},
        {"kind flipbook\n", "d:1: unknown kind 'flipbook' (strip, sheet, atlas or frames)"},
        {"kind atlas\nframe\npart red.svg\n", "d:2: an atlas frame needs a name"},
        {"kind atlas\nframe a\npart red.svg\nframe a\npart red.svg\n", "d:4: two atlas frames are named 'a'"},
        {"kind strip\nframe\npart red.svg\n", "d: a strip needs a 'size'"},
        {"kind strip\nsize 4 4\nframe\npart ../red.svg\n", "d:4: a part lies below the description's folder"},
        {"kind strip\nsize 4 4\nframe\npart red.svg spin 3\n", "d:4: unknown placement 'spin'"},
    };
    for (const auto& c : cases) {
        // All cases share one folder, so a file left behind by one case would fail the checks of
        // those after it as well. a.ilnk matters for the repeated name, where the first 'a' is
        // valid by itself.
        EXPECT_EQ(error_of([&] { run(c.text, "out.png"); }), c.error);
        EXPECT_FALSE(fs::exists(dir / "out.png"));
        EXPECT_FALSE(fs::exists(dir / "a.ilnk"));
    }
}

} // namespace
