#include "game/common/DataFilePaths.h"

#include "wendle/config/PathManager.h"

namespace tavik::quorvanel {

const char* data_folder() {
    return "xml";
}

const std::string& default_scores_file_path() {
    static const std::string path = std::string(data_folder()) + "/" + wendle::language_id() +
                                    "/default_scores_" + wendle::language_id() + ".xml";
    return path;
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
