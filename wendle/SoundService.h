// The layer's sound service: sound effects and music by path.
//
// play_sound and stop_sound are not attached to the sound manager yet:
// play_sound writes an information entry naming the path and the create flag
// and returns 0 (nothing plays); stop_sound writes one naming the id.
//
// load_sound and unload_sound keep one sound id per path with a use count,
// under one lock, loading through the application's sound manager. The music
// functions forward to the application's music interface and do nothing
// (load_music answers -1) without one.
#pragma once
#include <cstdint>
#include <string>

namespace tavik::wendle {

// Plays the sound of the path (no extension) once, or looping. With create
// set, a missing sound file is first written as a silent placeholder.
// Returns the play id, or 0 when the sound cannot be loaded.
int play_sound(const std::string& path, bool looping = false, bool create = false);
// Stops a playing sound by its play id and forgets it; an unknown id does
// nothing.
void stop_sound(int id);

// The sound id of the path, its use count raised by 1; -1 when it cannot be
// loaded. A path that failed before answers -1 at once unless create is set;
// with create a placeholder file is written and the load tried once more.
int32_t load_sound(const std::string& path, bool create);
// Lowers the id's use count; the last use releases it in the sound manager.
void unload_sound(int32_t id);
// Bytes the id's sound holds; 0 for -1.
int32_t sound_data_size(int32_t id);
// Writes path + ".wav" as a silent 50-byte WAV (PCM, mono, 22050 Hz, 16-bit,
// 4 data bytes) with its folders, unless it exists in a pak or on disk.
void write_placeholder_wav(const std::string& path);

// Music by id; the id comes from a counter that only successful loads raise.
int32_t load_music(const std::string& path);
bool is_music_playing(int32_t id);
void stop_music(int32_t id);
void unload_music(int32_t id);
void pause_all_music();
void resume_all_music();
void fade_in_music(int32_t id, int32_t offset, double speed, bool no_loop);
void fade_out_music(int32_t id, bool stop_when_silent, double speed);

} // namespace tavik::wendle
