/*
 * Runs whole resource groups through a manager: each manifest is parsed first, then its records
 * are loaded from files the test has written. Results are read back as images, pixels, error texts
 * and the call lists kept by the sound object. Loading is driven either by LoadGroup in one go or
 * by BeginGroup followed by LoadNextRecord, and ReleaseGroup undoes both through a count per group
 * name.
 */
#include "resource_fixture.h"
#include "src/resources/GroupResourceManager.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/resources/ResourceHandles.h"

using velk_test::ResourceTest;

namespace {

class ManagerTest : public ResourceTest {
protected:
    // Wraps the records in one group named Common whose default path is data, so a record path of
    // a.png means data/a.png. A parse error fails the test without ending it, and the manager is
    // still returned.
    std::unique_ptr<Velk::ResourceManager> ReadGroup(const std::string& records) {
        bool ok = false;
        auto m = Read("<ResourceManifest><Resources id=\"Common\">"
                      "<SetDefaults path=\"data\"/>" +
                          records + "</Resources></ResourceManifest>",
                      &ok);
        EXPECT_TRUE(ok) << m->ErrorText();
        return m;
    }
    // Rows are stored one after another, so in an image 40 wide the point (23, 5) is word 5 * 40 +
    // 23 = 223. The image must be a MemoryImage and the point must lie inside it.
    static uint32_t Pixel(const std::shared_ptr<Velk::Image>& image, int x, int y) {
        auto* memory = dynamic_cast<Velk::MemoryImage*>(image.get());
        return memory->GetBits()[size_t(y) * size_t(image->width) + size_t(x)];
    }
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using ManagerTestThreads = ManagerTest;

TEST_F(ManagerTestThreads, GroupsLoadOnceAndReleaseWhenCountedDown) {
    WritePng("data/a.png", 2, 2, 0xFF112233);
    auto m =
        ReadGroup("<Image path=\"a.png\"/><Sound path=\"s\"/><Image path=\"!program\" id=\"p\"/>");
    // The !program image is left out of its group's count, while the empty name counts it too: 2
    // against 3.
    EXPECT_EQ(m->CountRecords("Common"), 2);
    EXPECT_EQ(m->CountRecords(""), 3);

    ASSERT_TRUE(m->LoadGroup("Common"));
    // The second load only raises the count to 2; the sound list below still holds a single load.
    ASSERT_TRUE(m->LoadGroup("Common"));
    EXPECT_EQ(sounds->loads, (std::vector<std::string>{"data/s"}));
    auto image = m->PeekImage("a");
    ASSERT_NE(image, nullptr);
    // A !program image is not loaded with its group, and fetching it by id gives null as well.
    EXPECT_EQ(m->PeekImage("p"), nullptr);
    EXPECT_EQ(m->FetchImage("p"), nullptr);

    // "common" reaches the same list and loaded entry but counts apart.
    m->BeginGroup("common");
    EXPECT_TRUE(m->GroupIsLoaded("common"));
    m->ReleaseGroup("common");
    EXPECT_NE(m->PeekImage("a"), nullptr) << "records of Common are not spelled common";

    // Two loads need two releases: this one takes the count from 2 to 1 and must free nothing.
    m->ReleaseGroup("Common");
    EXPECT_NE(m->PeekImage("a"), nullptr);
    EXPECT_TRUE(sounds->releases.empty());
    m->ReleaseGroup("Common");
    EXPECT_EQ(m->PeekImage("a"), nullptr);
    EXPECT_EQ(sounds->releases, (std::vector<int>{0}));
    EXPECT_FALSE(m->GroupIsLoaded("Common"));

    // After the count has reached 0 the group loads afresh, hence a second entry in the sound's
    // load list.
    ASSERT_TRUE(m->LoadGroup("Common"));
    EXPECT_NE(m->PeekImage("a"), nullptr);
    EXPECT_EQ(sounds->loads.size(), 2u);
}

TEST_F(ManagerTestThreads, AlphaImageOfAnotherSizeIsRecordedAndStopsTheGroup) {
    WritePng("data/a.png", 4, 4, 0xFF112233);
    WritePng("data/a_mask.png", 2, 2, 0xFF000080);
    WritePng("data/b.png", 1, 1, 0xFF000000);
    auto m = ReadGroup("<Image path=\"a.png\" alphaimage=\"a_mask.png\"/><Image path=\"b.png\"/>");
    m->BeginGroup("Common");
    // The mismatch is recorded but this call still returns true, and the picture stays available
    // without its mask. The recorded error makes the next call return false before b.png is read.
    EXPECT_TRUE(m->LoadNextRecord());
    EXPECT_EQ(m->ErrorText(), "AlphaImage size mismatch between data/a.png and data/a_mask.png");
    EXPECT_NE(m->PeekImage("a"), nullptr);
    EXPECT_FALSE(m->LoadNextRecord());
    EXPECT_EQ(m->PeekImage("b"), nullptr);
}

TEST_F(ManagerTestThreads, AlphaGridGoesIntoEveryCell) {
    WritePng("data/g.png", 40, 20, 0xFF102030);
    std::vector<uint32_t> grid(20 * 20);
    // Opaque pixels whose blue byte is their index modulo 256, so that each position in the grid
    // can be told from its alpha.
    for (int i = 0; i < 400; ++i)
        grid[size_t(i)] = 0xFF000000u | uint32_t(i % 256);
    Write("data/g_grid.png", velk_test::PngOfWords(20, 20, grid));
    auto m = ReadGroup("<Image path=\"g.png\" cols=\"2\" alphagrid=\"g_grid.png\"/>");
    ASSERT_TRUE(m->LoadGroup("Common")) << m->ErrorText();
    auto image = m->PeekImage("g");
    ASSERT_NE(image, nullptr);
    for (int cell = 0; cell < 2; ++cell) {
        // The grid's low byte becomes the alpha and the colour stays. Index 5 * 20 + 3 = 103 gives
        // 0x67102030, both at x 3 and at x 23.
        EXPECT_EQ(Pixel(image, cell * 20 + 3, 5), (uint32_t(5 * 20 + 3) << 24) | 0x102030u);
        // The last pixel of each cell: index 399 modulo 256 is 143, so the alpha is 0x8F.
        EXPECT_EQ(Pixel(image, cell * 20 + 19, 19),
                  (uint32_t((19 * 20 + 19) % 256) << 24) | 0x102030u);
    }

    // With no columns there is no cell to match the grid against, and the load must end in the
    // size error.
    auto zero = ReadGroup("<Image path=\"g.png\" cols=\"0\" alphagrid=\"g_grid.png\"/>");
    EXPECT_FALSE(zero->LoadGroup("Common"));
    EXPECT_EQ(zero->ErrorText(),
              "GridAlphaImage size mismatch between data/g.png and data/g_grid.png");
}

TEST_F(ManagerTestThreads, RecordsOfOnePathShareTheCachedImage) {
    // The app owns this manager from the next line on; the plain pointer is kept for the calls
    // made on it below.
    auto* cache = new tavik::resources::GroupResourceManager;
    app->resourceManager.reset(cache);
    Velk::RegisterResourceLoaders(*cache);
    WritePng("data/a.png", 2, 1, 0xFF102030);
    WritePng("data/m1.png", 2, 1, 0xFF000011);
    WritePng("data/m2.png", 2, 1, 0xFF000022);
    auto m = ReadGroup("<Image id=\"one\" path=\"a.png\" alphaimage=\"m1.png\"/>"
                       "<Image id=\"two\" path=\"a.png\" alphaimage=\"m2.png\"/>");
    ASSERT_TRUE(m->LoadGroup("Common")) << m->ErrorText();
    ASSERT_EQ(m->PeekImage("one"), m->PeekImage("two"));
    // Alpha 0x11 comes from the first mask. Had the second been merged into the shared image, this
    // would read 0x22102030.
    EXPECT_EQ(Pixel(m->PeekImage("one"), 1, 0), 0x11102030u) << "the second mask is not merged";
    // The records are dropped first, so that they no longer hold the image when the cache reports.
    m.reset();
    cache->report_unreleased();
}

TEST_F(ManagerTestThreads, ReleasingAGroupNeverBegunReleasesItsRecords) {
    WritePng("data/a.png", 1, 1, 0xFF000000);
    auto m = ReadGroup("<Image path=\"a.png\"/>");
    // Fetching loads a single record without beginning its group, so the group's count is still 0.
    ASSERT_NE(m->FetchImage("a"), nullptr);
    m->ReleaseGroup("Other");
    EXPECT_NE(m->PeekImage("a"), nullptr);
    m->ReleaseGroup("Common");
    EXPECT_EQ(m->PeekImage("a"), nullptr);
    m->BeginGroup("Common");
    EXPECT_TRUE(m->LoadNextRecord()) << "the count stayed at 0, so one begin loads again";
    m->ReleaseGroup("Common");
    EXPECT_EQ(m->PeekImage("a"), nullptr);
}

TEST_F(ManagerTestThreads, MissingImageFails) {
    auto m = ReadGroup("<Image path=\"missing.png\"/>");
    EXPECT_FALSE(m->LoadGroup("Common"));
    EXPECT_EQ(m->ErrorText(), "Failed to load image: data/missing.png");
    // RequireImage throws where PeekImage and FetchImage give null.
    EXPECT_THROW(m->RequireImage("missing"), Velk::ResourceManagerException);
}

TEST_F(ManagerTestThreads, SoundRecordsSetOnlyGivenVolumeAndPan) {
    auto m = ReadGroup("<Sound path=\"plain\"/><Sound path=\"quiet\" volume=\"0.0\" pan=\"-20\"/>");
    ASSERT_TRUE(m->LoadGroup("Common")) << m->ErrorText();
    EXPECT_EQ(sounds->loads, (std::vector<std::string>{"data/plain", "data/quiet"}));
    const int quiet = m->RequireSound("quiet");
    // A volume of 0.0 still counts as given, so the setter runs for quiet and is left alone for
    // plain.
    EXPECT_EQ(sounds->volumeCalls, (std::vector<int>{quiet}));
    EXPECT_EQ(sounds->panCalls, (std::vector<int>{quiet}));
    EXPECT_EQ(sounds->GetBasePan(quiet), -20);

    sounds->full = true;
    auto full = ReadGroup("<Sound path=\"more\"/>");
    EXPECT_FALSE(full->LoadGroup("Common"));
    EXPECT_EQ(full->ErrorText(), "Out of free sound ids");
}

TEST_F(ManagerTestThreads, MissingFontsLoadEmptyAndRefsNeedTheirTarget) {
    auto m = ReadGroup("<Font id=\"f\" path=\"fonts/none.txt\"/>");
    ASSERT_TRUE(m->LoadGroup("Common")) << m->ErrorText();
    EXPECT_EQ(m->FetchFont("f"), nullptr);

    // The reference is not checked while parsing, since ReadGroup expects success; it fails only
    // when the group loads.
    auto ref = ReadGroup("<Font id=\"r\" path=\"!ref:nothing\"/>");
    EXPECT_FALSE(ref->LoadGroup("Common"));
    EXPECT_EQ(ref->ErrorText(), "Ref font not found: nothing");
}

} // namespace
