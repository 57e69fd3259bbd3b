// The sound service over a sound-manager double: keys, counts, placeholder
// files, play ids and the failed-path memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "support/skin_files.h"
#include "velk/app/VelkAppBase.h"
#include "velk/sound/SoundInstance.h"
#include "velk/sound/SoundManager.h"
#include "wendle/gui/buttons/BasicButton.h"
#include "wendle/pointer_input.h"
#include "wendle/sound/SoundService.h"
#include "wendle/wendle_fixture.h"

namespace {

// Records what the service asks of a channel. Play() and Stop() flip `playing`, while Stop() and
// Release() are counted so that a repeated call would show; the volume, pan and pitch setters do
// nothing.
class FakeInstance : public Velk::SoundInstance {
public:
    void Release() override { ++released; }
    void SetBaseVolume(double) override {}
    void SetBasePan(int) override {}
    void FadeOut(bool, double, bool auto_release) override { faded_out_auto_release = auto_release; }
    void FadeIn(double) override {}
    void SetAutoRelease(bool) override {}
    void SetPosition(float) override {}
    float GetLength() override { return 0; }
    unsigned GetByteLength() override { return 0; }
    void AdjustPitch(double) override {}
    void SetVolume(double) override {}
    void SetPan(int) override {}
    bool Play(bool looping_, bool auto_release_) override {
        playing = true;
        looping = looping_;
        auto_release = auto_release_;
        return true;
    }
    void Pause() override {}
    bool Resume() override { return true; }
    void Stop() override {
        playing = false;
        ++stopped;
    }
    bool IsPlaying() override { return playing; }
    bool IsReleased() override { return released > 0; }
    double GetVolume() override { return 1; }
    void Update() override {}

    // Both auto-release flags start as true, so finding false later proves that a call passed
    // false.
    bool playing = false, looping = false, auto_release = true, faded_out_auto_release = true;
    int released = 0, stopped = 0;
};

// Loads a stem when `stem.wav` exists on disk or the stem is listed.
class FakeSounds : public Velk::SoundManager {
public:
    bool Initialized() override { return true; }
    int LoadSound(const std::string&) override { return -1; }
    bool LoadSound(int, const std::string&) override { return false; }
    void ReleaseSound(int id) override { released.push_back(id); }
    double GetSoundLength(int) override { return 1.5; }
    unsigned GetSoundDataLength(int) override { return 0; }
    unsigned GetSoundMemorySize(int) override { return 4; }
    void SetVolume(int, double) override {}
    double GetVolume(int) override { return 1; }
    bool SetBaseVolume(int, double) override { return true; }
    bool SetBasePan(int, int) override { return true; }
    // Each successful call makes a new instance. `instances` shares its ownership, so a test can
    // still read the counters after the service has let go of its own pointer. With `free_channel`
    // off the answer is null, as if no channel were left.
    std::shared_ptr<Velk::SoundInstance> GetSoundInstance(int) override {
        if (!free_channel)
            return nullptr;
        instances.push_back(std::make_shared<FakeInstance>());
        return instances.back();
    }
    void ReleaseSounds() override {}
    void ReleaseChannels() override {}
    double GetMasterVolume() override { return 1; }
    void SetMasterVolume(double) override {}
    void Update() override {}
    void Flush() override {}
    void SetCooperativeWindow(HWND, bool) override {}
    void StopAllSounds() override {}
    int GetFreeSoundId() override { return next_id; }
    int GetNumSounds() override { return int(loads.size()); }
    void GetChannelStats(int&, int&, int&) override {}
    // The stem is logged before anything can fail, so loads.size() counts how often the service
    // really reached the manager. A failure sets id to -1; a success hands out 3, 4, 5 and so on.
    bool LoadSoundInFreeId(const std::string& stem, int& id) override {
        loads.push_back(stem);
        id = -1;
        std::error_code ec;
        // Only the presence of the key in `known` matters, not its bool. The look at the disk lets
        // a placeholder written by the service load on a later attempt; relative stems resolve
        // against the working folder.
        if (!known.count(stem) && !std::filesystem::exists(stem + ".wav", ec))
            return false;
        id = next_id++;
        return true;
    }

