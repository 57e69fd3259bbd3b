/*
 * Builds the paths of profile files from the folders as they are at the call. The users, last-user
 * and score paths go through migrated_file, so merely asking for one may copy a file;
 * saved_games_folder only joins text.
 */
#include "game/session/profiles/ProfilePaths.h"

#include "game/session/settings/StartupValues.h"
#include "t/File.h"
#include "velk/common/Common.h"

namespace tavik::quorvanel {

std::string profiles_folder() {
    return Velk::GetUserDataFolder() + publisher_folder() + "/profiles";
}

std::string legacy_profiles_folder() {
    return Velk::GetUserDataFolder() + "profiles";
}

std::string migrated_file(const std::string& path, const std::string& legacy_path) {
    // A file already at path wins, so an old copy cannot replace newer data, and the legacy file
    // is not consulted again while the new one exists.
    if (!tavik::file_exists(path) && tavik::file_exists(legacy_path))
        tavik::copy_file_creating_dirs(legacy_path, path, false);
    return path;
}

namespace {

std::string migrated_profiles_file(const char* name) {
    return migrated_file(profiles_folder() + "/" + name, legacy_profiles_folder() + "/" + name);
}

} // namespace

std::string users_file_path() {
    return migrated_profiles_file("users.id");
}

std::string last_user_file_path() {
    return migrated_profiles_file("last_logged_user.dat");
}

std::string high_score_file_path(const std::string& mode) {
    return migrated_file(profiles_folder() + "/" + mode + ".hs",
                         legacy_profiles_folder() + "/" + mode + ".hs");
}

std::string saved_games_folder(const std::string& profile_folder) {
    return profile_folder + "/saved_games";
}

} // namespace tavik::quorvanel
