// The layer's sound service: sound effects and music by path, without the
// caller holding sound objects.
//
// Sounds are loaded by path through the application's sound manager and
// counted: every load_sound is answered by one unload_sound, and the last
// releases the sound. A path is keyed with "\" turned into "/", so both
// spellings share one id. A path that failed to load is remembered and
// answers -1 at once, without touching the disk, unless it is loaded with
// create, which first writes a silent placeholder WAV for it.
//
// Playing sounds are addressed by play ids (never 0); 0 means nothing plays.
// Loading runs under one lock, since loader threads load and release sound
// resources; the play table, the play-id counter and the music functions
// belong to the main thread. Without an application, or without its sound
// manager or music interface, every call answers none and does nothing.
#pragma once
#include <cstdint>
#include <string>

namespace tavik::wendle {

// The sound id of the path, its use count raised by 1; -1 when it cannot be
// loaded.
int32_t load_sound(const std::string& path, bool create);
// Lowers the id's use count; the last use (or an id never counted) releases
// it in the sound manager. -1 does nothing.
void unload_sound(int32_t id);

// Starts a loaded sound; the play id, or 0 when nothing plays (id -1, or no
// free channel). Finished sounds are forgotten first.
int32_t play_loaded_sound(int32_t id, bool looping);
// load_sound, then play_loaded_sound; 0 when the load fails. The sound stays
// loaded either way.
int32_t play_sound(const std::string& path, bool looping = false, bool create = false);
// Stops and forgets a playing sound; unknown ids do nothing.
void stop_sound(int32_t play_id);
bool is_sound_playing(int32_t play_id);
void set_sound_position(int32_t play_id, float fraction);
// Fades without releasing the sound when it ends.
void fade_out_sound(int32_t play_id, bool stop_when_silent, double speed);
void fade_in_sound(int32_t play_id, double speed);

// Seconds of a loaded sound; 0 without a sound manager.
double sound_length(int32_t id);
// Bytes the id's sound holds; 0 for -1.
int32_t sound_data_size(int32_t id);
// Writes the path's stem + ".wav" as a silent 50-byte WAV (PCM, mono,
// 22050 Hz, 16-bit, two silent samples) with its folders, unless the file
// exists in a pak or on disk. A file that cannot be made, an absolute path
// and a path with a ".." part are skipped.
void write_placeholder_wav(const std::string& path);

// The application's volumes, in percent.
void set_music_volume(int32_t percent);
void set_sound_volume(int32_t percent);

// Music by id; ids come from a counter that only successful loads advance.
int32_t load_music(const std::string& path);
void unload_music(int32_t id);
void play_music(int32_t id, int32_t offset, bool no_loop);
void stop_music(int32_t id);
bool is_music_playing(int32_t id);
void fade_in_music(int32_t id, int32_t offset, double speed, bool no_loop);
void fade_out_music(int32_t id, bool stop_when_silent, double speed);
void pause_all_music();
void resume_all_music();

} // namespace tavik::wendle
