/*
 * Owns the setting objects and hands them out through accessors. Constructing an object registers
 * it with its file; its value becomes meaningful once the file is loaded and init_value has run,
 * so the accessors are meant for use after that point. An accessor called from another file's
 * static initialisation could reach an object that is not constructed yet. A new setting needs its
 * object placed where its key should appear in the file, and an accessor, whose own position does
 * not matter.
 */
#include "wendle/config/Settings.h"

#include "t/Log.h"

namespace tavik::wendle::settings {
namespace {

// Declared in the order in which the settings register with their files,
// which is where missing keys are added inside their elements. The defaults
// are the values of the application file the game ships
// (content/program/config/config.cfg.xml), so that a file written again
// from them (missing, empty or damaged) holds what was shipped; the pack's
// tests hold the two equal.
ConfigValueReadOnly<bool> debug_quests_game_value("debug/@debug_quests", false);
ConfigValueReadOnly<bool> product_placement_value("debug/@product_placement", false);
// Shares its key with debug_quests_game_value, yet is a separate object with its own cached value.
// Whichever is initialised first adds a missing key, and the other then finds it present, so the
// two defaults have to stay equal or the later one would have no effect.
ConfigValueReadOnly<bool> debug_quests_quest_manager_value("debug/@debug_quests", false);
ConfigValueReadOnly<bool> draw_veg_masks_value("debug/@draw_veg_masks", false);
ConfigValueReadOnly<bool> use_auto_patches_updates_value("game/@use_auto_patches_updates", false);
ConfigValueReadOnly<bool> cheats_enabled_value("debug/@cheats_enabled", false);
// The cached value is false until init_value runs, even though the default here is true. Code that
// reads the switch too early therefore sees the opposite of the default.
ConfigValueReadOnly<bool> show_load_progress_value("debug/@show_load_progress", true);
ConfigValueReadOnly<bool> use_patches_value("game/@use_patches", false);
ConfigValueReadOnly<bool> grm_create_value("app/@grm_create", false);
ConfigValueReadOnly<bool> profile_frames_value("app/@profile_frames", false);
ConfigValueReadOnly<bool> resources_enable_reload_value("app/@resources_enable_reload", false);
ConfigValueReadOnly<bool> create_path_in_language_xml_value("debug/@create_path_in_language_xml",
                                                            false);
ConfigValueReadOnly<bool> can_edit_text_spots_value("debug/@can_edit_text", false);
// The second object on this key; as with the quest switches, both defaults must agree.
ConfigValueReadOnly<bool> can_edit_text_buttons_value("debug/@can_edit_text", false);
// The step is in seconds, so 0.032 means 32 ms, or about 31 steps a second. The value is fixed at
// its first read, which has to come after recording or playback has been set up for the recorded
// text to be stored or used.
DemoConfigValueReadOnly<float> dt_value("app/@dt", 0.032f);
DemoConfigValueReadOnly<bool> dt_fixed_value("app/@dt_fixed", false);
// Another switch that defaults to true but reads false before init_value has run.
ConfigValueReadOnly<bool> allow_sleep_value("app/@allow_sleep", true);
ConfigValueReadOnly<bool> use_visual_property_holders_value("app/@use_visual_property_holders",
                                                            false);
DemoConfigValueReadOnly<int32_t> mouse_hover_time_value("app/@mouse_hover_time", -1);
ConfigValueReadOnly<bool> save_window_pos_value("app/@save_window_pos", false);

// These objects register with the user file, so their order matters among themselves but not
// against the application settings above. Nothing is cached: a change made through set is what the
// next get reads from the file.
UserConfigValue<int32_t> show_capacity_value("options/@show_capacity", 1);
UserConfigValue<int32_t> music_volume_value("options/@music_volume", 50);
UserConfigValue<int32_t> sound_volume_value("options/@sound_volume", 100);
UserConfigValue<bool> full_screen_value("options/@full_screen", true);
UserConfigValue<bool> acceleration_value("options/@acceleration", true);
UserConfigValue<bool> custom_cursor_value("options/@custom_cursor", true);
UserConfigValue<bool> game_warnings_value("options/@game_warnings", true);

} // namespace

// Returned by reference because value() changes the object when it is first read. A copy would
// carry its own first-read state and could settle on its value at another moment than the shared
// setting.
DemoConfigValueReadOnly<float>& dt() {
    return dt_value;
}
DemoConfigValueReadOnly<bool>& dt_fixed() {
    return dt_fixed_value;
}
DemoConfigValueReadOnly<int32_t>& mouse_hover_time() {
    return mouse_hover_time_value;
}

ConfigValueReadOnly<bool>& allow_sleep() {
    return allow_sleep_value;
}
ConfigValueReadOnly<bool>& use_visual_property_holders() {
    return use_visual_property_holders_value;
}
ConfigValueReadOnly<bool>& save_window_pos() {
    return save_window_pos_value;
}
ConfigValueReadOnly<bool>& grm_create() {
    return grm_create_value;
}
ConfigValueReadOnly<bool>& profile_frames() {
    return profile_frames_value;
}
ConfigValueReadOnly<bool>& resources_enable_reload() {
    return resources_enable_reload_value;
}
ConfigValueReadOnly<bool>& use_patches() {
    return use_patches_value;
}
ConfigValueReadOnly<bool>& use_auto_patches_updates() {
    return use_auto_patches_updates_value;
}
ConfigValueReadOnly<bool>& cheats_enabled() {
    return cheats_enabled_value;
}
ConfigValueReadOnly<bool>& show_load_progress() {
    return show_load_progress_value;
}
ConfigValueReadOnly<bool>& debug_quests_game() {
    return debug_quests_game_value;
}
ConfigValueReadOnly<bool>& debug_quests_quest_manager() {
    return debug_quests_quest_manager_value;
}
ConfigValueReadOnly<bool>& product_placement() {
    return product_placement_value;
}
ConfigValueReadOnly<bool>& draw_veg_masks() {
    return draw_veg_masks_value;
}
ConfigValueReadOnly<bool>& create_path_in_language_xml() {
    return create_path_in_language_xml_value;
}
ConfigValueReadOnly<bool>& can_edit_text_spots() {
    return can_edit_text_spots_value;
}
ConfigValueReadOnly<bool>& can_edit_text_buttons() {
    return can_edit_text_buttons_value;
}

// The reference is not const, so callers can store a new choice through set as well as read the
// current one.
UserConfigValue<int32_t>& music_volume() {
    return music_volume_value;
}
UserConfigValue<int32_t>& sound_volume() {
    return sound_volume_value;
}
UserConfigValue<bool>& full_screen() {
    return full_screen_value;
}
UserConfigValue<bool>& acceleration() {
    return acceleration_value;
}
UserConfigValue<bool>& custom_cursor() {
    return custom_cursor_value;
}
UserConfigValue<bool>& game_warnings() {
    return game_warnings_value;
}
UserConfigValue<int32_t>& show_capacity() {
    return show_capacity_value;
}

// Created at the first call rather than with the settings above, so it can be used whatever the
// order of static initialisation.
Logger& web_statistics_log() {
    static Logger channel("tavik.ws", kLogInfo, 0);
    return channel;
}

} // namespace tavik::wendle::settings
