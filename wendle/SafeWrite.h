// Writing a whole file without ever losing the previous copy: the bytes go to
// a temporary file beside the target, which is then renamed over it.
#pragma once
#include <string>
#include <string_view>

namespace tavik::wendle {

// Writes `bytes` to path + ".tmp" and renames it to `path`. False when the
// temporary file cannot be written or renamed; the target is then unchanged
// and the temporary file removed.
bool write_file_safely(const std::string& path, std::string_view bytes);

} // namespace tavik::wendle
