// Storage of memory images: bits and guard word, alpha flags, purging and
// restoring, run lengths, palettes, registration and bad sizes.
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <thread>

#include "image_helpers.h"
#include "velk/app/VelkAppBase.h"

using namespace Velk;
using velk_test::MakeFilled;
using velk_test::MakeImage;
using velk_test::Words;

// Fills, scans, purges, palettizes and copies memory images, then reads back their words and
// state. A picture can exist as 32-bit words with a guard word behind them, as a compressed copy
// after a purge, or as palette indices, and GetBits rebuilds the words of a purged one. Purging,
// copying and refused calls must leave the pixels as they were, while a change to the pixels must
// drop the compressed copy.
TEST(MemoryImage, CreateGivesZeroWordsThenGuard) {
    MemoryImage img;
    img.Create(4, 3);
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_TRUE(img.HasTranslucency());
    const uint32_t* b = img.GetBits();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(b[i], 0u);
    // The guard sits right behind the 4 * 3 pixels, at index 12, so a write past the end would
    // change it.
    EXPECT_EQ(b[12], kBitsGuard);
    // Before a scan both flags are simply set; the scan finds alpha 0 everywhere, which is
    // transparency, while translucency needs an alpha from 1 to 254.
    img.ScanAlphaFlags();
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_FALSE(img.HasTranslucency());
}

TEST(MemoryImage, AlphaScanOfNoPixelsAndFixedFlags) {
    MemoryImage empty;
    empty.BitsChanged();
    empty.ScanAlphaFlags();
    EXPECT_TRUE(empty.HasTransparency());
    EXPECT_FALSE(empty.HasTranslucency());

    auto img = MakeImage(2, 1, {0xFF000000, 0x80000000});
    EXPECT_FALSE(img->HasTransparency());
    EXPECT_TRUE(img->HasTranslucency());
    // Flags set by hand hold through the clear and the scan, so transparency still reads false.
    img->SetAlphaFlags(false, false);
    img->Clear();
    img->ScanAlphaFlags();
    EXPECT_FALSE(img->HasTransparency());
    EXPECT_EQ(img->GetRasterFormat(), 0x888);
}

TEST(MemoryImage, FlatPicturePurgesAndRestoresIdentically) {
    auto img = MakeFilled(64, 32, 0xFF336699);
    const std::vector<uint32_t> before = Words(*img);
    img->PurgeBits();
    EXPECT_FALSE(img->HasBits());
    EXPECT_TRUE(img->HasCompressedBits());
    EXPECT_TRUE(img->IsPurgeWanted());
    // Hit tests still work from the opacity map.
    EXPECT_TRUE(img->HitTest(3, 3));
    // The hit test must not bring the pixels back; Words does so on the next line, guard included.
    EXPECT_FALSE(img->HasBits());
    EXPECT_EQ(Words(*img), before);
    EXPECT_EQ(img->GetBits()[64 * 32], kBitsGuard);

    // The compressed copy stays: the second purge only frees the bits.
    const char* compressed = img->compressedBits;
    img->PurgeBits();
    EXPECT_FALSE(img->HasBits());
    EXPECT_EQ(img->compressedBits, compressed);
    EXPECT_EQ(Words(*img), before);

    // A change in between drops the compressed copy.
    img->FillRect(Rect(0, 0, 1, 1), Color(1, 2, 3), 0);
    EXPECT_FALSE(img->HasCompressedBits());
}

TEST(MemoryImage, NoiseKeepsItsBitsAndClearsPurgeWanted) {
    std::mt19937 rng(7);
    std::vector<uint32_t> noise(64 * 64);
    for (auto& w : noise)
        w = rng();
    auto img = MakeImage(64, 64, noise);
    // Random words hardly compress, so the purge keeps the pixels, stores no copy and withdraws
    // the purge request.
    img->PurgeBits();
    EXPECT_TRUE(img->HasBits());
    EXPECT_FALSE(img->HasCompressedBits());
    EXPECT_FALSE(img->IsPurgeWanted());
    EXPECT_EQ(Words(*img), noise);
}

TEST(MemoryImage, AlphaRunLengths) {
    auto row =
        MakeImage(6, 1, {0x00000000, 0x00112233, 0xFF000000, 0xFF010101, 0xFF020202, 0x80000000});
    const uint8_t* runs = row->GetAlphaRunLengths();
    // Each entry counts the pixels from its own to the end of its run, and a run is one class of
    // alpha: 0, 255 or between. Here two clear, three opaque and one translucent pixel give 2 1, 3
    // 2 1, 1; colours don't matter.
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 6), (std::vector<uint8_t>{2, 1, 3, 2, 1, 1}));

    auto long_run = MakeFilled(300, 2, 0xFF808080);
    runs = long_run->GetAlphaRunLengths();
    for (int y = 0; y < 2; ++y) {
        // A byte holds at most 255: x = 45 still has 255 pixels left, x = 46 has 254.
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(runs[y * 300 + x], x < 46 ? 255 : 300 - x) << x;
    }
    // Runs stop at the row's end, so an image of width 1 has only ones.
    auto column = MakeFilled(1, 3, 0xFF000000);
    runs = column->GetAlphaRunLengths();
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 3), (std::vector<uint8_t>{1, 1, 1}));
}

