// Files are never lost: a whole file is written to a temporary file beside
// the target, which is then renamed over it; a file that fails to load is
// kept aside as name + ".bad" before anything can be written over it.
#pragma once
#include <string>
#include <string_view>

namespace tavik::wendle {

// Writes `bytes` to path + ".tmp" and renames it to `path`. False when the
// temporary file cannot be written or renamed; the target is then unchanged
// and the temporary file removed.
bool write_file_safely(const std::string& path, std::string_view bytes);

// Copies a damaged disk file to path + ".bad" (replacing an older copy) and
// logs a warning. Files held in a pak are left alone.
void set_aside_bad_file(const std::string& path);

} // namespace tavik::wendle
