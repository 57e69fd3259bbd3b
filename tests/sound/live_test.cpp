// The sound system on SDL's audio device with the real sound thread: under
// the dummy driver the device pulls frames in real time.
#include <chrono>
#include <thread>

#include "sound_fixture.h"
#include "velk/DMusicInterface.h"

namespace {

using namespace sound_test;

TEST(LiveSound, LoopingMusicStreamPlaysWithoutAGap) {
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
        std::this_thread::sleep_for(std::chrono::seconds(5));
        EXPECT_TRUE(music.IsPlaying(1));
        music.StopAllMusic();
        captured = platform::dsound::testing::take_captured();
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
