// Every setting of the program, one accessor each. The application file
// holds the switches under "app", "debug" and "game"; the user file the
// player's options under "options".
#pragma once
#include "wendle/config/ConfigValue.h"

namespace tavik {
class Logger;
}

namespace tavik::wendle::settings {

// Recorded with sessions.
DemoConfigValueReadOnly<float>& dt();                 // "app/@dt": frame step in seconds
DemoConfigValueReadOnly<bool>& dt_fixed();            // "app/@dt_fixed"
DemoConfigValueReadOnly<int32_t>& mouse_hover_time(); // "app/@mouse_hover_time", ms; -1 default

// Read-only switches of the application file.
ConfigValueReadOnly<bool>& allow_sleep();                 // "app/@allow_sleep"
ConfigValueReadOnly<bool>& use_visual_property_holders(); // "app/@use_visual_property_holders"
ConfigValueReadOnly<bool>& save_window_pos();             // "app/@save_window_pos"
ConfigValueReadOnly<bool>& grm_create();                  // "app/@grm_create"
ConfigValueReadOnly<bool>& profile_frames();              // "app/@profile_frames"
ConfigValueReadOnly<bool>& resources_enable_reload();     // "app/@resources_enable_reload"
ConfigValueReadOnly<bool>& use_patches();                 // "game/@use_patches"
ConfigValueReadOnly<bool>& use_auto_patches_updates();    // "game/@use_auto_patches_updates"
ConfigValueReadOnly<bool>& cheats_enabled();              // "debug/@cheats_enabled"
ConfigValueReadOnly<bool>& show_load_progress();          // "debug/@show_load_progress"
// "debug/@debug_quests": the game model's and the quest manager's switches.
ConfigValueReadOnly<bool>& debug_quests_game();
ConfigValueReadOnly<bool>& debug_quests_quest_manager();
ConfigValueReadOnly<bool>& product_placement();           // "debug/@product_placement"
ConfigValueReadOnly<bool>& draw_veg_masks();              // "debug/@draw_veg_masks"
ConfigValueReadOnly<bool>& create_path_in_language_xml(); // "debug/@create_path_in_language_xml"
// "debug/@can_edit_text": the text spots' and the string buttons' switches.
ConfigValueReadOnly<bool>& can_edit_text_spots();
ConfigValueReadOnly<bool>& can_edit_text_buttons();

// Options of the user file.
UserConfigValue<int32_t>& music_volume();  // "options/@music_volume", percent
UserConfigValue<int32_t>& sound_volume();  // "options/@sound_volume", percent
UserConfigValue<bool>& full_screen();      // "options/@full_screen"
UserConfigValue<bool>& acceleration();     // "options/@acceleration"
UserConfigValue<bool>& custom_cursor();    // "options/@custom_cursor"
UserConfigValue<bool>& game_warnings();    // "options/@game_warnings"
UserConfigValue<int32_t>& show_capacity(); // "options/@show_capacity"

// The web statistics client's log channel "tavik.ws" (information).
Logger& web_statistics_log();

} // namespace tavik::wendle::settings