TEST(MemoryImage, PalettizeKeepsAtMost256Colours) {
    std::vector<uint32_t> words(257);
    // 257 is prime, so i * 3 % 257 takes 257 different values and each word is a different colour.
    for (int i = 0; i < 257; ++i)
        words[size_t(i)] = 0xFF000000u + uint32_t(i * 3 % 257);
    auto few = MakeImage(256, 1, std::vector<uint32_t>(words.begin(), words.begin() + 256));
    ASSERT_TRUE(few->Palettize());
    EXPECT_FALSE(few->HasBits());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(few->GetPalette()[few->GetColorIndices()[i]], words[size_t(i)]);
    EXPECT_EQ(few->GetPalette()[0], words[0]);

    auto many = MakeImage(257, 1, words);
    EXPECT_FALSE(many->Palettize());
    EXPECT_TRUE(many->HasBits());
    EXPECT_EQ(many->GetPalette(), nullptr);
    EXPECT_EQ(Words(*many), words);
}

TEST(MemoryImage, CopyTakesThePixelsAndRepurgesTheSource) {
    auto src = MakeFilled(8, 8, 0xFF102030);
    src->PurgeBits();
    // Copying has to restore the purged source to read it, then purges it again.
    MemoryImage copy(*src);
    EXPECT_FALSE(src->HasBits());
    EXPECT_EQ(Words(copy), std::vector<uint32_t>(64, 0xFF102030));
    EXPECT_EQ(copy.GetBits()[64], kBitsGuard);
}

TEST(MemoryImage, SubImageMemoryIsTheObjectAlone) {
    std::shared_ptr<Image> parent = MakeFilled(100, 100, 0xFF000000);
    MemoryImage view;
    view.SetView(parent, Rect(0, 0, 50, 50));
    EXPECT_EQ(view.GetMemorySize(), int(sizeof(MemoryImage)));
    EXPECT_GE(parent->GetMemorySize(), 100 * 100 * 4);
}

TEST(MemoryImage, ImagesRegisterWithTheApplication) {
    MemoryImage before; // no application: not registered
    VelkAppBase app;
    // The table caps its index at 255.
    EXPECT_EQ(app.saturationTable[100], 100);
    EXPECT_EQ(app.saturationTable[300], 255);
    {
        MemoryImage img;
        EXPECT_TRUE(app.HasMemoryImage(&img));
        MemoryImage copy(img);
        EXPECT_TRUE(app.HasMemoryImage(&copy));
    }
    EXPECT_FALSE(app.HasMemoryImage(&before));
}

TEST(MemoryImage, BadSizesThrowBeforeTheImageChanges) {
    auto img = MakeFilled(3, 2, 0xFF112233);
    const std::vector<uint32_t> words = Words(*img);
    EXPECT_THROW(img->Create(-1, 5), std::bad_alloc);
    EXPECT_THROW(img->Create(65536, 16384), std::bad_alloc); // 4 GiB + guard
    // The sizes below must be refused before the words are read, since only one is there.
    uint32_t one = 0;
    EXPECT_THROW(img->SetBits(&one, 5, -2, false), std::bad_alloc);
    EXPECT_THROW(img->SetBits(&one, 70000, 70000, false), std::bad_alloc);
    EXPECT_EQ(img->GetWidth(), 3);
    EXPECT_EQ(img->GetHeight(), 2);
    EXPECT_EQ(Words(*img), words);
}

TEST(MemoryImage, TwoThreadsRestoreAPurgedImageOnce) {
    for (int round = 0; round < 20; ++round) {
        auto img = MakeFilled(256, 256, 0xFF00FF00 + uint32_t(round));
        img->PurgeBits();
        ASSERT_FALSE(img->HasBits());
        // Each thread writes its own element, and both are joined before the compare; different
        // pointers would mean two restores.
        uint32_t* got[2] = {nullptr, nullptr};
        std::thread a([&] { got[0] = img->GetBits(); });
        std::thread b([&] { got[1] = img->GetBits(); });
        a.join();
        b.join();
        ASSERT_EQ(got[0], got[1]);
        EXPECT_EQ(Words(*img), std::vector<uint32_t>(256 * 256, 0xFF00FF00 + uint32_t(round)));
    }
}

TEST(MemoryImage, EveryPixelOpaqueIsReadFromThePixelsOrTheirCompressedCopy) {
    for (const bool purged : {false, true}) {
        for (const uint32_t odd : {0xFF123456u, 0xFE123456u, 0x00000000u}) {
            SCOPED_TRACE(std::to_string(purged) + " " + std::to_string(odd));
            auto img = MakeFilled(16, 8, 0xFF808080u);
            // The odd pixel is the last one, index 127, so a check that stops early would miss it.
            img->GetBits()[7 * 16 + 15] = odd;
            img->BitsChanged();
            if (purged) {
                img->PurgeBits();
                ASSERT_FALSE(img->HasBits());
            }
            EXPECT_EQ(img->IsEveryPixelOpaque(), odd >> 24 == 255);
            EXPECT_EQ(img->HasBits(), !purged) << "the image is left as it was";
        }
    }
    MemoryImage empty;
    // No pixels at all counts as not opaque.
    EXPECT_FALSE(empty.IsEveryPixelOpaque());
}
