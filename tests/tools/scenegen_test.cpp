// The scene tool: descriptions to scene files and sound lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "a3d/AnimationLoader.h"
#include "a3d/SceneFile.h"
#include "core/stream_helpers.h"
#include "paklib/PakInterface.h"
#include "SceneGen.h"

namespace fs = std::filesystem;
using namespace tavik::wendle::a3d;

namespace {

const char* const kDescription = R"(<scene path="transformed">
  <object name="back" tag="ground">
    <quad width="800" height="600" anchor="corner"/>
    <material alpha="1" two_sided="1"><map name="back.png" wrap="0 0"/></material>
    <place position="0 0 0"/>
  </object>
  <object name="bird" mode="sprite">
    <quad width="32" height="32"/>
    <material blend="1">
      <map><frame name="bird_0.png"/><frame name="bird_1.png"/></map>
    </material>
    <switcher mode="loop" keys="0: 0; 0.25: 1; 0.5: 0"/>
    <position mode="loop" keys="0: 10 -20 0; 2: 700 -40 0"/>
    <visibility keys="0: 1; 1: 0"/>
    <alpha keys="0: 0.5; 1: 1"/>
  </object>
  <fog enabled="0" density="0.01" colour="255 0 0"/>
  <sounds loop="1">
    <sound name="birds_loop" start="0"/>
    <sound name="bee" start="2.5" stop="3.5"/>
  </sounds>
</scene>
)";

class SceneGenTest : public ::testing::Test {
protected:
    // Starts with an empty folder, since the tests compare its whole listing. The object returned
    // by the pak accessor is deleted too, so no pointer to it may be kept from one test to the
    // next.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qv_scenegen_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        delete paklib::get_pak_interface();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned.
        std::ofstream((dir_ / name).string(), std::ios::binary) << text;
        return (dir_ / name).string();
    }
    fs::path dir_;
};

// The files of a folder.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(SceneGenTest, WritesTheSceneAndItsSoundListThatLoad) {
    const std::string in = write("meadow.scene.xml", kDescription);
    std::string message;
    ASSERT_EQ(scenegen::Run({in, (dir_ / "meadow.a3d").string()}, message), 0) << message;
    // The sound list takes the scene file's name with another extension, and an exact listing also
    // shows that no temporary file stays behind.
    EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"meadow.a3d", "meadow.scene.xml", "meadow.snd"}));

    // Returns no image for any name, so the scene loads without bird_0.png and the others on disk;
    // paths are left as they are.
    class NoPictures : public AnimationLoaderBase {
        std::shared_ptr<Velk::Image> load_image(const std::string&) override { return nullptr; }
        std::string resolve_path(const std::string& p) override { return p; }
    } loader;
    Animation a;
    ASSERT_TRUE(load_animation(a, (dir_ / "meadow.a3d").string(), 2, loader));
    ASSERT_EQ(a.objects.size(), 2u);
    EXPECT_EQ(a.objects[0]->tag, "ground");
    EXPECT_EQ(a.objects[1]->render_mode, Object::sprite_mode);
    EXPECT_EQ(a.objects[1]->material.blend_mode(), 1);
    EXPECT_EQ(a.objects[1]->material.primary_map().frame_entries().size(), 2u);
    // The last position key is at 2 seconds. The bee sound stops at 3.5, which does not lengthen
    // the play time.
    EXPECT_EQ(a.play_time(), 2.0f);
    ASSERT_EQ(a.sound_infos().size(), 2u);
    EXPECT_TRUE(a.sounds_loop());
    EXPECT_TRUE(a.sound_infos()[0]->loop); // by its name
    EXPECT_EQ(a.sound_infos()[1]->stop, 3.5f);

    // Read and written again: the same bytes.
    std::ifstream file((dir_ / "meadow.a3d").string(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    tavik::test::Reading r(bytes, tavik::io::Stream::badbit | tavik::io::Stream::failbit);
    Animation again;
    read_animation(r.stream, again);
    // Comparing bytes catches any field that the writer and the reader treat differently,
    // including those not checked one by one above.
    EXPECT_EQ(scenegen::scene_file_bytes(again), bytes);
}

TEST_F(SceneGenTest, ErrorsNameTheLineAndWriteNothing) {
    std::string text = kDescription;
    // Line 12 becomes an element the tool does not know.
    std::size_t at = 0;
    for (int line = 1; line < 12; ++line)
        at = text.find('\n', at) + 1;
    text.insert(at, "    <wings/>\n");
    const std::string in = write("meadow.scene.xml", text);
    std::string message;
    EXPECT_EQ(scenegen::Run({in, (dir_ / "meadow.a3d").string()}, message), 1);
    EXPECT_EQ(message, in + ":12: unknown element <wings>");
    // Only the input is left: the error is found before either the scene or its sound list is
    // written.
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{"meadow.scene.xml"});

    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"<scene>\n<object><quad width='x' height='1'/></object></scene>", ":2: expected a number, found 'x'"},
        {"<scene>\n<object>\n<material/></object></scene>", ":2: <object> needs a <quad> or a <mesh>"},
        {"<scene><object bogus='1'/></scene>", ":1: unknown attribute bogus of <object>"},
        {"<scene><object>", ":1: "},
    };
    for (const Case& c : cases) {
        const std::string path = write("bad.scene.xml", c.text);
        EXPECT_EQ(scenegen::Run({path, (dir_ / "bad.a3d").string()}, message), 1);
        // rfind with position 0 can match only at the start, so zero means that the message begins
        // with the path and the error.
        EXPECT_EQ(message.rfind(path + c.error, 0), 0u) << message;
        EXPECT_FALSE(fs::exists(dir_ / "bad.a3d"));
    }
}
