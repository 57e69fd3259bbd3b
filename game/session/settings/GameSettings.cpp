#include "game/session/settings/GameSettings.h"

#include <algorithm>


#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/Settings.h"

namespace tavik::quorvanel {
namespace {
wendle::ConfigFile& file() { return wendle::user_config_file(); }

// A percentage: the shipped default for a text that does not read, and
// within 0 to 100 whatever the file says, since the volume goes on to the
// sound device and the registry.
int32_t volume_option(const wendle::UserConfigValue<int32_t>& setting) {
    return std::clamp(file().get_int(setting.key(), setting.default_value()), 0, 100);
}
} // namespace

bool full_screen_option() { return file().get_bool("options/@full_screen", false); }
bool game_warnings_enabled() { return file().get_bool("options/@game_warnings", false); }
bool acceleration_option() { return file().get_bool("options/@acceleration", false); }
bool custom_cursor_option() { return file().get_bool("options/@custom_cursor", false); }
int32_t music_volume_option() { return volume_option(wendle::settings::music_volume()); }
int32_t sound_volume_option() { return volume_option(wendle::settings::sound_volume()); }

void set_full_screen_option(bool on) { file().set_bool("options/@full_screen", on); }
void set_game_warnings_option(bool on) { file().set_bool("options/@game_warnings", on); }
void set_acceleration_option(bool on) { file().set_bool("options/@acceleration", on); }
void set_custom_cursor_option(bool on) { file().set_bool("options/@custom_cursor", on); }
void set_music_volume_option(int32_t percent) { file().set_int("options/@music_volume", percent); }
void set_sound_volume_option(int32_t percent) { file().set_int("options/@sound_volume", percent); }

} // namespace tavik::quorvanel
