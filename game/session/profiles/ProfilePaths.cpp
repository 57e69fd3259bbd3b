#include "game/session/profiles/ProfilePaths.h"

#include "game/session/settings/StartupValues.h"
#include "t/File.h"
#include "velk/common/Common.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

std::string profiles_folder() {
    return Velk::GetUserDataFolder() + publisher_folder() + "/profiles";
}

std::string legacy_profiles_folder() {
    return Velk::GetUserDataFolder() + "profiles";
}

std::string migrated_file(const std::string& path, const std::string& legacy_path) {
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

const char* data_folder() {
    return "xml";
}

std::string high_score_file_path(const std::string& mode) {
    return migrated_file(profiles_folder() + "/" + mode + ".hs",
                         legacy_profiles_folder() + "/" + mode + ".hs");
}

const std::string& default_scores_file_path() {
    static const std::string path = std::string(data_folder()) + "/" + wendle::language_id() +
                                    "/default_scores_" + wendle::language_id() + ".xml";
    return path;
}

std::string saved_games_folder(const std::string& profile_folder) {
    return profile_folder + "/saved_games";
}

const std::string& skin_file_path() {
    static const std::string path = std::string(data_folder()) + "/" + wendle::language_id() +
                                    "/skin_" + wendle::language_id() + ".xml";
    return path;
}

const std::string& location_items_path() {
    static const std::string path = std::string(data_folder()) + "/locations/items.xml";
    return path;
}

const std::string& location_skills_path() {
    static const std::string path = std::string(data_folder()) + "/locations/skills.xml";
    return path;
}

std::string location_file_path(const std::string& name) {
    return std::string(data_folder()) + "/locations/" + name + ".xml";
}

std::string location_quests_path(const std::string& name) {
    return std::string(data_folder()) + "/locations/" + name + "_quests.xml";
}

} // namespace tavik::quorvanel