    std::map<std::string, bool> known;
    std::vector<std::string> loads;
    std::vector<int> released;
    std::vector<std::shared_ptr<FakeInstance>> instances;
    bool free_channel = true;
    int next_id = 3;
};

class SoundServiceTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        // The working folder belongs to the whole process, so the old one is kept for TearDown().
        // Moving into dir_ makes stems such as "data/s/x" land inside the test's own folder.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        app_ = std::make_unique<Velk::VelkAppBase>();
        auto sounds = std::make_unique<FakeSounds>();
        sounds_ = sounds.get();
        app_->soundManager = std::move(sounds);
    }
    void TearDown() override {
        // An empty set lifts the simulated open failures, so they do not carry over into the next
        // test.
        platform::set_failing_open_folders({});
        app_.reset();
        // Has to come before the base class deletes dir_: with a deleted working folder,
        // current_path() in the next SetUp() would fail.
        std::filesystem::current_path(old_);
        WendleTest::TearDown();
    }

    std::filesystem::path old_;
    std::unique_ptr<Velk::VelkAppBase> app_;
    FakeSounds* sounds_ = nullptr;
};

using tavik::wendle::load_sound;
using tavik::wendle::unload_sound;

// Three loads under three spellings of one path count as one sound with one id, so the manager's
// release is due at the third unload and not before.
TEST_F(SoundServiceTest, BothSeparatorsShareOneIdAndTheLastUnloadReleases) {
    sounds_->known["data/s/a"] = true;
    const int32_t id = load_sound("data\\s\\a", false);
    ASSERT_GE(id, 0);
    EXPECT_EQ(load_sound("data/s/a", false), id);
    // From here the manager would refuse the stem, since no such file is on disk either. The next
    // load can therefore get the id only from the service's own record.
    sounds_->known.clear();
    EXPECT_EQ(load_sound("data\\s/a", false), id);
    EXPECT_EQ(sounds_->loads.front(), "data/s/a") << "the manager gets the stem with \"/\"";

    unload_sound(id);
    unload_sound(id);
    EXPECT_TRUE(sounds_->released.empty()) << "one load is still outstanding";
    unload_sound(id);
    EXPECT_EQ(sounds_->released, std::vector<int>{id});

    // -1, the answer of a failed load, is ignored, while 77 goes on to the manager although no
    // load ever returned it.
    unload_sound(-1);
    unload_sound(77);
    EXPECT_EQ(sounds_->released, (std::vector<int>{id, 77})) << "an id never counted is released";
}

