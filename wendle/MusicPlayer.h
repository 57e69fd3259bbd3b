// The layer's music player: play lists of music files played one after the
// other. So far it loads no play list and plays nothing; reading play lists
// and streaming come with the resource managers and the sound system.
#pragma once
#include <string>

namespace tavik::wendle {

class MusicPlayer {
public:
    // Reads a play list; false when it cannot be read.
    bool load_playlist(const std::string&) { return false; }
    void play() {}
    // Starts the next track when the current one has ended.
    void update() {}
};

} // namespace tavik::wendle
