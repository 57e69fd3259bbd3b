/*
 * Checks how an image path is resolved, through a small text file beside it that names a texture
 * and a rectangle, into a view of that texture. The fixture writes one atlas whose pixels carry
 * their own coordinates, so a wrong offset shows up as a wrong colour. Views share the loaded
 * texture through `parent` and keep it alive, while ImageLinkCache holds no owning reference and
 * its count falls when the last view goes. The text of a link file is remembered after its first
 * read, so a test that wants another rectangle needs another file name.
 */
#include <gtest/gtest.h>

#include <thread>

#include "image_file_fixture.h"
#include "velk/graphics/MemoryImage.h"

using namespace velk_test;
using Velk::ImageLinkCache;
using Velk::ReadImageLinkFile;

namespace {

constexpr int kAtlasWidth = 64;
constexpr int kAtlasHeight = 64;

// Puts the column in the green byte and the row in the blue byte, so a pixel read back tells where
// it came from: (10, 20) gives 0xFF000A14. Both coordinates must stay below 256 or they would run
// into the next byte.
uint32_t AtlasWord(int x, int y) {
    return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
}

Bytes AtlasPng() {
    std::vector<uint32_t> words;
    // Rows form the outer loop because the words are laid out row by row: (x, y) lands at index y
    // * 64 + x.
    for (int y = 0; y < kAtlasHeight; ++y)
        for (int x = 0; x < kAtlasWidth; ++x)
            words.push_back(AtlasWord(x, y));
    return PngOfWords(kAtlasWidth, kAtlasHeight, words);
}

class ImageLinkTest : public ImageFileTest {
protected:
    void SetUp() override {
        ImageFileTest::SetUp();
        Write("img/atlas.png", AtlasPng());
    }
    // A link file beside `image` with the given rect line.
    static std::shared_ptr<Velk::MemoryImage> Linked(const std::string& linkFile,
                                                     const std::string& rect) {
        // The "..\" is taken from the link file's own folder, so `linkFile` must lie exactly one
        // folder below img: "img/ui/r0.ilnk" reaches "img/atlas.png".
        Write(linkFile, "texture=..\\atlas.png\r\nrect=" + rect + "\r\n");
        // Cuts the five characters of ".ilnk", so "img/ui/r0.ilnk" is asked for as
        // "img/ui/r0.png". That image is never written; the link file alone must be enough.
        const std::string image = linkFile.substr(0, linkFile.size() - 5) + ".png";
        return ReadImageLinkFile(image, true);
    }
};

} // namespace

TEST_F(ImageLinkTest, LinkGivesAViewOfTheSharedTexture) {
    Write("img/ui/button.ilnk", "texture=..\\atlas.png\r\nrect=10,20,30,40\r\n");
    auto view = ReadImageLinkFile("img/ui/button.png", true);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->fromImageLink);
    EXPECT_EQ(view->GetWidth(), 30);
    EXPECT_EQ(view->GetHeight(), 40);
    ASSERT_TRUE(view->parent);
    EXPECT_EQ(view->parent->GetWidth(), kAtlasWidth);
    EXPECT_EQ(view->parent->name, "img/atlas.png");
    EXPECT_EQ(view->GetPixel(0, 0).ToArgb(), AtlasWord(10, 20));
    // The last pixel of the 30 x 40 view: 10 + 29 = 39 and 20 + 39 = 59 in the atlas.
    EXPECT_EQ(view->GetPixel(29, 39).ToArgb(), AtlasWord(39, 59));

    // A second image linked to the same texture shares it.
    Write("img/ui/icon.ilnk", "rect=1, 2, 3, 4\ntexture=..\\atlas.png");
    auto icon = ReadImageLinkFile("img/ui/icon.png", true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->parent, view->parent);
    EXPECT_EQ(icon->GetPixel(0, 0).ToArgb(), AtlasWord(1, 2));
    EXPECT_EQ(ImageLinkCache::TextureCount(), 1u);

    // A weak pointer watches the texture without keeping it alive. After the first reset `icon`
    // still owns it; after the second nobody does, and the cache entry must go with it.
    std::weak_ptr<Velk::Image> texture = view->parent;
    view.reset();
    EXPECT_FALSE(texture.expired());
    EXPECT_EQ(ImageLinkCache::TextureCount(), 1u);
    icon.reset();
    EXPECT_TRUE(texture.expired());
    EXPECT_EQ(ImageLinkCache::TextureCount(), 0u);
}

