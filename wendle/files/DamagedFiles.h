// Damaged files read through the pak layer: only a disk file is set aside.
#pragma once
#include <string>

namespace tavik::wendle {

// tavik::set_aside_bad_file for a file read through the pak layer: a file
// held in a pak is the program's own and is left alone (true, `kept` empty).
bool set_aside_bad_disk_file(const std::string& path, std::string* kept = nullptr);

} // namespace tavik::wendle
