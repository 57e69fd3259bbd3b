// Plays a play list (a text file, one track path per line) in list order
// (mode 0) or at random (mode 1), fading each track in and the previous one
// out through the sound service's music functions. Nothing starts while the
// sound manager is not initialised.
//
// Random order draws from the player's own generator (the game's kind),
// seeded with one draw of the game's rand() in set_mode(1), so the game's
// random sequence does not move when a track ends during play and recorded
// sessions replay the same. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tavik::wendle {

class MusicPlayer {
public:
    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // False when the file cannot be opened (the old list stays).
    bool load_playlist(const std::string& file);
    void play();
    void stop();
    void update();
    void next();
    void pause();
    void resume();

    bool is_playing() const;
    bool is_paused() const;
    int32_t mode() const;
    void set_mode(int32_t mode);
    const std::string& play_list_file() const;
    void set_fade_in_speed(double speed);
    void set_fade_out_speed(double speed);

private:
    struct Impl;
    void play_next();
    void fade_out_current();
    void release_finished();
    void stop_current();
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
