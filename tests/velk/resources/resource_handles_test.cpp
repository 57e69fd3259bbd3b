/*
 * Loads images and fonts from scratch files and checks how their handles behave when files change,
 * are missing, or consist of an alpha picture alone. Reloading hangs on a global flag: the tests
 * set it before loading, then rewrite a file, move its time on and ask the manager to check. The
 * colour given to alpha-only images is kept per thread.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include "resource_fixture.h"
#include "src/resources/GroupResourceManager.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/resources/ResourceHandles.h"

using velk_test::ResourceTest;

namespace {

class HandlesTest : public ResourceTest {
protected:
    // The reload flag and this thread's colour outlive the fixture, so they are put back here;
    // otherwise the next test in the process would start with them changed.
    void TearDown() override {
        Velk::gResourceReloadEnabled = false;
        Velk::ThreadAlphaOnlyColor() = 0xFFFFFF;
        ResourceTest::TearDown();
    }
    // Moves the file's time 10 s on, so a watch sees a change.
    static void Touch(const std::string& path) {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[0].tv_sec += 10;
        times[1].tv_sec += 10;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    static uint32_t FirstPixel(const std::shared_ptr<Velk::Image>& image) {
        return dynamic_cast<Velk::MemoryImage*>(image.get())->GetBits()[0];
    }
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using HandlesTestThreads = HandlesTest;

TEST_F(HandlesTestThreads, ChangedFilesReloadIntoTheSameImage) {
    Velk::gResourceReloadEnabled = true;
    // The application owns the manager after reset; the raw pointer stays valid until TearDown
    // destroys the application.
    auto* group = new tavik::resources::GroupResourceManager;
    app->resourceManager.reset(group);
    Velk::RegisterResourceLoaders(*group);

    WritePng("data/a.png", 2, 2, 0xFF0000FF);
    WritePng("data/_a.png", 2, 2, 0xFF0000FF);
    auto image = Velk::GetImageResource("data/a.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FirstPixel(image), 0xFF0000FFu);

    WritePng("data/a.png", 2, 2, 0xFF00FF00);
    Touch("data/a.png");
    group->check_and_reload();
    EXPECT_EQ(Velk::GetImageResource("data/a.png"), image);
    EXPECT_EQ(FirstPixel(image) & 0xFFFFFF, 0x00FF00u);

    // The underscore file supplies the alpha: its low byte 0x40 joins the unchanged colour 00FF00
    // to give 0x4000FF00.
    WritePng("data/_a.png", 2, 2, 0xFF000040);
    Touch("data/_a.png");
    group->check_and_reload();
    EXPECT_EQ(FirstPixel(image), 0x4000FF00u);
    group->report_unreleased();
}

TEST_F(HandlesTestThreads, WithoutReloadNoWatchAndLinksNeverReload) {
    WritePng("data/a.png", 2, 2, 0xFF0000FF);
    Velk::ResourceImage plain("data/a.png", "");
    ASSERT_FALSE(plain.is_empty());
    EXPECT_EQ(plain.imageWatch.path(), "");
    EXPECT_EQ(plain.alphaWatch.path(), "");

    Velk::gResourceReloadEnabled = true;
    WritePng("data/tex.png", 4, 4, 0xFF00FF00);
    // Only the link file exists under the name b. Asking for b.png follows it to a 2 by 2 view of
    // the 4 by 4 texture, which stays the view's parent.
    Write("data/b.ilnk", std::string("texture=tex.png\nrect=1,1,2,2\n"));
    Velk::ResourceImage linked("data/b.png", "");
    ASSERT_FALSE(linked.is_empty());
    EXPECT_NE(linked.image->parent, nullptr);
    EXPECT_EQ(linked.imageWatch.path(), "");
    linked.reload(); // a view: nothing happens
    EXPECT_EQ(linked.image->width, 2);
}

TEST_F(HandlesTestThreads, MissingFilesGiveEmptyHandles) {
    Velk::ResourceFont font("fonts/none.txt", "");
    EXPECT_TRUE(font.is_empty());
    EXPECT_FALSE(font.is_in_use());
    EXPECT_EQ(Velk::GetFontResource("fonts/none.txt"), nullptr);

    Velk::ResourceImage image("none.png", "");
    EXPECT_TRUE(image.is_empty());
    // An empty image handle counts as in use, unlike the empty font handle above.
    EXPECT_TRUE(image.is_in_use());
    EXPECT_EQ(image.memory_size(), 0u);
}

TEST_F(HandlesTest, AlphaOnlyColourIsThatOfTheLoadingThread) {
    WritePng("data/_only.png", 1, 1, 0xFF000080);
    Velk::ThreadAlphaOnlyColor() = 0x102030;
    uint32_t other = 0;
    std::thread([&] {
        Velk::ResourceImage image("data/only.png", "");
        // If the load fails, other stays 0 and the check after the join fails in the test's own
        // thread.
        if (!image.is_empty())
            other = FirstPixel(image.image);
    }).join();
    // The new thread has the default white, not the colour set above; 0x80 is the low byte of the
    // alpha file's pixel.
    EXPECT_EQ(other, 0x80FFFFFFu);
    Velk::ResourceImage image("data/only.png", "");
    ASSERT_FALSE(image.is_empty());
    EXPECT_EQ(FirstPixel(image.image), 0x80102030u);
}

} // namespace
