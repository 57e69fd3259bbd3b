// The folders the program works with. Every folder returned ends without a
// separator, except temp_folder(), which ends in "/".
#pragma once
#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe); empty when unknown.
std::string executable_path();
// Folder of the executable.
std::string executable_folder();
// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
// Created when missing.
std::string app_data_folder();
// The same folder, not created.
std::string app_data_path();
// Makes `folder` the application-data folder of the process in place of the
// user's (a playback works on a copy of the player's files); empty: the
// user's again. Set before any path under it is asked for.
void set_app_data_path(const std::string& folder);
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::string config_folder();
// $TMPDIR or /tmp, ending in "/".
std::string temp_folder();
// The process's current folder.
std::string current_folder();
bool set_current_folder(const std::string& path);

} // namespace platform
