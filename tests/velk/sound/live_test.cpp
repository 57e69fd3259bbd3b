// The sound system on SDL's audio device with the real sound thread: under
// the dummy driver the device pulls frames in real time.
#include <atomic>
#include <chrono>
#include <thread>

#include "sound_fixture.h"
#include "support/wait.h"
#include "velk/sound/DMusicInterface.h"
#include "velk/sound/SoundInstance.h"

namespace {

using namespace sound_test;

TEST(SoundThread, LiveLoopingMusicStreamPlaysWithoutAGap) {
    ScopedAudioDriver driver("dummy");
    TempDir dir;
    TestWindow window;
    const auto samples = tone(3 * 44100 * 2, 17);
    const std::string song = dir.write("music.wav", wav16(2, 44100, samples));
    platform::dsound::testing::capture(true);
    std::vector<int16_t> captured;
    {
        Velk::DSoundManager manager(window.handle(), false);
        ASSERT_TRUE(manager.Initialized());
        Velk::DMusicInterface music(&manager);
        ASSERT_TRUE(music.LoadMusic(1, song));
        music.PlayMusic(1, 0, false);
        // Five seconds of the music, however long the device takes to pull
        // them.
        size_t silent = 0;
        EXPECT_TRUE(qv_test::wait_until([&captured, &silent] {
            const std::vector<int16_t> more = platform::dsound::testing::take_captured();
            captured.insert(captured.end(), more.begin(), more.end());
            while (silent < captured.size() && captured[silent] == 0)
                ++silent;
            return captured.size() - silent >= 5u * 44100u * 2u;
        }));
        EXPECT_TRUE(music.IsPlaying(1));
        music.StopAllMusic();
        const std::vector<int16_t> rest = platform::dsound::testing::take_captured();
        captured.insert(captured.end(), rest.begin(), rest.end());
    }
    platform::dsound::testing::capture(false);
    platform::dsound::testing::take_captured();

    size_t first = 0;
    while (first < captured.size() && captured[first] == 0)
        ++first;
    ASSERT_EQ(first % 2, 0u);
    ASSERT_LT(first, captured.size());
    const size_t frames = (captured.size() - first) / 2;
    ASSERT_GT(frames, 44100u * 4) << "about 5 s were played";
    const size_t sound_frames = samples.size() / 2;
    // The last period may have been cut by the stop.
    for (size_t f = 0; f + 1024 < frames; ++f) {
        const size_t k = f % sound_frames;
        ASSERT_EQ(captured[first + 2 * f], samples[2 * k]) << "frame " << f;
        ASSERT_EQ(captured[first + 2 * f + 1], samples[2 * k + 1]) << "frame " << f;
    }
}

} // namespace

namespace {

using namespace sound_test;

// A manager on the mixer's manual clock with its sound thread running, a
// short effect and a streamed sound loaded.
struct ThreadedManager {
    struct ManualClock {
        ManualClock() { platform::dsound::testing::use_manual_clock(true); }
        ~ManualClock() { platform::dsound::testing::use_manual_clock(false); }
    };
    TempDir dir;
    TestWindow window;
    ManualClock clock; // on before the manager starts, off after it ends
    Velk::DSoundManager manager{window.handle(), false};
    const int effect = manager.LoadSound(dir.write("e.wav", wav16(2, 44100, tone(4000))));
    const int stream = manager.LoadSound(dir.write("s.wav", wav16(2, 44100, tone(120000))));
};

// The sound thread fades and refills channels on its own while the main
// thread plays, fades, stops and counts them (ThreadSanitizer checks the
// sharing); the mixer advances on the manual clock from a third thread.
TEST(SoundThread, ChannelsUpdateWhileTheMainThreadDrivesThem) {
    {
        ThreadedManager threaded;
        Velk::DSoundManager& manager = threaded.manager;
        const int effect = threaded.effect, stream = threaded.stream;
        ASSERT_GE(effect, 0);
        ASSERT_GE(stream, 0);
        std::atomic<bool> done{false};
        std::thread clock([&] {
            while (!done.load()) {
                platform::dsound::testing::mix(441);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Velk::DMusicInterface music(&manager);
        ASSERT_TRUE(music.LoadMusic(1, threaded.dir.file("s.wav")));
        music.FadeIn(1, 0, 0.01, false);
        for (int round = 0; round < 60; ++round) {
            auto channel = manager.GetSoundInstance(effect);
            if (channel) {
                channel->Play(round % 2 == 0, true);
                channel->FadeOut(round % 3 == 0, 0.05, true);
            }
            manager.SetVolume(0, (round % 10) / 10.0);
            music.SetSongVolume(1, 0.5 + (round % 5) / 10.0);
            if (round % 20 == 10)
                manager.StopAllSounds();
            int total = 0, free = 0, playing = 0;
            manager.GetChannelStats(total, free, playing);
            EXPECT_LE(playing, total - free);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(music.IsPlaying(1)) << "StopAllSounds stops music too";
        music.PlayMusic(1, 0, false);
        EXPECT_TRUE(music.IsPlaying(1));
        music.UnloadAllMusic();
        done = true;
        clock.join();
    }
}

} // namespace

namespace {

using namespace sound_test;

// Waits (with a generous limit) until the thread's pass count stops rising.
uint64_t settled_passes(const Velk::DSoundManager& manager) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint64_t last = manager.ThreadPasses();
    while (std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t now = manager.ThreadPasses();
        if (now == last && now > 0)
            return now;
        last = now;
    }
    ADD_FAILURE() << "the sound thread never went to sleep";
    return last;
}

// How often the thread woke over 300 ms in which nothing asked for it.
uint64_t idle_wakes(const Velk::DSoundManager& manager) {
    const uint64_t before = settled_passes(manager);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return manager.ThreadPasses() - before;
}

// The sound thread sleeps while no channel fades or streams (a 2 ms pace
// would wake it about 150 times in 300 ms); a fade wakes it to that pace,
// and a playing stream to a slower one that still keeps its ring filled,
// until they end.
TEST(SoundThread, SleepsWhileNothingFadesOrStreams) {
    {
        ThreadedManager threaded;
        Velk::DSoundManager& manager = threaded.manager;
        const int effect = threaded.effect, stream = threaded.stream;
        ASSERT_GE(effect, 0);
        ASSERT_GE(stream, 0);
        EXPECT_LE(idle_wakes(manager), 1u) << "nothing loaded plays";

        auto shot = manager.GetSoundInstance(effect);
        ASSERT_TRUE(shot);
        shot->Play(true, false);
        EXPECT_LE(idle_wakes(manager), 1u) << "a plain effect needs no updates";

        shot->FadeOut(false, 0.05, false);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shot->GetVolume() > 0.0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(shot->GetVolume(), 0.0) << "the thread ran the fade";
        EXPECT_LE(idle_wakes(manager), 1u) << "the fade has ended";

        auto music = manager.GetSoundInstance(stream);
        ASSERT_TRUE(music);
        const uint64_t before = manager.ThreadPasses();
        music->Play(true, false);
        while (manager.ThreadPasses() < before + 20 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(manager.ThreadPasses(), before + 20) << "a playing stream keeps a pace";
        EXPECT_TRUE(music->IsPlaying());
        const uint64_t streaming = manager.ThreadPasses();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LE(manager.ThreadPasses() - streaming, 30u) << "a stream alone needs no 2 ms pace";
        EXPECT_TRUE(music->IsPlaying());

        music->Stop();
        shot->Stop();
        EXPECT_LE(idle_wakes(manager), 1u) << "the stream has stopped";
    }
}

} // namespace
