/*
 * Checks how a map finds its picture: as a still image from the shared cache, as a list of frame
 * pictures or as a video file. The cache tests call get_image() with a table loader that counts
 * loads, and read errors from the recorded boxes and log. The map tests write files into the
 * test's folder, call load_textures() and then look at the image, names and controllers left on
 * the map or its owner. The cache is static, so the fixtures clear it around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "a3d/AnimationLoader.h"
#include "a3d/loader_double.h"
#include "a3d/SceneObjects.h"
#include "a3d/VideoControllers.h"
#include "core/log_fixture.h"
#include "core/stream_helpers.h"
#include "paklib/PakInterface.h"
#include "velk/video/video_fixture.h"
#include "velk/video/VP8VideoImage.h"

using namespace tavik::wendle::a3d;
using a3d_test::TableLoader;

namespace {

// The cache outlives a test, so a picture left by one would change the load counts of the next; it
// is cleared at both ends, inside the base fixture's set-up and tear-down.
class TextureCacheTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        TextureImageCache::clear();
    }
    void TearDown() override {
        TextureImageCache::clear();
        LogTest::TearDown();
    }
    TableLoader loader;
};

} // namespace

TEST_F(TextureCacheTest, KeyIsLoweredWithForwardSlashesAndSharedWhileHeld) {
    loader.add("anims/door/tex/wood");
    // Both requests reduce to the key anims/door/tex/wood: lower case, forward slashes, no
    // extension, and one slash between folder and name whether or not the folder ends in one.
    auto a = TextureImageCache::get_image("Tex\\Wood.PNG", "Anims\\Door", loader, 0);
    auto b = TextureImageCache::get_image("tex/wood.png", "anims/door/", loader, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(loader.loads("anims/door/tex/wood"), 1);
    // The cache does not keep a picture alive by itself. After both holders let go, the same key
    // has to reach the loader again, which takes the count from 1 to 2.
    a.reset();
    b.reset();
    // Released by all: the next request loads it again.
    EXPECT_TRUE(TextureImageCache::get_image("tex/wood", "anims/door", loader, 0));
    EXPECT_EQ(loader.loads("anims/door/tex/wood"), 2);
    EXPECT_FALSE(TextureImageCache::get_image("", "anims", loader, 0));
}

TEST_F(TextureCacheTest, MissingPictureReportedByMode) {
    // The last argument picks the report for a picture that is not found: 1 shows a box, 0 writes
    // to the log and 2 says nothing. The path in the text is the key without its extension.
    EXPECT_FALSE(TextureImageCache::get_image("b.png", "a", loader, 1));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "File :a/b not found!");
    EXPECT_EQ(boxes_[0].caption, "Error");
    EXPECT_EQ(boxes_[0].flags, platform::MB_OK);

    EXPECT_FALSE(TextureImageCache::get_image("c.png", "a", loader, 0));
    EXPECT_FALSE(TextureImageCache::get_image("d.png", "a", loader, 2));
    // Still the one box from mode 1, so modes 0 and 2 added none.
    EXPECT_EQ(boxes_.size(), 1u);
    const std::string log = log_text();
    EXPECT_NE(log.find("animationA3d"), std::string::npos) << log;
    EXPECT_NE(log.find("File :a/c not found!"), std::string::npos) << log;
    EXPECT_EQ(log.find("a/d"), std::string::npos) << log;
}

namespace {

class MapLoadingTest : public TextureCacheTest {
protected:
    void SetUp() override {
        TextureCacheTest::SetUp();
        delete paklib::get_pak_interface();
        // The loader's root is the folder put() writes to, so files written by a test are found
        // under their bare names.
        loader.root = dir_ + "/";
    }
    void TearDown() override {
        delete paklib::get_pak_interface();
        TextureCacheTest::TearDown();
    }
    void put(const std::string& name, const std::string& bytes) {
        video_test::write_file(dir_ + "/" + name, bytes);
    }
    static std::string clip() {
        return ivfenc::EncodeIvf(video_test::clip_pictures(16, 16, 6), video_test::clip_options(), false);
    }
    // Counts by dynamic_cast, so controllers of classes derived from C count too.
    template <class C> static int count_of(const tavik::g::ControllerList& list) {
        int n = 0;
        for (const auto& c : list)
            n += dynamic_cast<C*>(c.get()) != nullptr;
        return n;
    }
    Object owner;
};

} // namespace

TEST_F(MapLoadingTest, StillPictureLosesItsExtension) {
    loader.add("anims/wood");
    Map& map = owner.material.primary_map();
    map.set_name("wood.png");
    map.load_textures(owner, loader, "anims/", 2);
    // The extension is cut from the stored name as well, not just for the lookup.
    EXPECT_EQ(map.name(), "wood");
    EXPECT_EQ(map.folder(), "anims/");
    EXPECT_TRUE(map.image());
    EXPECT_EQ(loader.loads("anims/wood"), 1);
}

TEST_F(MapLoadingTest, FramesWithoutVideoLoadEachPicture) {
    // Different sizes tell the two pictures apart: width 8 after select_frame(1) proves that the
    // second is shown.
    loader.add("a", 4, 4, 0xFFFF0000u);
    loader.add("b", 8, 8, 0xFF00FF00u);
    Map& map = owner.material.primary_map();
    map.add_frame_entry("a.png");
    map.add_frame_entry("b.png");
    map.load_textures(owner, loader, "", 2);
    EXPECT_EQ(map.name(), "");
    ASSERT_EQ(map.frame_images().size(), 2u);
    // Loading leaves frame 0 selected.
    EXPECT_EQ(map.image(), map.frame_images()[0]);
    map.select_frame(1);
    ASSERT_TRUE(map.image());
    EXPECT_EQ(map.image()->GetWidth(), 8);
}

// These tests start threads (the mark that runs them under ThreadSanitizer).
using MapLoadingTestThreads = MapLoadingTest;

TEST_F(MapLoadingTestThreads, VideoGetsAControllerByItsName) {
    const std::string bytes = clip();
    put("intro_loop.ivf", bytes);
    put("clip_OPT.ivf", bytes);
    put("plain.ivf", bytes);
    // The name decides the controller: a _loop ending loops, an _OPT ending gets none, and others
    // are clamped. The .bmp and .png extensions are ignored, as the .ivf is found by the bare
    // name. The mode in the _OPT row is not looked at.
    struct Case {
        const char* name;
        int controllers;
        int32_t mode;
    } cases[] = {{"intro_loop.bmp", 1, tavik::g::Controller::loop},
                 {"clip_OPT", 0, 0},
                 {"plain.png", 1, tavik::g::Controller::clamp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, so controllers from the case before do not add to the count.
        Map map;
        map.set_name(c.name);
        map.load_textures(owner, loader, "", 2);
        auto* video = dynamic_cast<Velk::VP8VideoImage*>(map.image().get());
        ASSERT_TRUE(video);
        ASSERT_EQ(count_of<MapVideoTextureController>(map.controllers()), c.controllers);
        if (c.controllers) {
            const auto& controller = *map.controllers().front();
            EXPECT_EQ(controller.mode(), c.mode);
            EXPECT_EQ(controller.begin(), 0);
            EXPECT_FLOAT_EQ(controller.end(), video->GetDuration());
            EXPECT_GT(controller.end(), 0);
        }
    }
    // The video is taken in place of a still picture, so the loader is not asked for one.
    EXPECT_EQ(loader.loads("intro_loop"), 0);
}

TEST_F(MapLoadingTestThreads, VideoWithFramesDescriptionDrivesTheOwner) {
    put("a.ivf", clip());
    // The record is built by hand, so these writes have to keep the order in which the fields are
    // read.
    tavik::test::Written frames;
    tavik::io::write_int32(frames.stream, 1); // version
    tavik::io::write_int32(frames.stream, 0); // no steps
    tavik::io::write_float(frames.stream, 0.1f);
    tavik::io::write_int32(frames.stream, 16);
    tavik::io::write_int32(frames.stream, 16);
    tavik::io::write_int32(frames.stream, 0); // no lists
    tavik::io::write_bool(frames.stream, true);
    tavik::io::write_bool(frames.stream, true);
    put("a.frames", frames.bytes());
    Map& map = owner.material.primary_map();
    map.add_frame_entry("a.png");
    map.add_frame_entry("b.png");
    map.load_textures(owner, loader, "", 2);
    // With a.frames beside a.ivf the frame entries are used up, and b.png is not needed. The
    // controller goes to the owner and not to the map, because it replaces the object's mesh as
    // well as choosing the frame.
    EXPECT_TRUE(map.frame_entries().empty());
    EXPECT_EQ(count_of<MultiframeVideoController>(owner.controllers()), 1);
    EXPECT_EQ(count_of<MapVideoTextureController>(map.controllers()), 0);
    ASSERT_TRUE(map.image());
}
