/*
 * Runs manifest-driven resource loading and the shared sound store against real files in the
 * fixture's directory. Each test writes the files it needs, and most then build a manager whose
 * manifest names them, so requests go from the manifest through the registered loaders to a sound
 * manager that logs each path it is asked for. Comparing that log with the returned ids shows
 * which file was chosen and whether a request reached the sound manager at all. The language and
 * the skip flag are set through free functions and outlive a manager, so the fixture sets them
 * back after each test.
 */
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "paklib/PakInterface.h"
#include "velk/app/VelkAppBase.h"
#include "velk/sound/DSoundManager.h"
#include "wendle/config/PathManager.h"
#include "wendle/ResourceManager.h"
#include "wendle/sound/ResourceSound.h"
#include "wendle/sound/SoundService.h"
#include "wendle_fixture.h"

namespace {

// Loads only files that exist on disk, with any extension.
class DiskSounds : public Velk::DSoundManager {
public:
    // The name is logged before the existence check, so failed requests count in loads too. The id
    // is -1 unless the base class assigns one.
    bool LoadSoundInFreeId(const std::string& fileName, int& id) override {
        loads.push_back(fileName);
        id = -1;
        if (!tavik::wendle::local_sound_exists(fileName))
            return false;
        return DSoundManager::LoadSoundInFreeId(fileName, id);
    }
    std::vector<std::string> loads;
};

class LayerResourcesTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        old_ = std::filesystem::current_path();
        // The manifest uses relative paths such as "data", so the working directory must change
        // before anything is loaded.
        std::filesystem::current_path(dir_);
        app_ = std::make_unique<Velk::VelkAppBase>();
        auto sounds = std::make_unique<DiskSounds>();
        // Take the raw pointer before the move empties the unique_ptr; from then on the app owns
        // the manager.
        sounds_ = sounds.get();
        app_->soundManager = std::move(sounds);
        tavik::wendle::register_resource_loaders(*app_->resourceManager);
    }
    void TearDown() override {
        tavik::wendle::set_group_loading_skipped(false);
        tavik::wendle::set_language_id("");
        // The app goes first, while its relative paths still resolve. The working directory
        // belongs to the whole process and must be restored for later tests.
        app_.reset();
        std::filesystem::current_path(old_);
        WendleTest::TearDown();
    }
    // SetDefaults puts "data" before each record's path, so "a" is loaded as "data/a". Each call
    // overwrites res.xml.
    std::unique_ptr<tavik::wendle::ResourceManager> manager(const std::string& records) {
        write("res.xml", "<ResourceManifest><Resources id=\"G\"><SetDefaults path=\"data\"/>" +
                             records + "</Resources><Resources id=\"Empty\"/></ResourceManifest>");
        auto m = std::make_unique<tavik::wendle::ResourceManager>(app_.get());
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(m->ReadManifestFile("res.xml")) << m->ErrorText();
        return m;
    }

    std::filesystem::path old_;
    std::unique_ptr<Velk::VelkAppBase> app_;
    // Not owned; valid only while app_ keeps the manager installed by SetUp. A test that swaps the
    // manager must use its own pointer.
    DiskSounds* sounds_ = nullptr;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using LayerResourcesTestThreads = LayerResourcesTest;

