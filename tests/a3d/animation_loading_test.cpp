/*
 * Tests the loading of animation scenes and their sound lists from real files in the test's
 * folder. Helpers build the bytes with the library's own writers, write_file puts them on disk,
 * and load_animation or create_animation reads them back. A table loader and a sound double stand
 * in for pictures and sounds and record what was asked for, while the log text shows how failures
 * were reported. Later cases damage the bytes or assemble records by hand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "a3d/AnimationLoader.h"
#include "a3d/loader_double.h"
#include "a3d/SceneFile.h"
#include "a3d/sound_double.h"
#include "a3d/TextureControllers.h"
#include "core/log_fixture.h"
#include "core/stream_helpers.h"
#include "paklib/PakInterface.h"
#include "t/SharedStream.h"

using namespace tavik;
using namespace tavik::wendle::a3d;
using a3d_test::SoundDouble;
using a3d_test::TableLoader;

namespace {

// Replaces an existing file, which the tests that write one path repeatedly rely on. The temporary
// stream closes at the end of the statement, so the bytes are written out before a loader opens
// the path.
void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// One quad showing "Wood.png", and a sound list.
std::string scene_bytes(const char* texture = "Wood.png") {
    register_scene_types();
    Animation a;
    auto o = std::make_shared<Object>();
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices({{0, 0, 0, 0, 0, 0}, {8, 0, 0, 1, 0, 0}, {0, 8, 0, 0, 1, 0}});
    mesh->set_indices({0, 1, 2});
    o->set_mesh(mesh);
    o->material.set_alpha(1);
    o->material.primary_map().set_name(texture);
    o->transformation.fit_to_keys();
    a.objects.push_back(o);
    test::Written w;
    write_animation(w.stream, a);
    return w.bytes();
}

std::string sound_list_bytes(std::initializer_list<const char*> names) {
    Animation a;
    for (const char* name : names) {
        auto info = std::make_shared<Animation::SoundInfo>();
        info->name = name;
        a.sound_list.push_back(info);
    }
    test::Written w;
    write_sound_list(w.stream, a);
    return w.bytes();
}

class AnimationLoadingTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        delete paklib::get_pak_interface();
        // The picture cache is shared by the process, so it is emptied around each test to keep
        // one test's pictures out of the next.
        TextureImageCache::clear();
    }
    void TearDown() override {
        TextureImageCache::clear();
        LogTest::TearDown();
    }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    int log_lines_with(const std::string& text) const {
        const std::string log = log_text();
        int n = 0;
        for (std::size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
            ++n;
        return n;
    }

    TableLoader loader;
    SoundDouble sounds;
};

} // namespace

TEST_F(AnimationLoadingTest, TexturesAndSoundsBesideTheFile) {
    write_file(at("anims/door.a3d"), scene_bytes());
    write_file(at("anims/door.snd"), sound_list_bytes({"Knock", "BirdsLoop", "birds", "x"}));
    // Empty files are enough, since the sound double answers the requests. x has numbers 0, 1 and
    // 3, so the gap at 2 ends its variants and x_3 must not be requested.
    for (const char* f : {"anims/Knock_0.wav", "anims/x_0.ogg", "anims/x_1.wav", "anims/x_3.wav"})
        write_file(at(f), "");
    // The scene says Wood.png, so the match depends on the case and the extension being set aside.
    loader.add(at("anims/wood"));
    sounds.missing.insert(at("anims/birds"));
    Animation a;
    ASSERT_TRUE(load_animation(a, at("anims/door.a3d"), 0, loader));
    ASSERT_EQ(a.objects.size(), 1u);
    EXPECT_TRUE(a.objects[0]->material.primary_map().image());
    EXPECT_EQ(a.objects[0]->material.primary_map().folder(), at("anims/"));
    // Names with numbered files are requested by number; BirdsLoop and birds have none and are
    // requested as they stand.
    EXPECT_EQ(sounds.requests, (std::vector<std::string>{at("anims/Knock_0"), at("anims/BirdsLoop"),
                                                         at("anims/birds"), at("anims/x_0"), at("anims/x_1")}));
    ASSERT_EQ(a.sound_infos().size(), 4u);
    const auto& knock = *a.sound_infos()[0];
    const auto& birds_loop = *a.sound_infos()[1];
    const auto& birds = *a.sound_infos()[2];
    const auto& x = *a.sound_infos()[3];
    EXPECT_EQ(knock.sounds.size(), 1u);
    EXPECT_TRUE(birds_loop.loop && birds_loop.fade_in);
    EXPECT_EQ(birds_loop.sounds.size(), 1u);
    EXPECT_FALSE(birds.loop || birds.fade_in);
    // A sound that cannot be had leaves its entry in the list with no sounds.
    EXPECT_TRUE(birds.sounds.empty());
    EXPECT_EQ(x.sounds.size(), 2u);
}

TEST_F(AnimationLoadingTest, FileWithoutFolderFindsItsSoundListBesideIt) {
    write_file(at("door.a3d"), scene_bytes());
    write_file(at("door.snd"), sound_list_bytes({"knock"}));
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    Animation a;
    const bool loaded = load_animation(a, "door.a3d", 2, loader);
    // Restored before the first assertion, because a failed ASSERT returns from the test and would
    // leave later ones in this folder.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(a.sound_infos().size(), 1u);
    EXPECT_EQ(sounds.requests, std::vector<std::string>{"knock"});
    EXPECT_EQ(loader.loads("wood"), 1);
}

TEST_F(AnimationLoadingTest, MissingFileIsFalseAndTouchesNothing) {
    Animation a;
    a.objects.push_back(std::make_shared<Object>());
    EXPECT_FALSE(load_animation(a, at("none.a3d"), 0, loader));
    EXPECT_EQ(a.objects.size(), 1u);
    EXPECT_FALSE(create_animation(at("none.a3d"), 0));
}

TEST_F(AnimationLoadingTest, BrokenFilesKeepTheSceneAndLogOneLine) {
    const std::string good = scene_bytes();
    const std::string path = at("scene.a3d");
    write_file(path, good);
    auto shown = create_animation(path, 2, loader);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->objects.size(), 1u);
    const auto object = shown->objects[0];
    // Tries every proper prefix of the file, from 0 bytes to one short of the whole. Each cut is
    // loaded twice, once as a new scene and once into the shown one, so a file of 300 bytes would
    // give 600 log lines.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        write_file(path, good.substr(0, cut));
        SCOPED_TRACE(cut);
        ASSERT_FALSE(create_animation(path, 2, loader));
        ASSERT_FALSE(load_animation_file(*shown, path, 2));
        ASSERT_EQ(shown->objects.size(), 1u);
        // Compares the pointer, so a reload that built an equal object would fail too.
        ASSERT_EQ(shown->objects[0], object);
    }
    EXPECT_EQ(log_lines_with("Cannot load animation " + path + ": "), 2 * static_cast<int>(good.size()));
}

TEST_F(AnimationLoadingTest, HugeCountsFailBeforeAllocating) {
    const std::string good = scene_bytes();
    const std::string header = test::Written().bytes();
    const std::string path = at("scene.a3d");
    // The object count follows the header and the version.
    std::string bad = good;
    // Past the 4-byte version, the count becomes 2147483647, far more objects than the file's
    // bytes could hold.
    bad.replace(header.size() + 4, 4, test::bytes_of<int32_t>(0x7FFFFFFF));
    write_file(path, bad);
    EXPECT_FALSE(create_animation(path, 2, loader));
    // A sound list claiming 0x7FFFFFFF entries.
    write_file(path, good);
    // The scene is whole again, so this failure can come from the sound list alone.
    test::Written snd;
    io::write_int32(snd.stream, 3);
    io::write_int32(snd.stream, 0x7FFFFFFF);
    write_file(at("scene.snd"), snd.bytes());
    EXPECT_FALSE(create_animation(path, 2, loader));
    EXPECT_EQ(log_lines_with("Cannot load animation"), 2);
}

namespace {

// A scene whose one object has a controller stored under a name no factory
// knows, written with or without record lengths.
std::string scene_with_unknown_controller(bool lengths) {
    register_scene_types();
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    io::OStream s;
    s.attach(&bytes);
    // attach has just reset the flags, so they are set after it, and before write_header stores
    // them in the file.
    s.set_flags(lengths ? io::Stream::lengths_recorded : 0);
    s.write_header();
    Object o;
    o.material.primary_map().set_name("wood.png");
    o.material.set_alpha(1);
    o.transformation.fit_to_keys();
    io::write_int32(s, kAnimationNewest);
    io::write_uint32(s, 1);
    // The object record up to its controllers, then a list of one unknown one.
    test::Written probe(false);
    write_object(probe.stream, o);
    const std::string record = probe.bytes();
    // The last 4 bytes are the count of the empty controller list; a count of 1 and the unknown
    // object take their place.
    s.write(record.data(), static_cast<std::streamsize>(record.size() - 4)); // without the empty list
    io::write_int32(s, 1);
    VisibilityController stranger;
    s.write_object(&stranger, "class nowhere::Stranger");
    io::write_int32(s, 0); // named transformations
    io::write_int32(s, 0); // cameras
    io::write_ref_ptr(s, tavik::RefPtr<NameTrack>());
    io::write_bool(s, false);
    io::write_int32(s, -1);
    io::write_int32(s, -1);
    write_fog(s, Fog());
    s.detach();
    return bytes.str();
}

} // namespace

TEST_F(AnimationLoadingTest, UnknownControllerIsSkippedOnlyWhereLengthsAreRecorded) {
    const std::string path = at("scene.a3d");
    write_file(path, scene_with_unknown_controller(true));
    auto scene = create_animation(path, 2, loader);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->objects.size(), 1u);
    ASSERT_EQ(scene->objects[0]->controllers().size(), 1u);
    // The skipped controller keeps its place as a null entry, so code that walks the list has to
    // test for it.
    EXPECT_EQ(scene->objects[0]->controllers().front(), nullptr);
    scene->set_time(1); // the empty entry is passed over

    write_file(path, scene_with_unknown_controller(false));
    // Without a record length the reader cannot tell where the unknown object ends, so the whole
    // load fails.
    EXPECT_FALSE(create_animation(path, 2, loader));
    EXPECT_EQ(log_lines_with("Cannot load animation " + path), 1);
}

TEST_F(AnimationLoadingTest, SharedReferenceToAnotherClassFails) {
    register_scene_types();
    test::Written w;
    io::write_int32(w.stream, 3);
    io::write_uint32(w.stream, 0);
    io::write_int32(w.stream, 0);
    // One camera follows no objects and no named transformations. Its reference holds a Fog where
    // a Camera belongs, which the load has to refuse rather than cast.
    io::write_int32(w.stream, 1);
    io::write_string(w.stream, "camera_1");
    tavik::RefPtr<Fog> fog(new Fog);
    io::write_ref_ptr(w.stream, fog);
    io::write_ref_ptr(w.stream, tavik::RefPtr<NameTrack>());
    const std::string path = at("scene.a3d");
    write_file(path, w.bytes());
    EXPECT_FALSE(create_animation(path, 2, loader));
    EXPECT_EQ(log_lines_with("Cannot load animation " + path), 1);
}
