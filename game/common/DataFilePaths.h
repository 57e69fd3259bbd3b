// Paths of the game's data files under the data folder ("xml"): the skin,
// the locations and their quests, the default high scores. The paths that
// hold the language id take the id stored at the time of the call.
#pragma once
#include <string>

namespace tavik::quorvanel {

// The data folder "xml".
const char* data_folder();
// data folder + "/" + id + "/default_scores_" + id + ".xml" with the stored
// language id.
std::string default_scores_file_path();
// data folder + "/" + id + "/skin_" + id + ".xml" with the stored language id.
std::string skin_file_path();
// data folder + "/locations/items.xml" and "/locations/skills.xml".
std::string location_items_path();
std::string location_skills_path();
// data folder + "/locations/" + name + ".xml", and + "_quests.xml".
std::string location_file_path(const std::string& name);
std::string location_quests_path(const std::string& name);

} // namespace tavik::quorvanel
