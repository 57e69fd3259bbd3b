// Files are never lost: a whole file is written to a temporary file beside
// the target, which is then renamed over it; a file that fails to load is
// kept aside as name + ".bad" before anything can be written over it.
#pragma once
#include <functional>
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

// Renames a disk file that failed to load to path + ".bad" (replacing an older
// one), so that it is not read again while its bytes survive; logs a warning
// naming it. False when there was no such file or it could not be renamed.
bool move_aside_bad_file(const std::string& path);

// Tests only: while set, every write_file_safely asks the hook with the
// target path first; a true answer makes that write fail after the temporary
// file was made (as a full disk would), which removes it again.
using WriteFailureHook = std::function<bool(const std::string& path)>;
void set_write_failure_hook(WriteFailureHook hook);

} // namespace tavik::wendle
