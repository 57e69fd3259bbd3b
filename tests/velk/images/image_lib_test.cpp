/*
 * Checks how ImageLib finds, reads and writes picture files. Tests put generated bytes on disk or
 * into a pak through the fixture, read them back, and compare the ARGB words with values worked
 * out by hand or with the words that were encoded. The first group covers the choice of file and
 * the alpha companion, the next ones take PNG, JPEG, WebP, GIF and TGA in turn, and the last feeds
 * in damaged files and oversized headers. File names are relative, so the tests rely on the
 * fixture having made its scratch folder the current one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "image_file_fixture.h"

using namespace velk_test;
using ImageLib::GetImage;
using ImageLib::ImagePtr;

namespace {

// RGB PNG (no alpha) of the colours of ARGB words.
Bytes RgbPng(int width, int height, const std::vector<uint32_t>& words) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = 2;
    // The top byte of each word is dropped, so callers may leave it zero.
    for (uint32_t w : words)
        spec.rows.insert(spec.rows.end(), {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
    return EncodePng(spec);
}

// Colours and alphas change from pixel to pixel: the first two words are 0x01203040 and
// 0x26233547. Alpha stays within 1 to 255, which matters for WebP, whose lossless encoder may by
// default change the colour of fully transparent pixels.
std::vector<uint32_t> Varied(int width, int height) {
    std::vector<uint32_t> words;
    for (int i = 0; i < width * height; ++i)
        words.push_back((uint32_t(i * 0x01030507u + 0x10203040u) & 0xFFFFFFu) |
                        uint32_t(1 + i * 37 % 255) << 24);
    return words;
}

using Pixels = std::vector<uint32_t>;

} // namespace

// ---------------------------------------------------------------------------
// Choosing the reader and merging the alpha companion

TEST_F(ImageFileTest, AlphaCompanionFromPakGivesAlphaOfItsBlueBytes) {
    // Three pairs of picture and companion: one that fits, one whose companion is 1 × 1 beside a 2
    // × 1 picture, and one that uses the second naming form in another file format.
    AddPak({{"a\\b.png", RgbPng(2, 1, {0x102030, 0x405060})},
            {"a\\_b.png", RgbPng(2, 1, {0xAABB11, 0x000022})},
            {"c\\d.png", RgbPng(2, 1, {0x102030, 0x405060})},
            {"c\\_d.png", RgbPng(1, 1, {0x000011})},
            {"e\\f.png", RgbPng(1, 1, {0x102030})},
            {"e\\f_.gif", BuildGif([] {
                 // A single pixel of index 0, coloured 0x000044, so its blue byte gives the alpha
                 // 0x44 expected for e/f.png.
                 GifSpec g;
                 g.globalTable = {0x000044, 0x000000};
                 g.data = EncodeGifData({0}, 2);
                 return g;
             }())}});

    ImagePtr img = GetImage("a/b", true);
    ASSERT_TRUE(img);
    // The companion's words are 0xAABB11 and 0x000022; only their blue bytes 0x11 and 0x22 become
    // alpha, and the 0xAABB part leaves no trace.
    EXPECT_EQ(Words(*img), (Pixels{0x11102030, 0x22405060}));
    // Without the flag the companion is not looked at.
    EXPECT_EQ(Words(*GetImage("a/b.png", false)), (Pixels{0xFF102030, 0xFF405060}));
    // A companion of another size is ignored.
    EXPECT_EQ(Words(*GetImage("c/d.png", true)), (Pixels{0xFF102030, 0xFF405060}));
    // The second name: base + "_", any extension.
    EXPECT_EQ(Words(*GetImage("e/f.png", true)), (Pixels{0x44102030}));

    // The pair is the picture's name, then the companion's, with the found extension filled in and
    // forward slashes although the pak stores backslashes. A name that finds nothing gives two
    // empty strings.
    EXPECT_EQ(ImageLib::FindImageFile("a/b", true),
              std::make_pair(std::string("a/b.png"), std::string("a/_b.png")));
    EXPECT_EQ(ImageLib::FindImageFile("e/f.png", true),
              std::make_pair(std::string("e/f.png"), std::string("e/f_.gif")));
    EXPECT_EQ(ImageLib::FindImageFile("x/y", true), std::make_pair(std::string(), std::string()));
}

TEST_F(ImageFileTest, AlphaFileAloneIsColouredWithTheAlphaOnlyColour) {
    // There is no a\b.png here, only its companion. Each pixel takes its alpha from the
    // companion's blue byte, 0x11 and 0xF0, and its colour from the third argument or else from
    // AlphaOnlyColor.
    AddPak({{"a\\_b.png", RgbPng(2, 1, {0xAABB11, 0x0000F0})}});
    EXPECT_EQ(Words(*GetImage("a/b.png", true)), (Pixels{0x11FFFFFF, 0xF0FFFFFF}));
    EXPECT_EQ(Words(*GetImage("a/b.png", true, 0x102030)), (Pixels{0x11102030, 0xF0102030}));

    // This colour is shared by the whole process, so it is put back below; otherwise later tests
    // would start from 0x405060. The expectations between the two assignments do not leave the
    // test when they fail, so the second one still runs.
    ImageLib::AlphaOnlyColor = 0x405060;
    EXPECT_EQ(Words(*GetImage("a/b.png", true)), (Pixels{0x11405060, 0xF0405060}));
    ImageLib::AlphaOnlyColor = 0xFFFFFF;
    // Without the flag a lone companion does not count as a picture.
    EXPECT_FALSE(GetImage("a/b.png", false));
    EXPECT_EQ(ImageLib::FindImageFile("a/b.png", true),
              std::make_pair(std::string(), std::string("a/_b.png")));
}

TEST_F(ImageFileTest, ExtensionPicksTheReader) {
    // On disk, in other case: found through the pak layer's disk fallback.
    Write("a/b.PNG", RgbPng(1, 1, {0x112233}));
    // The three files share the base name a/b but differ in content, so the result tells which one
    // was read: 0x112233 is the PNG, 0x445566 the GIF, and a width of 8 the JPEG.
    GifSpec gif;
    gif.globalTable = {0x445566, 0};
    gif.data = EncodeGifData({0}, 2);
    Write("a/b.gif", BuildGif(gif));
    Write("a/b.jpg", EncodeGreyJpeg(8, 8, Bytes(64, 90)));

    EXPECT_EQ(Words(*GetImage("a/b.PNG", false)), (Pixels{0xFF112233}));
    EXPECT_EQ(Words(*GetImage("a/b.gif", false)), (Pixels{0xFF445566}));
    EXPECT_EQ(GetImage("a/b.JPG", false)->GetWidth(), 8);
    // No extension: ".webp", ".png", ".jpg", ".gif", ".tga" in turn.
    EXPECT_EQ(Words(*GetImage("a/b", false)), (Pixels{0xFF112233}));
    // Other extensions read nothing.
    EXPECT_FALSE(GetImage("a/b.jpeg", false));
    // The flag is on here, so this also covers the companion search for an extension that has no
    // reader.
    EXPECT_FALSE(GetImage("a/b.bmp", true));
    // A dot in a folder name is not an extension.
    Write("x.y/c.png", RgbPng(1, 1, {0x010203}));
    // Were the dot in x.y taken for the start of an extension, none would be tried after the name
    // and c.png would be missed.
    EXPECT_EQ(Words(*GetImage("x.y/c", false)), (Pixels{0xFF010203}));
}

// ---------------------------------------------------------------------------
// PNG

TEST_F(ImageFileTest, PngColourTypesReadAsArgb) {
    struct Case {
        const char* name;
        PngSpec spec;
        Pixels expected;
    };
    PngSpec palette;
    palette.width = 3;
    palette.bitDepth = 2;
    palette.colorType = 3;
    palette.palette = {255, 0, 0, 0, 0, 255, 1, 2, 3};
    // Two alphas for three colours: entry 0 gets 0x80, entry 1 gets 0 but keeps its blue, and
    // entry 2, past the end of the list, is opaque.
    palette.trns = {128, 0};
    palette.rows = {0x18}; // indices 0, 1, 2
    PngSpec rgb;
    rgb.colorType = 2;
    rgb.rows = {10, 20, 30};
    PngSpec grey;
    grey.colorType = 0;
    grey.rows = {77};
    PngSpec greyAlpha;
    greyAlpha.colorType = 4;
    greyAlpha.rows = {77, 100};
    PngSpec rgba16;
    rgba16.colorType = 6;
    rgba16.bitDepth = 16;
    // Samples are big-endian pairs and the expected word keeps the high byte of each: 0x1234,
    // 0x5678, 0x9ABC and alpha 0xDEF0 become 0xDE12569A.
    rgba16.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    PngSpec rgb16;
    rgb16.colorType = 2;
    rgb16.bitDepth = 16;
    rgb16.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    PngSpec grey1;
    grey1.width = 2;
    grey1.colorType = 0;
    grey1.bitDepth = 1;
    // The leftmost pixel sits in the highest bit, so 0x80 is a white pixel followed by a black
    // one; the other six bits are padding.
    grey1.rows = {0x80};

    const Case cases[] = {
        {"palette with tRNS", palette, {0x80FF0000, 0x000000FF, 0xFF010203}},
        {"RGB", rgb, {0xFF0A141E}},
        {"grey", grey, {0xFF4D4D4D}},
        {"grey with alpha", greyAlpha, {0x644D4D4D}},
        {"16-bit RGBA", rgba16, {0xDE12569A}},
        {"16-bit RGB", rgb16, {0xFF12569A}},
        {"1-bit grey", grey1, {0xFFFFFFFF, 0xFF000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("p.png", EncodePng(c.spec));
        ImagePtr img = ImageLib::GetPNGImage("p.png");
        ASSERT_TRUE(img);
        EXPECT_EQ(img->GetWidth(), c.spec.width);
        EXPECT_EQ(Words(*img), c.expected);
    }
}

TEST_F(ImageFileTest, InterlacedPngReadsLikeThePlainOne) {
    // Neither 11 nor 9 is a multiple of 8, so the interlace passes end in partial 8 × 8 cells.
    const Pixels words = Varied(11, 9);
    Write("plain.png", PngOfWords(11, 9, words));
    Write("adam7.png", PngOfWords(11, 9, words, true));
    // Guards the test itself: if the interlace flag had no effect, both files would be equal and
    // the comparison below would prove nothing.
    ASSERT_NE(Read("plain.png"), Read("adam7.png"));
    EXPECT_EQ(Words(*ImageLib::GetPNGImage("plain.png")), words);
    EXPECT_EQ(Words(*ImageLib::GetPNGImage("adam7.png")), words);
}

TEST_F(ImageFileTest, PngWriterRoundTripsAndKeepsTheOldFileOnFailure) {
    const Pixels words = Varied(7, 5);
    // 35 words for 7 × 5 pixels; the buffer has to match the size given beside it.
    ImageLib::Image picture(7, 5, new uint32_t[35]);
    std::copy(words.begin(), words.end(), picture.GetBits());
    ASSERT_TRUE(ImageLib::WritePNGImage("out.png", &picture));
    EXPECT_EQ(Words(*ImageLib::GetPNGImage("out.png")), words);

    // Replacing works; a failed write leaves the file as it was.
    ASSERT_TRUE(ImageLib::WritePNGImage("out.png", &picture));
    const Bytes before = Read("out.png");
    ImageLib::Image empty;
    EXPECT_FALSE(ImageLib::WritePNGImage("out.png", &empty));
    // This picture has a buffer but no area, so it is the size that gets it refused.
    ImageLib::Image zero(0, 0, new uint32_t[1]);
    EXPECT_FALSE(ImageLib::WritePNGImage("out.png", &zero));
    EXPECT_EQ(Read("out.png"), before);
    EXPECT_FALSE(ImageLib::WritePNGImage("no/such/folder/out.png", &picture));
    // Nothing but the written file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// ---------------------------------------------------------------------------
// JPEG

TEST_F(ImageFileTest, JpegReadsColourAndGreyFiles) {
    ImageLib::Image flat(16, 8, new uint32_t[128]);
    // One flat grey comes through the lossy coding unchanged at quality 100, so exact words can be
    // compared. The alpha 0x44 is lost, as JPEG stores none, and reads back as 0xFF.
    std::fill_n(flat.GetBits(), 128, 0x447F7F7Fu);
    ASSERT_TRUE(ImageLib::WriteJPEGImage("flat.jpg", &flat, 100));
    ImagePtr img = ImageLib::GetJPEGImage("flat.jpg");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetWidth(), 16);
    EXPECT_EQ(img->GetHeight(), 8);
    EXPECT_EQ(Words(*img), Pixels(128, 0xFF7F7F7F));

    // 63 samples for 9 × 7, a size that leaves partly filled 8 × 8 blocks at the right and bottom.
    // Grey 90 is 0x5A in all three colour bytes.
    Write("grey.jpg", EncodeGreyJpeg(9, 7, Bytes(63, 90)));
    img = ImageLib::GetJPEGImage("grey.jpg");
    ASSERT_TRUE(img);
    EXPECT_EQ(Words(*img), Pixels(63, 0xFF5A5A5A));

    // A failed write leaves the earlier file.
    const Bytes before = Read("flat.jpg");
    ImageLib::Image zero(0, 0, new uint32_t[1]);
    EXPECT_FALSE(ImageLib::WriteJPEGImage("flat.jpg", &zero, 90));
    EXPECT_EQ(Read("flat.jpg"), before);
    // The two files are flat.jpg and grey.jpg; the refused write must not add a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

TEST_F(ImageFileTest, JpegEmptyCorruptOrCutShort) {
    Write("empty.jpg", Bytes());
    EXPECT_FALSE(ImageLib::GetJPEGImage("empty.jpg"));
    // Flat grey 200 in the top rows, noise below.
    Bytes samples(32 * 32, 200);
    // Noise starts at row 8, so the first row of 8 × 8 blocks stays flat. The noise also makes the
    // scan long enough for the cut at three quarters to fall inside it.
    for (size_t i = 8 * 32; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 73 % 251);
    Bytes jpeg = EncodeGreyJpeg(32, 32, samples);
    Bytes corrupt = jpeg;
    corrupt[0] = 0x00; // no start-of-image marker
    Write("corrupt.jpg", corrupt);
    EXPECT_FALSE(ImageLib::GetJPEGImage("corrupt.jpg"));

    // Cut inside the scan: a picture of the declared size, decoded as far as
    // the data went.
    jpeg.resize(jpeg.size() * 3 / 4);
    Write("cut.jpg", jpeg);
    ImagePtr img = ImageLib::GetJPEGImage("cut.jpg");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetWidth(), 32);
    EXPECT_EQ(img->GetHeight(), 32);
    // Pixel 0 belongs to the first block, well before the cut. The coding is lossy, hence the
    // tolerance of 2 around 200.
    const uint32_t first = img->GetBits()[0];
    EXPECT_EQ(first >> 24, 0xFFu);
    EXPECT_NEAR(int(first & 0xFF), 200, 2);
}

// ---------------------------------------------------------------------------
// WebP

TEST_F(ImageFileTest, LosslessWebpReadsBackTheSameWords) {
    const Pixels words = Varied(13, 6);
    Bytes webp = EncodeLosslessWebp(13, 6, words);
    Write("v.webp", webp);
    ImagePtr img = ImageLib::GetWEBPImage("v.webp");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetWidth(), 13);
    EXPECT_EQ(Words(*img), words);

    // Unlike a cut JPEG or GIF, half a WebP must give no picture at all.
    webp.resize(webp.size() / 2);
    Write("cut.webp", webp);
    EXPECT_FALSE(ImageLib::GetWEBPImage("cut.webp"));
}

// ---------------------------------------------------------------------------
// GIF

namespace {

// Black, red, green, blue, as RGB words without alpha; Opaque adds the 0xFF that the reader is
// expected to set.
const Pixels kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
uint32_t Opaque(uint32_t rgb) {
    return 0xFF000000u | rgb;
}

} // namespace

TEST_F(ImageFileTest, GifRowsComeOutInDisplayOrder) {
    // 5 × 10, each row filled with one index; interlaced storage order.
    const int width = 5, height = 10;
    // The index changes from one row to the next: rows 0 to 3 get 1, 0, 3, 2, and then it repeats.
    const auto rowIndex = [](int y) { return (y * 3 + 1) % 4; };
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        std::vector<int> indices;
        std::vector<int> order;
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        if (interlaced)
            order = GifInterlaceOrder(height);
        // Rows are written in storage order but each keeps the index of its display row, so with
        // interlacing the second stored row holds the index of row 8. The reader has to undo this.
        for (int y : order)
            indices.insert(indices.end(), width, rowIndex(y));
        GifSpec g;
        g.width = width;
        g.height = height;
        g.interlaced = interlaced;
        g.globalTable = kPalette;
        g.data = EncodeGifData(indices, 2);
        Write("i.gif", BuildGif(g));
        ImagePtr img = ImageLib::GetGIFImage("i.gif");
        ASSERT_TRUE(img);
        ASSERT_EQ(img->GetHeight(), height);
        // One pixel per row is enough as each row has a single colour; the row number is printed
        // on failure.
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(img->GetBits()[y * width + 2], Opaque(kPalette[size_t(rowIndex(y))])) << y;
    }
    // Two rows, interlaced: row 0 then row 1.
    GifSpec g;
    // With two rows the second and third interlace passes are empty, and the reader must go on to
    // the fourth without taking any pixels for them.
    g.width = 2;
    g.height = 2;
    g.interlaced = true;
    g.globalTable = kPalette;
    g.data = EncodeGifData({1, 1, 2, 2}, 2);
    Write("two.gif", BuildGif(g));
    EXPECT_EQ(Words(*ImageLib::GetGIFImage("two.gif")),
              (Pixels{0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00}));
}

TEST_F(ImageFileTest, GifLongRunsTransparencyAndStrayIndices) {
    // Long runs exercise the string table and code size growth.
    const int width = 40, height = 30;
    std::vector<int> indices;
    Pixels expected;
    for (int i = 0; i < width * height; ++i) {
        // Runs of about 7 equal indices over 1200 pixels. For example i = 7 gives index 1, red; i
        // = 21 gives 3, transparent; i = 28 gives 4, which has no table entry. The last two are
        // both expected as 0.
        const int index = (i / 7 + i / 113) % 8;
        indices.push_back(index);
        // Index 3 is transparent; 4 and above lie past the 4-entry table.
        expected.push_back(index == 3 ? 0u : index < 4 ? Opaque(kPalette[size_t(index)]) : 0u);
    }
    GifSpec g;
    g.width = width;
    g.height = height;
    g.transparent = 3;
    // The colours are in the local table and the global one is empty, so this also covers the
    // image's own table.
    g.localTable = kPalette;
    g.minCodeSize = 3;
    g.data = EncodeGifData(indices, 3);
    Write("t.gif", BuildGif(g));
    ImagePtr img = ImageLib::GetGIFImage("t.gif");
    ASSERT_TRUE(img);
    EXPECT_EQ(Words(*img), expected);

    // No colour table at all: every index reads 0.
    g.localTable.clear();
    // Transparency is switched off too, so that the zeros can only come from the lack of a table.
    g.transparent = -1;
    Write("none.gif", BuildGif(g));
    EXPECT_EQ(Words(*ImageLib::GetGIFImage("none.gif")), Pixels(expected.size(), 0u));
}

TEST_F(ImageFileTest, GifDataCutShortLeavesZeroRows) {
    const int width = 6, height = 5;
    std::vector<int> indices;
    // 18 indices fill three of the five rows.
    for (int i = 0; i < width * 3; ++i)
        indices.push_back(1 + i % 3);
    GifSpec g;
    g.width = width;
    g.height = height;
    g.globalTable = kPalette;
    // A code size of 8 bits and more: the padding of the last byte is no code.
    g.minCodeSize = 7;
    // The codes start 8 bits wide and 18 indices are too few to widen them, so each code fills one
    // byte. With 3-bit codes, zero padding in the last byte could pass for another index 0.
    g.data = EncodeGifData(indices, 7, false);
    Write("cut.gif", BuildGif(g));
    ImagePtr img = ImageLib::GetGIFImage("cut.gif");
    ASSERT_TRUE(img);
    Pixels expected;
    for (int i : indices)
        expected.push_back(Opaque(kPalette[size_t(i)]));
    // The 18 decoded pixels are followed by 12 zeros, up to the full 30.
    expected.resize(size_t(width * height), 0u);
    EXPECT_EQ(Words(*img), expected);
}

TEST_F(ImageFileTest, GifRejectedFiles) {
    // A 2 × 1 picture that must read correctly, so that each rejection below comes from the one
    // change made to it. Its screen size is left at 0, which BuildGif replaces with the image's
    // size.
    GifSpec good;
    good.width = 2;
    good.globalTable = kPalette;
    good.data = EncodeGifData({1, 2}, 2);
    struct Case {
        const char* name;
        std::function<void(GifSpec&)> change;
    };
    // As the screen follows the image, a changed width or height alone cannot push the image off
    // it. 8192 × 8192 is exactly 2^26 pixels, so 8193 × 8193 is just over. For the two edge cases,
    // left 1 plus width 2 passes the screen's 2, and top 1 plus height 1 passes its 1.
    const Case cases[] = {
        {"GIF88a signature", [](GifSpec& g) { g.signature = "GIF88a"; }},
        {"minimum code size 12", [](GifSpec& g) { g.minCodeSize = 12; }},
        {"zero width", [](GifSpec& g) { g.width = 0; }},
        {"zero height", [](GifSpec& g) { g.height = 0; }},
        {"over 2^26 pixels", [](GifSpec& g) { g.width = g.height = 8193; }},
        // An image must lie on its logical screen.
        {"image far larger than its screen",
         [](GifSpec& g) {
             // 1280 × 49152 is 62,914,560 pixels, still below 2^26, so the pixel limit is not what
             // refuses this file.
             g.screenWidth = 3;
             g.screenHeight = 5;
             g.width = 1280;
             g.height = 49152;
             g.interlaced = true;
         }},
        {"image one row taller than its screen",
         [](GifSpec& g) {
             // The screen height has to be fixed at 1 here, or it would grow to 2 along with the
             // image.
             g.screenHeight = 1;
             g.height = 2;
         }},
        {"image past the screen's right edge", [](GifSpec& g) { g.left = 1; }},
        {"image past the screen's bottom edge", [](GifSpec& g) { g.top = 1; }},
        // The few bytes of data give at most a few hundred pixels.
        {"a frame its data could never fill",
         [](GifSpec& g) {
             // The screen is enlarged with the image and 768 × 12800 is 9,830,400 pixels, so both
             // the screen check and the pixel limit are met and only the shortage of data is left.
             g.screenWidth = g.width = 768;
             g.screenHeight = g.height = 12800;
         }},
    };
    Write("good.gif", BuildGif(good));
    EXPECT_EQ(Words(*ImageLib::GetGIFImage("good.gif")), (Pixels{0xFFFF0000, 0xFF00FF00}));
    // An image smaller than its screen, placed inside it, is the picture.
    GifSpec inside = good;
    // The image touches the far edges exactly: left 2 plus width 2 is 4, and top 2 plus height 1
    // is 3. This is the last position still allowed.
    inside.screenWidth = 4;
    inside.screenHeight = 3;
    inside.left = 2;
    inside.top = 2;
    Write("inside.gif", BuildGif(inside));
    EXPECT_EQ(Words(*ImageLib::GetGIFImage("inside.gif")), (Pixels{0xFFFF0000, 0xFF00FF00}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifSpec g = good;
        c.change(g);
        Write("bad.gif", BuildGif(g));
        EXPECT_FALSE(ImageLib::GetGIFImage("bad.gif"));
    }
    // A file with no image.
    Bytes noImage = BuildGif(good);
    // Keeps the 6 signature bytes, the 7 of the screen descriptor and the 4 × 3 of the global
    // table; the trailer then follows with no image between.
    noImage.resize(13 + 12);
    noImage.push_back(0x3B);
    Write("bad.gif", noImage);
    EXPECT_FALSE(ImageLib::GetGIFImage("bad.gif"));
}

// ---------------------------------------------------------------------------
// TGA

TEST_F(ImageFileTest, TgaReadsBottomUpWithIdAndRejectsOthers) {
    // 3 × 2; the file's first row is the picture's bottom row.
    const Bytes pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // A pixel's four bytes are blue, green, red, alpha, so 13, 14, 15, 16 read as 0x100F0E0D. That
    // pixel opens the file's second row, which is the top row of the picture.
    const Pixels expected = {0x100F0E0D, 0x14131211, 0x18171615,
                             0x04030201, 0x08070605, 0x0C0B0A09};
    Write("a.tga", BuildTga(2, 32, 3, 2, pixels));
    EXPECT_EQ(Words(*ImageLib::GetTGAImage("a.tga")), expected);
    Write("id.tga", BuildTga(2, 32, 3, 2, pixels, "hello"));
    EXPECT_EQ(Words(*ImageLib::GetTGAImage("id.tga")), expected);
    EXPECT_EQ(Words(*GetImage("id", false)), expected);

    // 18 bytes are the complete data for 3 × 2 pixels of 24 bits, so it is the depth that is
    // refused and not a lack of bytes.
    Write("rgb.tga", BuildTga(2, 24, 3, 2, Bytes(pixels.begin(), pixels.begin() + 18)));
    EXPECT_FALSE(ImageLib::GetTGAImage("rgb.tga"));
    Write("rle.tga", BuildTga(10, 32, 3, 2, pixels));
    EXPECT_FALSE(ImageLib::GetTGAImage("rle.tga"));
    Write("short.tga", BuildTga(2, 32, 3, 2, Bytes(pixels.begin(), pixels.end() - 1)));
    EXPECT_FALSE(ImageLib::GetTGAImage("short.tga"));
}

// Between the header and the pixels lie the id and, when the map type says
// there is one, the colour map: its length times its entry size in whole
// bytes (the map's first index counts for nothing).
TEST_F(ImageFileTest, TgaPassesOverItsIdAndColourMap) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const Pixels expected = {0x04030201, 0x08070605};
    // Builds header and id without pixels, patches the colour map fields and the id length, then
    // appends the map bytes and the pixels. The stated sizes and the real ones are set separately
    // so that they can disagree.
    const auto file = [&](uint8_t mapType, uint16_t first, uint16_t length, uint8_t entryBits,
                          size_t mapBytes, uint8_t idLength = 2) {
        Bytes f = BuildTga(2, 32, 2, 1, {}, "id");
        f[0] = idLength;
        f[1] = mapType;
        f[3] = uint8_t(first);
        f[4] = uint8_t(first >> 8);
        f[5] = uint8_t(length);
        f[6] = uint8_t(length >> 8);
        f[7] = entryBits;
        // The filler 0xEE occurs in no expected word, so map bytes taken for pixels would show.
        f.insert(f.end(), mapBytes, 0xEE);
        f.insert(f.end(), pixels.begin(), pixels.end());
        return f;
    };
    struct Case {
        const char* shows;
        Bytes file;
        bool read;
    };
    // Map sizes: 3 entries of 24 bits take 9 bytes; 15 bits round up to 2 bytes, so 3 entries take
    // 6; of the length 257 the low byte alone would give 1. With 8 bytes where 9 are stated, the
    // pixels would start one byte late and end past the file.
    const Case cases[] = {
        {"3 entries of 24 bits from index 7", file(1, 7, 3, 24, 9), true},
        {"15-bit entries take 2 bytes each", file(1, 0, 3, 15, 6), true},
        {"257 entries: the length's high byte counts", file(1, 0, 257, 8, 257), true},
        {"no map: its length and entry size are not used", file(0, 5, 3, 24, 0), true},
        {"a map one byte longer than the bytes before the pixels", file(1, 0, 3, 24, 8), false},
        {"a map longer than the file", file(1, 0, 0xFFFF, 32, 9), false},
        {"an id longer than the file", file(0, 0, 0, 0, 0, 255), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        Write("map.tga", c.file);
        const ImagePtr image = ImageLib::GetTGAImage("map.tga");
        ASSERT_EQ(bool(image), c.read);
        if (image) {
            EXPECT_EQ(Words(*image), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Damaged files of every format

TEST_F(ImageFileTest, TruncatedAndBogusFilesNeverReadOutOfBounds) {
    GifSpec gif;
    gif.width = 4;
    gif.height = 3;
    gif.globalTable = kPalette;
    // Twelve indices, one for each pixel of the 4 × 3 picture.
    gif.data = EncodeGifData({0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1}, 2);
    ImageLib::Image flat(8, 8, new uint32_t[64]);
    std::fill_n(flat.GetBits(), 64, 0xFF336699u);
    ASSERT_TRUE(ImageLib::WriteJPEGImage("src.jpg", &flat, 80));
    struct Format {
        const char* ext;
        Bytes file;
        int width, height;
        bool partialAllowed; // a cut file may give a picture of the declared size
    };
    // PNG, WebP and TGA must be refused whenever they are cut short. JPEG and GIF may still give a
    // picture, but only one of the full declared size.
    const Format formats[] = {
        {".png", PngOfWords(4, 3, Varied(4, 3)), 4, 3, false},
        {".jpg", Read("src.jpg"), 8, 8, true},
        {".webp", EncodeLosslessWebp(4, 3, Varied(4, 3)), 4, 3, false},
        {".gif", BuildGif(gif), 4, 3, true},
        {".tga", BuildTga(2, 32, 4, 3, Bytes(48, 7)), 4, 3, false},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext);
        const std::string name = std::string("f") + f.ext;
        Write(name, f.file);
        // The whole file has to read first, or the null results accepted below would say nothing.
        ImagePtr whole = GetImage(name, false);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->GetWidth(), f.width);
        // Covers each shorter length, from the empty file up to one byte missing.
        for (size_t n = 0; n < f.file.size(); ++n) {
            Write(name, Bytes(f.file.begin(), f.file.begin() + long(n)));
            ImagePtr img = GetImage(name, false);
            if (img) {
                EXPECT_TRUE(f.partialAllowed) << "cut at " << n;
                EXPECT_EQ(img->GetWidth(), f.width);
                EXPECT_EQ(img->GetHeight(), f.height);
            }
        }
        // Each header byte replaced: no crash, and any picture is sane.
        for (size_t i = 0; i < std::min<size_t>(f.file.size(), 40); ++i) {
            // The last value differs from the original byte in any case, while 0x00 or 0xFF may
            // equal it and leave the file intact.
            for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(f.file[i] ^ 0x5A)}) {
                Bytes bogus = f.file;
                bogus[i] = v;
                Write(name, bogus);
                if (ImagePtr img = GetImage(name, false)) {
                    // The product is taken in 64 bits because two damaged sizes multiplied as int
                    // could overflow.
                    EXPECT_LE(int64_t(img->GetWidth()) * img->GetHeight(), ImageLib::kMaxPixels);
                }
            }
        }
    }
}

TEST_F(ImageFileTest, HugeHeadersGiveNull) {
    // PNG: IHDR of 9000 × 9000 with a valid CRC.
    Bytes png = PngOfWords(1, 1, {0xFF000000});
    // After the 8-byte signature and the chunk's length and type, the width is at 16 and the
    // height at 20, both big-endian; 0x2328 is 9000.
    for (int at : {16, 20}) {
        png[size_t(at)] = 0;
        png[size_t(at) + 1] = 0;
        png[size_t(at) + 2] = 0x23;
        png[size_t(at) + 3] = 0x28;
    }
    // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, and is stored at 29,
    // high byte first. With the old value the file could be refused for its checksum before its
    // size mattered.
    const uint32_t crc = Crc32(png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
    Write("huge.png", png);
    EXPECT_FALSE(ImageLib::GetPNGImage("huge.png"));

    // JPEG: the frame header says 9000 × 9000.
    Bytes jpeg = EncodeGreyJpeg(8, 8, Bytes(64, 1));
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // FF C0 opens the baseline frame header. Two length bytes and one for precision follow, so
        // the height starts at i + 5 and the width at i + 7.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0x23, jpeg[i + 6] = 0x28, jpeg[i + 7] = 0x23, jpeg[i + 8] = 0x28;
            break;
        }
    }
    Write("huge.jpg", jpeg);
    EXPECT_FALSE(ImageLib::GetJPEGImage("huge.jpg"));

    // 65535 × 65535 is 4,294,836,225 pixels, more than a 32-bit int can hold, so this also covers
    // a size product that would overflow. Only 64 bytes of pixels follow the header.
    Write("huge.tga", BuildTga(2, 32, 65535, 65535, Bytes(64, 0)));
    EXPECT_FALSE(ImageLib::GetTGAImage("huge.tga"));
}
