// The layer's paths: the process folder (where the executable lies), the user
// folder (the application-data folder) and the product folder (the user folder
// and a postfix naming company, product and publisher folder). The three are
// computed together once, by the first set_postfix or user_file_path; a later
// postfix changes no path. Each computation writes four lines to the channel
// "WendleWrapper.PathManager".
#pragma once
#include <string>

namespace tavik::wendle {

// Computes the paths when they are not computed yet.
void update_paths();
// Stores the postfix, then update_paths.
void set_postfix(const std::string& postfix);
// The product path (else the process path, else empty) + name; no separator
// is inserted.
std::string user_file_path(const std::string& name);

} // namespace tavik::wendle
