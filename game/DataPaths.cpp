/*
 * Builds the user file paths and, as a side effect of asking for one, copies the file over from
 * the legacy folder when the new place lacks it.
 */
#include "game/DataPaths.h"

#include "game/StartupValues.h"
#include "t/File.h"
#include "velk/Common.h"

namespace tavik::quorvanel {

const std::string& profiles_folder() {
    static const std::string folder = Velk::GetUserDataFolder() + publisher_folder() + "/profiles";
    return folder;
}

const std::string& legacy_profiles_folder() {
    static const std::string folder = Velk::GetUserDataFolder() + "profiles";
    return folder;
}

std::string migrated_file(const std::string& path, const std::string& legacy_path) {
    // An existing new file is left alone; the new path is returned even if neither file exists.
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

} // namespace tavik::quorvanel
