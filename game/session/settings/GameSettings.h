// The game's user options as the rest of the game reads and writes them; the
// application applies them (game/shell/App.h).
#pragma once
#include <cstdint>

namespace tavik::quorvanel {

// Read from the user configuration: false when the key is missing. The
// volumes are percentages from 0 to 100, the shipped default when the key is
// missing or its text does not read.
bool full_screen_option();
bool game_warnings_enabled();
bool acceleration_option();
bool custom_cursor_option();
int32_t music_volume_option();
int32_t sound_volume_option();

void set_full_screen_option(bool on);
void set_game_warnings_option(bool on);
void set_acceleration_option(bool on);
void set_custom_cursor_option(bool on);
void set_music_volume_option(int32_t percent);
void set_sound_volume_option(int32_t percent);

} // namespace tavik::quorvanel