// With create set, a missing sound leads to a written file and then a load of that file. The fake
// knows no such stem, so an id of 0 or more means it found the file on disk. The folders data/s do
// not exist beforehand, so they are made as well.
TEST_F(SoundServiceTest, MissingSoundWithCreateGetsTheSilentPlaceholder) {
    const int32_t id = load_sound("data/s/x", true);
    EXPECT_GE(id, 0);
    const unsigned char expected[] = {
        0x52, 0x49, 0x46, 0x46, 0x2A, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74, 0x20, 0x12,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00,
        0x10, 0x00, 0x12, 0x00, 0x64, 0x61, 0x74, 0x61, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The size is passed along with the pointer because the bytes include zeros, at which a string
    // built from the pointer alone would stop.
    EXPECT_EQ(read(path("data/s/x.wav")), std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    // An existing file is never written over.
    write("data/s/y.wav", "mine");
    tavik::wendle::write_placeholder_wav("data\\s\\y");
    EXPECT_EQ(read(path("data/s/y.wav")), "mine");
}

// A failed load is remembered under the normalised path, so the other spelling gets -1 without a
// second request. Asking with create set goes past that memory, writes the placeholder and
// replaces the failure with a real id.
TEST_F(SoundServiceTest, AFailedPathAnswersAtOnceUntilLoadedWithCreate) {
    EXPECT_EQ(load_sound("data/s/gone", false), -1);
    EXPECT_EQ(load_sound("data\\s\\gone", false), -1);
    EXPECT_EQ(sounds_->loads.size(), 1u) << "the second load never reached the manager";
    // Without create, a failed load leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(path("data/s/gone.wav")));

    const int32_t id = load_sound("data/s/gone", true);
    EXPECT_GE(id, 0);
    EXPECT_EQ(load_sound("data/s/gone", false), id) << "once loaded, the path answers its id";
}

TEST_F(SoundServiceTest, PlaceholdersThatCannotBeWrittenAreSkipped) {
    std::filesystem::create_directories(path("data/locked"));
    // The folder exists, so it is the refused opening of the file, not a missing folder, that
    // stops the placeholder here.
    platform::set_failing_open_folders({"data/locked"});
    EXPECT_EQ(load_sound("data/locked/a", true), -1);
    EXPECT_FALSE(std::filesystem::exists(path("data/locked/a.wav")));

    // Paths that leave the working folder reach the manager, never the disk.
    EXPECT_EQ(load_sound("../escape/b", true), -1);
    EXPECT_EQ(load_sound("/tmp/qv_sound_abs/c", true), -1);
    EXPECT_FALSE(std::filesystem::exists(path("../escape")));
    EXPECT_FALSE(std::filesystem::exists("/tmp/qv_sound_abs"));
    // The last part alone is 1000 characters, beyond the 255 bytes that common file systems allow
    // for a name, so no file can be made. The manager must still receive the path uncut.
    const std::string long_path = "data/" + std::string(1000, 'l');
    EXPECT_EQ(load_sound(long_path, true), -1);
    EXPECT_EQ(sounds_->loads.back(), long_path);
}

TEST_F(SoundServiceTest, PlayIdsCountUpAndStoppedSoundsAreReleased) {
    sounds_->known["data/s/p"] = true;
    const int32_t first = tavik::wendle::play_sound("data/s/p", true);
    const int32_t second = tavik::wendle::play_sound("data/s/p");
    // Compared with 1 as a lower bound, not an exact value, because earlier tests in the same
    // process may already have used up ids. 0 is kept for "nothing was played".
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(sounds_->instances.size(), 2u);
    // Copies the shared pointer, so it stays good when a later play grows the vector.
    const auto looping = sounds_->instances[0];
    EXPECT_TRUE(looping->looping);
    // The sound is started without auto-release, which leaves its release to the service: in
    // stop_sound(), or in a later play once it has ended.
    EXPECT_FALSE(looping->auto_release);
    EXPECT_TRUE(tavik::wendle::is_sound_playing(first));

    tavik::wendle::fade_out_sound(first, true, 1.0);
    // A fade-out must not hand the instance over to auto-release either, since the service still
    // holds it and stops it next.
    EXPECT_FALSE(looping->faded_out_auto_release);
    tavik::wendle::stop_sound(first);
    EXPECT_EQ(looping->stopped, 1);
    EXPECT_EQ(looping->released, 1);
    // Stopping forgets the play id, so the old number answers false from now on.
    EXPECT_FALSE(tavik::wendle::is_sound_playing(first));
    tavik::wendle::stop_sound(first); // unknown now: nothing
    EXPECT_EQ(looping->stopped, 1);

    // A finished sound is released by the next play.
    sounds_->instances[1]->playing = false;
    const int32_t third = tavik::wendle::play_loaded_sound(load_sound("data/s/p", false), false);
    // The stops and the extra load in between used up no play id.
    EXPECT_EQ(third, second + 1);
    EXPECT_EQ(sounds_->instances[1]->released, 1);
    // The id of a failed load can be passed straight on: it plays nothing and gives 0.
    EXPECT_EQ(tavik::wendle::play_loaded_sound(-1, false), 0);
}

// 0 is the answer both when no channel is free and when the sound cannot be loaded.
TEST_F(SoundServiceTest, WithoutAFreeChannelNothingPlaysAndTheSoundStaysLoaded) {
    sounds_->known["data/s/q"] = true;
    sounds_->free_channel = false;
    EXPECT_EQ(tavik::wendle::play_sound("data/s/q"), 0);
    // A sound that loaded but got no channel is not unloaded again, so a later play can use it.
    EXPECT_TRUE(sounds_->released.empty());
    EXPECT_EQ(tavik::wendle::play_sound("data/s/none_here"), 0);
    EXPECT_EQ(tavik::wendle::sound_length(load_sound("data/s/q", false)), 1.5);
}

// Moving the pointer onto the button puts it into the state "activated". That word replaces
// %state% in the skin's path, "data/" goes in front, and the result is the one stem requested.
TEST_F(SoundServiceTest, AButtonPlaysItsStateSoundThroughTheService) {
    tavik::test::SkinFiles files(path("skin"));
    files.add_attribute("root/a/button/sound", "path", "sounds/buttons/simple_button_%state%");
    sounds_->known["data/sounds/buttons/simple_button_activated"] = true;
    tavik::wendle::BasicButton button(nullptr, "root/a/button");
    // The button needs a size for the point 3, 3 to lie inside it.
    button.set_dimensions({100, 100});

    tavik::test::PointerInput().move(button, 3, 3);

    EXPECT_EQ(sounds_->loads, std::vector<std::string>{"data/sounds/buttons/simple_button_activated"});
    ASSERT_EQ(sounds_->instances.size(), 1u);
    EXPECT_TRUE(sounds_->instances[0]->playing);
    EXPECT_FALSE(sounds_->instances[0]->looping);
}

} // namespace
