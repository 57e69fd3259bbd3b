// The music interface over the sound manager's channels.
#include "sound_fixture.h"
#include "t/Exception.h"
#include "velk/sound/DMusicInterface.h"

namespace {

using namespace sound_test;

// Each test gets its own manager, its own interface on that manager and one stereo file in the
// temporary folder.
class Music : public ManualManager {
protected:
    void SetUp() override {
        ManualManager::SetUp();
        music = std::make_unique<Velk::DMusicInterface>(manager.get());
        song = dir.write("song.wav", wav16(2, 44100, samples));
    }
    void TearDown() override {
        // The interface was built on a raw pointer to the manager, so it is destroyed while the
        // manager still exists.
        music.reset();
        ManualManager::TearDown();
    }
    // 2 * 8820 samples are 8820 stereo frames, 0.2 seconds at 44100 Hz.
    const std::vector<int16_t> samples = tone(2 * 8820, 13);
    std::string song;
    std::unique_ptr<Velk::DMusicInterface> music;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using MusicThreads = Music;

TEST_F(MusicThreads, OneFileUnderTwoSongIdsPlaysOnTwoChannels) {
    ASSERT_TRUE(music->LoadMusic(1, song));
    ASSERT_TRUE(music->LoadMusic(2, song));
    // Both ids name the same file, so the manager holds one sound for the two songs.
    EXPECT_EQ(manager->GetNumSounds(), 1);
    music->PlayMusic(1, 5000, false);
    EXPECT_TRUE(music->IsPlaying(1));
    EXPECT_FALSE(music->IsPlaying(2));
    // 441 frames give 882 samples. They have to equal the file from its first frame, although
    // PlayMusic was given an offset of 5000.
    const auto out = run(441);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], samples[i]) << "the offset is not used: frame " << i / 2;
    music->PauseAllMusic();
    EXPECT_FALSE(music->IsPlaying(1));
    music->ResumeMusic(1);
    EXPECT_TRUE(music->IsPlaying(1));
    music->StopAllMusic();
    EXPECT_FALSE(music->IsPlaying(1));
    // Id 7 was not loaded in this test; queries on such an id answer false and 0.0.
    EXPECT_FALSE(music->IsPlaying(7));
    EXPECT_EQ(music->GetMusicVolume(7), 0.0);
}

TEST_F(MusicThreads, FadeInRisesToTheSongVolume) {
    ASSERT_TRUE(music->LoadMusic(1, song));
    music->SetSongVolume(1, 0.6);
    music->FadeIn(1, 0, 0.005, false);
    EXPECT_TRUE(music->IsPlaying(1));
    EXPECT_EQ(music->GetMusicVolume(1), 0.0);
    // Counted as a step per update, 0.005 takes 120 updates to reach 0.6, so 200 leave room. The
    // exact comparison below also requires the rise to stop at the song's volume.
    for (int i = 0; i < 200; ++i)
        manager->UpdateChannels();
    EXPECT_EQ(music->GetMusicVolume(1), 0.6);
    music->SetVolume(0.3);
    EXPECT_EQ(manager->GetVolume(1), 0.3);

    music->FadeOutAll(true, 0.1);
    for (int i = 0; i < 10; ++i)
        manager->UpdateChannels();
    EXPECT_FALSE(music->IsPlaying(1));
}

TEST_F(MusicThreads, UnloadedSongsDoNothingUntilLoadedAgain) {
    ASSERT_TRUE(music->LoadMusic(1, song));
    // Playing an unloaded id is silently ignored, and its channel goes back to the free ones.
    music->UnloadMusic(1);
    music->PlayMusic(1, 0, false);
    EXPECT_FALSE(music->IsPlaying(1));
    int total = 0, free = 0, playing = 0;
    manager->GetChannelStats(total, free, playing);
    EXPECT_EQ(free, 32) << "the channel was released";
    EXPECT_FALSE(music->LoadMusic(3, dir.file("missing")));
    ASSERT_TRUE(music->LoadMusic(1, song));
    music->PlayMusic(1, 0, true);
    EXPECT_TRUE(music->IsPlaying(1));
    music->UnloadAllMusic();
    EXPECT_FALSE(music->IsPlaying(1));
}

TEST_F(MusicThreads, SongMaxVolumeIsNotImplemented) {
    // The try block lets the test check the exception's text as well as its type.
    try {
        music->SetSongMaxVolume(1, 0.5);
        FAIL() << "no exception";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
}

// The base class can be created by itself: loading reports failure and the other calls have no
// effect.
TEST(MusicBase, DoesNothing) {
    Velk::MusicInterface none;
    EXPECT_FALSE(none.LoadMusic(1, "song"));
    none.PlayMusic(1, 0, false);
    EXPECT_FALSE(none.IsPlaying(1));
    EXPECT_EQ(none.GetMusicVolume(1), 0.0);
}

} // namespace