TEST_F(ImageLinkTest, RectLineIsReadAsIntegersAndSeparators) {
    // The four numbers are the rectangle expected in the view after cutting, not the one written
    // in the file.
    struct Case {
        const char* rect;
        int x, y, width, height;
    };
    // In the first row 10 is read, then "2" is eaten as the separator and 0 becomes the value, and
    // so on. The cut to 64 x 64 leaves 64 - 50 = 14 by 64 - 40 = 24, and a start at -5 loses five
    // of its ten pixels on both axes.
    const Case cases[] = {
        {"10 20 30 40", 10, 0, 0, 0}, // the "2", "3" and "4" are separators
        {"10,20,30", 0, 0, 0, 0},     // three values leave the rectangle as it was
        {"1,2,3,4,5", 0, 0, 0, 0},         {" 4 ; 5 ; 6 ; 7;", 4, 5, 6, 7},
        {"50,40,100,100", 50, 40, 14, 24}, // cut to the texture
        {"-5,-5,10,10", 0, 0, 5, 5},       {"70,0,5,5", 0, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        // A new name for each case, since a record read once would be served again and hide the
        // next rectangle.
        auto view = Linked("img/ui/r" + std::to_string(n++) + ".ilnk", c.rect);
        // An empty rectangle still gives a view, of size 0, and not a null pointer.
        ASSERT_TRUE(view);
        EXPECT_EQ(view->offsetX, c.x);
        EXPECT_EQ(view->offsetY, c.y);
        EXPECT_EQ(view->GetWidth(), c.width);
        EXPECT_EQ(view->GetHeight(), c.height);
    }
}

TEST_F(ImageLinkTest, LinkPathsRecordsAndMissingTextures) {
    // No extension: "img/logo" looks for "img/logo.ilnk"; no "..\": the
    // texture lies in the link's folder.
    Write("img/logo.ilnk", "texture=atlas.png\nrect=2,3,4,5\n");
    auto logo = ReadImageLinkFile("img/logo", false);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->GetPixel(0, 0).ToArgb(), AtlasWord(2, 3));

    // The record is read once: a later edit changes nothing.
    Write("img/logo.ilnk", "texture=atlas.png\nrect=5,5,1,1\n");
    // Asked for with an extension this time, the path still meets the record first read for
    // "img/logo", hence the width 4 and not 1.
    auto again = ReadImageLinkFile("img/logo.png", false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetWidth(), 4);
    EXPECT_EQ(again->GetPixel(0, 0).ToArgb(), AtlasWord(2, 3));

    // No link file, or a texture that cannot be read: empty.
    EXPECT_FALSE(ReadImageLinkFile("img/none.png", true));
    Write("img/broken.ilnk", "texture=missing.png\nrect=0,0,1,1\n");
    EXPECT_FALSE(ReadImageLinkFile("img/broken.png", true));
    Write("img/notex.ilnk", "rect=0,0,1,1\n");
    EXPECT_FALSE(ReadImageLinkFile("img/notex.png", true));
    // Only the atlas counts, held by `logo` and `again`; the failed reads leave no entry behind.
    EXPECT_EQ(ImageLinkCache::TextureCount(), 1u);
    // The record stays cached (an edit is not seen); the texture is read
    // again at the next use.
    Write("img/broken.ilnk", "texture=atlas.png\nrect=0,0,1,1\n");
    Write("img/missing.png", PngOfWords(2, 2, {0xFF0000FF, 0, 0, 0}));
    auto late = ReadImageLinkFile("img/broken.png", true);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->parent->name, "img/missing.png");
    EXPECT_EQ(ImageLinkCache::TextureCount(), 2u);

    // Only the first 1024 bytes are read: a rect line after them is lost.
    Write("img/long.ilnk", "texture=atlas.png\n" + std::string(1100, '#') + "\nrect=1,1,1,1\n");
    // The texture line takes 18 bytes and the filler 1100, so the rect line starts past byte 1024
    // and the rectangle stays empty.
    auto longLink = ReadImageLinkFile("img/long.png", false);
    ASSERT_TRUE(longLink);
    EXPECT_EQ(longLink->GetWidth(), 0);
}

TEST_F(ImageLinkTest, LinkFileInsideAPak) {
    AddPak(
        {{"pics\\atlas.png", AtlasPng()},
         {"pics\\sub\\a.ilnk", Bytes({'t', 'e', 'x', 't', 'u', 'r', 'e', '=', '.',  '.',  '\\', 'a',
                                      't', 'l', 'a', 's', '.', 'p', 'n', 'g', '\r', '\n', 'r',  'e',
                                      'c', 't', '=', '3', ',', '4', ',', '5', ',',  '6'})}});
    // Entries are stored with backslashes and asked for with forward slashes; both must meet. The
    // record's last line has no line end, and its 6 must still be read.
    auto view = ReadImageLinkFile("pics/sub/a.png", true);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetWidth(), 5);
    EXPECT_EQ(view->GetPixel(0, 0).ToArgb(), AtlasWord(3, 4));
}

TEST_F(ImageLinkTest, ThreadsMakingAndDroppingViewsLeaveNoTexture) {
    Write("img/ui/a.ilnk", "texture=..\\atlas.png\r\nrect=0,0,8,8\r\n");
    Write("img/ui/b.ilnk", "texture=..\\atlas.png\r\nrect=8,8,8,8\r\n");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 25; ++i) {
                auto first = ReadImageLinkFile((t % 2) ? "img/ui/a.png" : "img/ui/b.png", true);
                auto second = ReadImageLinkFile("img/ui/a.png", true);
                // Both views are alive here, so they must share one texture even while other
                // threads drop theirs.
                if (!first || !second || first->parent != second->parent)
                    ++wrong;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ImageLinkCache::TextureCount(), 0u);
}

TEST_F(ImageLinkTest, ClearDropsTheTablesAndLaterReleasesAreHarmless) {
    auto view = Linked("img/ui/c.ilnk", "0,0,4,4");
    ASSERT_TRUE(view);
    ImageLinkCache::Clear();
    EXPECT_EQ(ImageLinkCache::TextureCount(), 0u);
    // The view keeps its texture alive; its release finds nothing.
    EXPECT_EQ(view->GetPixel(1, 1).ToArgb(), AtlasWord(1, 1));
    view.reset();
    auto fresh = ReadImageLinkFile("img/ui/c.png", true);
    ASSERT_TRUE(fresh);
    // The count comes from `fresh` alone, as the old view went before it was read.
    EXPECT_EQ(ImageLinkCache::TextureCount(), 1u);
}
