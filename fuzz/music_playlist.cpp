// Music playlists: one track file per line, read through the pak layer in
// text mode.
#include <wendle/sound/MusicPlayer.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("music.txt", data, size);
    tavik::wendle::MusicPlayer player;
    player.load_playlist(path);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("three.txt", "music/a.ogg\r\nmusic/b.ogg\n\nmusic/c.ogg");
}