TEST_F(LayerResourcesTestThreads, LoadNextCountsTheGroup) {
    write("data/a.ogg", "x");
    write("data/b.ogg", "x");
    write("data/c.ogg", "x");
    auto m = manager("<Sound path=\"a\"/><Sound path=\"b\"/><Sound path=\"c\"/>");
    m->start_group_loading("G");
    EXPECT_EQ(m->total_count(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(m->load_next());
        EXPECT_EQ(m->loaded_count(), i);
    }
    // The fourth call finds nothing left of three records; false means done here, not failed.
    EXPECT_FALSE(m->load_next());
    EXPECT_TRUE(m->GroupIsLoaded("G"));

    // Loaded before: false at once, loaded 0 of 3.
    m->start_group_loading("G");
    EXPECT_FALSE(m->load_next());
    EXPECT_EQ(m->loaded_count(), 0);
    EXPECT_EQ(m->total_count(), 3);

    // A group without records still needs one load_next call here before the test expects it to
    // count as loaded.
    m->start_group_loading("Empty");
    EXPECT_FALSE(m->load_next());
    EXPECT_TRUE(m->GroupIsLoaded("Empty"));

    tavik::wendle::set_group_loading_skipped(true);
    // A fresh manager is needed because m has already loaded G. With skipping on, one call takes
    // the count straight to 2 of 2.
    auto fresh = manager("<Sound path=\"a\"/><Sound path=\"b\"/>");
    fresh->start_group_loading("G");
    EXPECT_TRUE(fresh->load_next());
    EXPECT_EQ(fresh->loaded_count(), fresh->total_count());
}

TEST_F(LayerResourcesTestThreads, AFailedRecordRaises) {
    auto m = manager("<Image path=\"missing.png\"/>");
    m->start_group_loading("G");
    try {
        m->load_next();
        // The raise may come from either call; FAIL is reached only if neither throws.
        m->load_next();
        FAIL() << "no raise";
    } catch (const std::runtime_error& e) {
        // The prefix and the error text are joined without a separator, and "data/" shows that the
        // default path was applied.
        EXPECT_STREQ(e.what(), "Can't load resourcesFailed to load image: data/missing.png");
    }
}

TEST_F(LayerResourcesTestThreads, SoundsLoadFromTheirLanguageVariant) {
    tavik::wendle::set_language_id("en");
    // The file is "Bell" but the manifest asks for "bell", so the lookup has to ignore case. Gong
    // has no "en" file and falls back to the plain folder.
    write("data/en/sounds/Bell.ogg", "x");
    write("data/sounds/bell.ogg", "x");
    write("data/sounds/gong.ogg", "x");
    auto m = manager("<Sound path=\"sounds/bell\"/><Sound path=\"sounds/gong\"/>");
    ASSERT_TRUE(m->LoadGroup("G")) << m->ErrorText();
    EXPECT_EQ(sounds_->loads,
              (std::vector<std::string>{"data/en/sounds/bell", "data/sounds/gong"}));

    // The dot belongs to the folder name and must not be taken for the start of a file extension.
    EXPECT_FALSE(tavik::wendle::local_sound_exists("data/sounds.old/bell"));
    write("data/sounds.old/bell.wav", "x");
    EXPECT_TRUE(tavik::wendle::local_sound_exists("data/sounds.old/bell"));
}

// Counts the releases of the sound manager.
struct CountedSounds : DiskSounds {
    void ReleaseSound(int id) override {
        released.push_back(id);
        DiskSounds::ReleaseSound(id);
    }
    std::vector<int> released;
};

TEST_F(LayerResourcesTestThreads, SoundIdsAreSharedAndCounted) {
    auto counted = std::make_unique<CountedSounds>();
    CountedSounds* sounds = counted.get();
    // Swapped before the first load, so that all loads and releases of this test reach the
    // counting manager.
    app_->soundManager = std::move(counted);
    write("data/shared/ding.ogg", "x");
    const int32_t id = tavik::wendle::load_sound("data/shared/ding", false);
    ASSERT_GE(id, 0);
    EXPECT_EQ(tavik::wendle::load_sound("data/shared/ding", false), id);
    EXPECT_EQ(sounds->loads.size(), 1u);
    // Two loads of one path hold two references: the first unload only lowers the count, the
    // second releases the sound.
    tavik::wendle::unload_sound(id);
    EXPECT_TRUE(sounds->released.empty());
    tavik::wendle::unload_sound(id);
    EXPECT_EQ(sounds->released, (std::vector<int>{id}));
    tavik::wendle::unload_sound(-1);
    EXPECT_EQ(tavik::wendle::sound_data_size(-1), 0);

    EXPECT_EQ(tavik::wendle::load_sound("data/shared/none", false), -1);
    // The loads log grows from 1 to 2 with the first failure; this repeat is answered without
    // asking the manager again.
    EXPECT_EQ(tavik::wendle::load_sound("data/shared/none", false), -1);
    EXPECT_EQ(sounds->loads.size(), 2u) << "a failed path is not tried again without create";
    EXPECT_GE(tavik::wendle::load_sound("data/shared/none", true), 0) << "the placeholder loads";
    EXPECT_EQ(tavik::wendle::load_music("data/music/a.ogg"), -1) << "no music interface";
}

TEST_F(LayerResourcesTestThreads, AMissingSoundGetsAPlaceholderAndKeepsNoId) {
    auto sound = tavik::wendle::get_sound_resource("data/s/x", true);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->id, -1);
    const std::string bytes = read(path("data/s/x.wav"));
    // The RIFF size field leaves out its own 8-byte header: 50 - 8 = 42, which is 0x2A in the next
    // check.
    ASSERT_EQ(bytes.size(), 50u);
    // The explicit length 12 is needed because the literal contains zero bytes, which would
    // otherwise end the string early.
    EXPECT_EQ(bytes.substr(0, 12), std::string("RIFF\x2A\0\0\0WAVE", 12));
    tavik::wendle::ResourceSound handle("data/s/x", "");
    // The handle stays empty although the placeholder is now on disk, since the stored entry still
    // has id -1.
    EXPECT_TRUE(handle.is_empty());
    EXPECT_EQ(handle.memory_size(), 0u);
    EXPECT_EQ(tavik::wendle::get_a3d_animation("anim/x.a3d"), nullptr);
}

} // namespace
