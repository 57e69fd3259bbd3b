// Paths of the players' files. The folder texts are computed at each call,
// from the user data folder and the publisher folder of the moment (a path
// fixed at a first call made before the publisher folder was set would hold
// for the whole run); the users file and the last-user file are copied from
// the old profiles folder when only that folder has them (checked at every
// call).
#pragma once
#include <string>

namespace tavik::quorvanel {

// User data folder + publisher folder + "/profiles".
std::string profiles_folder();
// User data folder + "profiles": where earlier versions kept the same files.
std::string legacy_profiles_folder();
// profiles folder + "/users.id".
std::string users_file_path();
// profiles folder + "/last_logged_user.dat".
std::string last_user_file_path();

// profiles folder + "/" + mode + ".hs", copied from the old profiles folder
// when only that has it.
std::string high_score_file_path(const std::string& mode);

// profile folder + "/saved_games".
std::string saved_games_folder(const std::string& profile_folder);

// Returns path; when no file exists there but one exists at legacy_path, that
// file is first copied to path (creating its folders, never overwriting). A
// failed copy is ignored.
std::string migrated_file(const std::string& path, const std::string& legacy_path);

} // namespace tavik::quorvanel
