// The layer's path service: the process folder, the user folder and the
// product folder below it, user file paths joined onto the product folder,
// and the language variant of a data path. The folders are computed once, on
// the main thread during start-up, into fixed buffers; a folder that does not
// fit is left empty and logged, never written past its buffer.
#pragma once
#include <string>

namespace tavik::wendle {

// Computes the three folders and logs them on "WendleWrapper.PathManager",
// the first time only.
void update_paths();
// Stores the postfix (company, product and publisher folders joined by "/")
// and computes the folders; after they were computed no path changes.
void set_postfix(const std::string& postfix);
// The product folder (else the process folder) + name; no separator added.
std::string user_file_path(const std::string& name);

// Replaces "data/" + the language folder in resource_local_path when not
// empty; stored without a trailing separator.
std::string& resource_folder();
void set_resource_folder(const std::string& folder);
// The language variant of a path under the data folder: "data/" + language
// id + the path after its "data" marker, lower-cased (ASCII letters only).
// Checks no file. A path without "data" comes back unchanged.
std::string resource_local_path(const std::string& path);

// The language folder below "data/" ("en"); empty until start-up stores it.
const std::string& language_id();
void set_language_id(const std::string& id);

// Tests only: forgets the computed folders and the postfix.
void reset_paths_for_tests();

} // namespace tavik::wendle
