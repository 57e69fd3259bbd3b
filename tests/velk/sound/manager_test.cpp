// The sound manager: volumes, loading by name and by id, channel slots and
// the silent mode without an output device.
#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "OggWrite.h"
#include "sound_fixture.h"
#include "velk/sound/DMusicInterface.h"
#include "velk/sound/SoundInstance.h"

namespace {

using namespace sound_test;

// Results are in hundredths of a decibel, as DirectSound takes them, so the gain is 10^(dB/2000).
// The curve is not the plain logarithm of the volume: 0.05 maps to -1956, a gain of about 0.105,
// yet 0.04 already drops to -10000, which is silence.
TEST(VolumeToDB, MapsVolumesToAttenuation) {
    const struct {
        double volume;
        int db;
    } cases[] = {{1.0, 0},       {0.5, -605},     {0.25, -1138}, {0.1, -1682},
                 {0.05, -1956},  {0.04, -10000},  {0.0, -10000}, {-1.0, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(Velk::VolumeToDB(c.volume), c.db) << c.volume;
}

class Manager : public ManualManager {};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using ManagerThreads = Manager;

TEST_F(ManagerThreads, MasterVolumeIsTheMixersOutputVolume) {
    // The volume is scaled to 0..65535 and cut to a whole number: 0.5 * 65535 = 32767.5 becomes
    // 32767. Reading it back divides that number again, so the getter returns slightly less than
    // 0.5.
    manager->SetMasterVolume(0.5);
    EXPECT_EQ(platform::dsound::wave_out_volume(), 32767u);
    EXPECT_DOUBLE_EQ(manager->GetMasterVolume(), 32767 / 65535.0);

    const auto s = tone(400);
    const int id = manager->LoadSound(dir.write("m.wav", wav16(2, 44100, s)));
    ASSERT_GE(id, 0);
    auto channel = manager->GetSoundInstance(id);
    ASSERT_TRUE(channel);
    channel->Play(false, false);
    const auto out = run(200);
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(out[i], std::lround(32767 / 65535.0 * s[i])) << i;

    // Above full is full, below nothing is silence; each asked after half.
    const struct {
        // Large values and infinity have to be limited before the conversion to an integer, which
        // is undefined for numbers out of range. NaN compares false with everything, so the limits
        // must be written such that it ends up as 0.
        double volume;
        uint32_t mixer;
    } cases[] = {{1.0, 65535},  {1.0000001, 65535}, {2.0, 65535}, {1e300, 65535},
                 {HUGE_VAL, 65535}, {-0.5, 0},      {NAN, 0},     {0.25, 16383}};
    for (const auto& c : cases) {
        // Setting half first exposes a call that was ignored, as the mixer would then still hold
        // 32767.
        manager->SetMasterVolume(0.5);
        manager->SetMasterVolume(c.volume);
        EXPECT_EQ(platform::dsound::wave_out_volume(), c.mixer) << c.volume;
    }
}

TEST_F(ManagerThreads, NamesAreComparedByteForByteAndTheExtensionIsReplaced) {
    const std::string a = dir.write("a.ogg", oggwrite::encode(tone(2000), 1, 22050));
    // Loading by name takes the highest free id and works downwards, while GetFreeSoundId searches
    // upwards from 0, so the two kinds of loading stay apart until the table fills.
    EXPECT_EQ(manager->LoadSound(a), 511);
    EXPECT_EQ(manager->LoadSound(dir.file("A.ogg")), 510) << "another name, same file on disk";
    EXPECT_EQ(manager->GetFreeSoundId(), 0);
    fs::remove(a);
    EXPECT_EQ(manager->LoadSound(a), 511) << "found by name, nothing read";
    EXPECT_EQ(manager->GetSoundFileName(511), a);
    EXPECT_EQ(manager->GetSoundFileName(512), "");
    EXPECT_EQ(manager->GetNumSounds(), 2);

    // Four different lengths tell which file was loaded: at 2 bytes a sample the .wav files give
    // 200 and 100 bytes, the .ogg files 600 and 140.
    dir.write("sfx/boom.wav", wav16(1, 22050, tone(100)));
    dir.write("sfx/boom.ogg", oggwrite::encode(tone(300), 1, 22050));
    // The folder name has a dot and the requested name has no extension, so cutting at the last
    // dot of the whole path would lose the file name.
    dir.write("data.old/boom.wav", wav16(1, 22050, tone(50)));
    dir.write("data.old/boom.ogg", oggwrite::encode(tone(70), 1, 22050));
    const struct {
        const char* name;
        unsigned bytes;
    } cases[] = {{"sfx/boom.mp3", 200}, {"data.old/boom", 100}};
    for (const auto& c : cases) {
        ASSERT_TRUE(manager->LoadSound(7, dir.file(c.name))) << c.name;
        EXPECT_EQ(manager->GetSoundDataLength(7), c.bytes) << c.name << " plays the .wav";
    }
    fs::remove(dir.file("sfx/boom.wav"));
    fs::remove(dir.file("data.old/boom.wav"));
    const unsigned ogg_bytes[] = {600, 140};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(manager->LoadSound(7, dir.file(cases[i].name))) << cases[i].name;
        EXPECT_EQ(manager->GetSoundDataLength(7), ogg_bytes[i]) << cases[i].name << " .ogg";
    }

    // A failed load leaves the id empty.
    EXPECT_FALSE(manager->LoadSound(7, dir.file("nothing.wav")));
    // Id 7 held the 140-byte sound until the failed load, so a length of 0 shows that the old
    // sound was dropped and not kept.
    EXPECT_EQ(manager->GetSoundDataLength(7), 0u);
    EXPECT_EQ(manager->LoadSound(dir.file("nothing")), -1);
}

TEST_F(ManagerThreads, StaleCachedWavFallsBackToTheOgg) {
    const std::string source = dir.write("src.txt", "source");
    std::string dep;
    put_u16(dep, static_cast<uint32_t>(source.size()));
    dep += source + std::string(8, '\0');
    const std::string cached = dir.write(
        "song.wav", riff(chunk("dep ", dep) + chunk("fmt ", fmt_payload(1, 22050, 16)) +
                         chunk("data", pcm_bytes(tone(10)))));
    dir.write("song.ogg", oggwrite::encode(tone(1000), 1, 22050));
    fs::last_write_time(source, fs::last_write_time(cached) + std::chrono::hours(1));
    const int id = manager->LoadSound(dir.file("song"));
    ASSERT_GE(id, 0);
    // 1000 mono samples from the .ogg are 2000 bytes; the cached copy would have given 20.
    EXPECT_EQ(manager->GetSoundDataLength(id), 2000u);
}

TEST_F(ManagerThreads, ShortSoundsAreStaticLongOnesStreamed) {
    // 199999 bytes declared: cut to 199998, whole mono blocks.
    std::string data = "data";
    put_u32(data, 199999);
    data += std::string(199999, '\x01');
    const int small = manager->LoadSound(
        dir.write("small.wav", riff(chunk("fmt ", fmt_payload(1, 44100, 16)) + data)));
    // At 200000 bytes this sound is two bytes longer than the one before, which puts it on the
    // streamed side: its memory size no longer follows its data length.
    const int big = manager->LoadSound(dir.write("big.wav", wav16(1, 44100, tone(100000))));
    ASSERT_GE(small, 0);
    ASSERT_GE(big, 0);
    EXPECT_EQ(manager->GetSoundDataLength(small), 199998u);
    EXPECT_EQ(manager->GetSoundMemorySize(small), 199998u);
    EXPECT_EQ(manager->GetSoundDataLength(big), 200000u);
    EXPECT_EQ(manager->GetSoundMemorySize(big), 44u);
    EXPECT_NEAR(manager->GetSoundLength(big), 200000 / 88200.0, 1e-6);
    EXPECT_NEAR(manager->GetSoundLength(small), 199998 / 88200.0, 1e-6);
    EXPECT_EQ(manager->GetSoundLength(512), 0.0);
    EXPECT_EQ(manager->GetSoundMemorySize(512), 0u);
}

TEST_F(ManagerThreads, ThirtyTwoChannelsAtATime) {
    const int id = manager->LoadSound(dir.write("c.wav", wav16(2, 44100, tone(200))));
    ASSERT_GE(id, 0);
    std::vector<std::shared_ptr<Velk::SoundInstance>> held;
    for (int i = 0; i < Velk::kMaxChannels; ++i) {
        held.push_back(manager->GetSoundInstance(id));
        ASSERT_TRUE(held.back()) << i;
    }
    EXPECT_FALSE(manager->GetSoundInstance(id));
    EXPECT_FALSE(manager->GetSoundInstance(512));
    EXPECT_FALSE(manager->GetSoundInstance(-1));

    // The first channel plays once and releases itself, the second loops. The sound is 100 frames
    // long (200 samples, two channels), so after the run below the first has ended and the second
    // is back at its start.
    held[5]->Play(false, true);
    held[6]->Play(true, false);
    int total = 0, free = 0, playing = 0;
    manager->GetChannelStats(total, free, playing);
    EXPECT_EQ(total, 32);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(playing, 2);
    run(100);
    EXPECT_FALSE(held[5]->IsPlaying());
    auto next = manager->GetSoundInstance(id);
    ASSERT_TRUE(next) << "the finished auto-release channel gave up its slot";
    EXPECT_TRUE(held[5]->IsReleased());
    manager->GetChannelStats(total, free, playing);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(playing, 1);

    // A reloaded id leaves a playing channel sounding.
    ASSERT_TRUE(manager->LoadSound(id, dir.write("other.wav", wav16(1, 22050, tone(50)))));
    EXPECT_TRUE(held[6]->IsPlaying());
    const auto out = run(200);
    // The looping channel begins again at its first sample and nothing else is playing, so the
    // output is the old sound unmixed, although its id now holds the mono replacement.
    EXPECT_EQ(out[0], tone(200)[0]);
}

TEST_F(ManagerThreads, RefusesIdsAndTypesOutOfRange) {
    const std::string tiny = dir.write("t.wav", wav16(1, 22050, tone(4)));
    EXPECT_FALSE(manager->LoadSound(-1, tiny));
    EXPECT_FALSE(manager->LoadSound(512, tiny));
    EXPECT_FALSE(manager->SetBaseVolume(512, 0.5));
    EXPECT_FALSE(manager->SetBasePan(-1, 0));
    manager->ReleaseSound(512);
    // Type 3 is past the last one accepted: the write is dropped and reading it gives 0. Type -1
    // must not spill into type 0, which keeps its 1.
    manager->SetVolume(3, 0.5);
    EXPECT_EQ(manager->GetVolume(3), 0.0);
    manager->SetVolume(-1, 0.5);
    EXPECT_EQ(manager->GetVolume(0), 1.0);
    manager->SetVolume(2, 0.25);
    EXPECT_EQ(manager->GetVolume(2), 0.25);

    for (int id = 0; id < Velk::kMaxSounds; ++id)
        ASSERT_TRUE(manager->LoadSound(id, tiny));
    EXPECT_EQ(manager->GetNumSounds(), 512);
    EXPECT_EQ(manager->GetFreeSoundId(), -1);
    EXPECT_EQ(manager->LoadSound(dir.write("new.wav", wav16(1, 22050, tone(4)))), -1);
    // Starts at a valid id, so the -1 afterwards proves that the failed call wrote it.
    int id = 0;
    EXPECT_FALSE(manager->LoadSoundInFreeId(tiny, id));
    EXPECT_EQ(id, -1);
    manager->ReleaseSound(300);
    EXPECT_TRUE(manager->LoadSoundInFreeId(tiny, id));
    EXPECT_EQ(id, 300);
    manager->ReleaseSounds();
    EXPECT_EQ(manager->GetNumSounds(), 0);
}

TEST_F(ManagerThreads, BaseVolumeAndPanApplyToNewChannels) {
    const auto s = tone(200);
    const int id = manager->LoadSound(dir.write("p.wav", wav16(2, 44100, s)));
    ASSERT_TRUE(manager->SetBaseVolume(id, 0.5));
    ASSERT_TRUE(manager->SetBasePan(id, -2000));
    manager->SetVolume(0, 0.5);
    auto channel = manager->GetSoundInstance(id);
    channel->Play(false, false);
    const auto out = run(100);
    // The two volumes are multiplied before the conversion: 0.5 * 0.5 = 0.25 gives -1138, whereas
    // adding two converted halves would give -1210. The pan of -2000 takes 20 dB off the right
    // channel, a factor of 0.1, and leaves the left alone.
    const double gain = std::pow(10.0, Velk::VolumeToDB(0.25) / 2000.0);
    for (size_t f = 0; f < 100; ++f) {
        ASSERT_EQ(out[2 * f], std::lround(s[2 * f] * gain)) << f;
        ASSERT_EQ(out[2 * f + 1], std::lround(s[2 * f + 1] * (gain * 0.1))) << f;
    }
}

TEST_F(Manager, LoaderThreadsNeverShareAnId) {
    const std::string tiny = dir.write("t.wav", wav16(1, 22050, tone(4)));
    std::vector<int> ids[2];
    auto load = [&](int t) {
        // Two threads with 256 loads each fill the 512 ids exactly. Each thread appends to its own
        // vector, which needs no lock, and the set below drops duplicates, so an id handed out
        // twice would leave fewer than 512.
        for (int i = 0; i < 256; ++i) {
            int id = -1;
            if (manager->LoadSoundInFreeId(tiny, id))
                ids[t].push_back(id);
        }
    };
    std::thread a(load, 0), b(load, 1);
    a.join();
    b.join();
    std::set<int> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(all.size(), 512u);
    EXPECT_EQ(manager->GetNumSounds(), 512);
}

TEST_F(Manager, ThreadsAskingForChannelsNeverShareASlot) {
    const int id = manager->LoadSound(dir.write("s.wav", wav16(2, 44100, tone(2000))));
    ASSERT_GE(id, 0);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::shared_ptr<Velk::SoundInstance>> got[2];
        std::atomic<int> ready{0};
        auto take = [&](int t) {
            // Each thread spins until the other has arrived, so that their requests overlap;
            // otherwise the first could be finished before the second starts.
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            for (int i = 0; i < Velk::kMaxChannels; ++i)
                if (auto channel = manager->GetSoundInstance(id))
                    got[t].push_back(std::move(channel));
        };
        std::thread a(take, 0), b(take, 1);
        a.join();
        b.join();
        // Every slot went to one caller: 32 in all, and none is left.
        ASSERT_EQ(got[0].size() + got[1].size(), size_t(Velk::kMaxChannels)) << "round " << round;
        EXPECT_FALSE(manager->GetSoundInstance(id));
        int total = 0, free = 0, playing = 0;
        manager->GetChannelStats(total, free, playing);
        EXPECT_EQ(free, 0);
        // Gives the slots back, since the next round again counts on 32 free ones.
        manager->ReleaseChannels();
    }
}

TEST(SilentManagerThreads, RunsWithoutADeviceOrAWindow) {
    TempDir dir;
    TestWindow window;
    const std::string song = dir.write("s.wav", wav16(1, 22050, tone(100)));
    for (int mode = 0; mode < 2; ++mode) {
        // The first pass has a window but no device, the second passes no window; either condition
        // alone must leave the manager silent.
        platform::dsound::testing::no_device(mode == 0);
        Velk::DSoundManager manager(mode == 0 ? window.handle() : nullptr, false);
        EXPECT_FALSE(manager.Initialized()) << mode;
        // A silent load reports success without storing anything, so 511 stays free and is
        // returned again, even for a file that does not exist.
        EXPECT_EQ(manager.LoadSound(song), 511) << mode;
        EXPECT_EQ(manager.LoadSound(dir.file("other")), 511) << mode;
        EXPECT_FALSE(manager.GetSoundInstance(511)) << mode;
        manager.SetVolume(1, 0.5);
        EXPECT_EQ(manager.GetVolume(1), 0.5);
        Velk::DMusicInterface music(&manager);
        EXPECT_FALSE(music.LoadMusic(1, song)) << mode;
        music.PlayMusic(1, 0, false);
        EXPECT_FALSE(music.IsPlaying(1));
    }
    platform::dsound::testing::no_device(false);
}

TEST(SilentManagerThreads, UnknownAudioDriverMeansNoSound) {
    TestWindow window;
    // Declared before the manager, so the driver name is in place when the constructor runs and is
    // put back after the manager is gone.
    ScopedAudioDriver driver("no-such-driver");
    Velk::DSoundManager manager(window.handle(), true);
    EXPECT_FALSE(manager.Initialized());
    EXPECT_EQ(manager.LoadSound("x.wav"), 511);
}

} // namespace
