/*
 * Drives a MusicPlayer through playlists written to disk and checks which tracks it fades in and
 * out. SetUp installs an application whose sound manager reports ready and whose music interface
 * logs calls, and the player under test is built after that without being handed either. No real
 * time passes: a track ends when end_track() empties the set of playing ids and calls update().
 * What the player did is then read back from the log, or from the highest id still in that set.
 */
#include <filesystem>
#include <map>
#include <set>

#include "platform/system/random.h"
#include "velk/app/VelkAppBase.h"
#include "velk/sound/DSoundManager.h"
#include "velk/sound/MusicInterface.h"
#include "wendle/sound/MusicPlayer.h"
#include "wendle/wendle_fixture.h"

namespace {

// The last test swaps this for the plain base class, under which play() starts nothing.
struct ReadySounds : Velk::DSoundManager {
    bool Initialized() override { return true; }
};

// Songs play until the test ends them; every call is logged.
struct MusicDouble : Velk::MusicInterface {
    bool LoadMusic(int id, const std::string& file) override {
        // An empty name is refused and stores nothing, so name() has no entry to find for it and
        // answers "-1".
        if (file.empty())
            return false;
        files[id] = file;
        return true;
    }
    void FadeIn(int id, int offset, double speed, bool noLoop) override {
        log.push_back("in " + name(id) + " " + std::to_string(offset) + " " +
                      std::to_string(speed) + (noLoop ? " once" : " loop"));
        // A fade-in with a negative id is logged but never counts as playing.
        if (id >= 0)
            playing.insert(id);
    }
    void FadeOut(int id, bool stop, double speed) override {
        // Only logs: the id stays in `playing`, so after next() the old and the new track can both
        // be in the set.
        log.push_back("out " + name(id) + (stop ? " stop " : " ") + std::to_string(speed));
    }
    void UnloadMusic(int id) override { files.erase(id); }
    bool IsPlaying(int id) override { return playing.count(id) != 0; }
    std::string name(int id) { return files.count(id) ? files[id] : "-1"; }
    // The set is ordered, so this is the largest id. It names the latest track as long as later
    // tracks get higher ids.
    int current() { return playing.empty() ? -1 : *playing.rbegin(); }

    std::map<int, std::string> files;
    std::set<int> playing;
    std::vector<std::string> log;
};

class MusicPlayerTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        app_ = std::make_unique<Velk::VelkAppBase>();
        app_->soundManager = std::make_unique<ReadySounds>();
        auto music = std::make_unique<MusicDouble>();
        // The raw pointer is taken before ownership moves to the application, and is valid until
        // TearDown() resets app_.
        music_ = music.get();
        app_->musicInterface = std::move(music);
    }
    void TearDown() override {
        app_.reset();
        WendleTest::TearDown();
    }
    // Ends the song now playing and lets the player step.
    void end_track(tavik::wendle::MusicPlayer& player) {
        music_->playing.clear();
        player.update();
    }
    std::unique_ptr<Velk::VelkAppBase> app_;
    MusicDouble* music_ = nullptr;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using MusicPlayerTestThreads = MusicPlayerTest;

// Three ended tracks walk a, b, c and wrap round to a. The fade-out of the old track is logged
// before the fade-in of the next, and each fade-in asks for no looping ("once").
TEST_F(MusicPlayerTestThreads, ListOrderFadesTracksInAndOut) {
    tavik::wendle::MusicPlayer player;
    // The names must come out without the "\r", and the last line counts although no line end
    // follows it.
    ASSERT_TRUE(player.load_playlist(write("list.txt", "a.ogg\r\nb.ogg\r\nc.ogg")));
    player.play();
    end_track(player);
    end_track(player);
    end_track(player);
    const std::string speed = std::to_string(0.002);
    EXPECT_EQ(music_->log, (std::vector<std::string>{
                               "in a.ogg 0 " + speed + " once",
                               "out a.ogg stop " + speed,
                               "in b.ogg 0 " + speed + " once",
                               "out b.ogg stop " + speed,
                               "in c.ogg 0 " + speed + " once",
                               "out c.ogg stop " + speed,
                               "in a.ogg 0 " + speed + " once",
                           }));

    player.stop();
    music_->log.clear();
    player.play();
    // Guards back(), which is undefined on an empty vector.
    ASSERT_FALSE(music_->log.empty());
    EXPECT_EQ(music_->log.back(), "in a.ogg 0 " + speed + " once");
}

TEST_F(MusicPlayerTestThreads, RandomOrderKeepsTheGamesSequence) {
    tavik::wendle::MusicPlayer player;
    ASSERT_TRUE(player.load_playlist(write("list.txt", "a\nb\nc\n")));
    // Seeding before set_mode() and play() makes the draws that follow repeatable.
    platform::srand(1);
    player.set_mode(1);
    player.play();
    end_track(player);
    end_track(player);
    std::vector<std::string> started;
    for (const std::string& line : music_->log)
        if (line.rfind("in ", 0) == 0)
            started.push_back(line.substr(3, 1));
    // "b" twice in a row: the random order may repeat the track that just ended.
    EXPECT_EQ(started, (std::vector<std::string>{"b", "b", "c"}));
    // Seed 1 of the well-known Microsoft C runtime generator gives 41, then 18467, so this value
    // fits a single draw having been taken since srand(1).
    EXPECT_EQ(platform::rand(), 18467);

    ASSERT_TRUE(player.load_playlist(write("one.txt", "only")));
    for (int i = 0; i < 3; ++i) {
        player.next();
        EXPECT_EQ(music_->name(music_->current()), "only");
    }
}

TEST_F(MusicPlayerTestThreads, BlankLinesAndLongLines) {
    tavik::wendle::MusicPlayer player;
    const std::string longLine(1500, 'x');
    // Four tracks come out of three lines: the blank one, the 1500 characters cut into 1023 and
    // 477, and "last".
    ASSERT_TRUE(player.load_playlist(write("list.txt", "\n" + longLine + "\nlast")));
    player.play();
    ASSERT_EQ(music_->log.size(), 1u);
    EXPECT_EQ(music_->log[0].substr(0, 6), "in -1 ");
    end_track(player);
    EXPECT_EQ(music_->log.size(), 1u) << "nothing starts until next";
    player.next();
    EXPECT_EQ(music_->name(music_->current()), std::string(1023, 'x'));
    player.next();
    EXPECT_EQ(music_->name(music_->current()), std::string(477, 'x'));
    player.next();
    EXPECT_EQ(music_->name(music_->current()), "last");
    EXPECT_FALSE(player.load_playlist(path("none.txt")));
    EXPECT_EQ(player.play_list_file(), path("list.txt")) << "a failed load keeps the list";

    // A NUL byte ends the track name; the bytes after it up to the line end
    // are dropped.
    ASSERT_TRUE(player.load_playlist(write("bin.txt", std::string("a\0b\xFF\nc", 6))));
    player.next();
    EXPECT_EQ(music_->name(music_->current()), "a");
}

TEST_F(MusicPlayerTestThreads, WithoutASoundDevicePlayStartsNothing) {
    // The manager is replaced before the player exists, so the player never meets the ready one.
    app_->soundManager = std::make_unique<Velk::DSoundManager>();
    tavik::wendle::MusicPlayer player;
    ASSERT_TRUE(player.load_playlist(write("list.txt", "a.ogg\n")));
    player.play();
    EXPECT_TRUE(music_->log.empty());
}

} // namespace
