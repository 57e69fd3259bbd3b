/*
 * Builds the relative paths of the XML data files, all starting from data_folder(). Files that
 * differ by language go through language_file_path, while the location paths do not depend on the
 * language id.
 */
#include "game/common/DataFilePaths.h"

#include "wendle/config/PathManager.h"

namespace tavik::quorvanel {

const char* data_folder() {
    return "xml";
}

namespace {

// data folder + "/" + id + "/" + name + "_" + id + ".xml".
std::string language_file_path(const char* name) {
    const std::string& id = wendle::language_id();
    // With the name "skin" and the id "en" this gives "xml/en/skin_en.xml".
    return std::string(data_folder()) + "/" + id + "/" + name + "_" + id + ".xml";
}

} // namespace

std::string default_scores_file_path() {
    return language_file_path("default_scores");
}

std::string skin_file_path() {
    return language_file_path("skin");
}

std::string location_items_path() {
    return std::string(data_folder()) + "/locations/items.xml";
}

std::string location_skills_path() {
    return std::string(data_folder()) + "/locations/skills.xml";
}

std::string location_file_path(const std::string& name) {
    return std::string(data_folder()) + "/locations/" + name + ".xml";
}

// The name "farm" gives "xml/locations/farm_quests.xml", beside the "farm.xml" of
// location_file_path.
std::string location_quests_path(const std::string& name) {
    return std::string(data_folder()) + "/locations/" + name + "_quests.xml";
}

} // namespace tavik::quorvanel
