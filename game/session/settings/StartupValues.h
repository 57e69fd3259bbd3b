// Process-wide values that start-up fills in for the rest of the game.
#pragma once
#include <string>

namespace tavik::quorvanel {

// The publisher folder that start-up stores (from "xml/publisher.xml"); the
// profile paths append it to the user data folder. Empty until stored.
std::string publisher_folder();
void set_publisher_folder(const std::string& folder);

} // namespace tavik::quorvanel
