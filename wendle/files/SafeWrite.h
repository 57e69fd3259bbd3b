// Files are never lost: a whole file is written to a temporary file beside
// the target, flushed to the disk, and renamed over it, and the folder is
// flushed after the rename, so that after a power cut the name holds either
// the old or the new bytes. A file that fails to load is set aside as
// name + ".bad" (or a numbered ".bad.N") before anything can be written over it.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tavik::wendle {

// Writes `bytes` to path + ".tmp", flushes it to the disk, renames it to
// `path` and flushes the folder. False when the temporary file cannot be
// written, flushed or renamed; the target is then unchanged and the temporary
// file removed. A folder that cannot be flushed is logged; the write stands.
bool write_file_safely(const std::string& path, std::string_view bytes);

// Renames a disk file that failed to load to path + ".bad" (".bad.1",
// ".bad.2", ... when that name is taken, so an earlier kept copy stays), so
// that it is not read again while its bytes survive; where the rename is
// refused, the file is copied there instead. Logs a warning naming the kept
// file, and gives its path through `kept` (left empty when nothing was set
// aside). Files held in a pak are left alone. False when a disk file exists
// and could be neither renamed nor copied: the caller must then not write
// over it.
bool set_aside_bad_file(const std::string& path, std::string* kept = nullptr);

// Tests only: the steps of write_file_safely, in order.
enum class SafeWriteStep { write_temporary, sync_temporary, rename, sync_folder };
// While set, write_file_safely asks the hook with each step and the target
// path before the step runs; a true answer makes that step fail as the
// system would (a full disk, an input/output error).
using SafeWriteHook = std::function<bool(SafeWriteStep step, const std::string& path)>;
void set_safe_write_hook(SafeWriteHook hook);

// Tests only: the same hook asked only at the flush of the temporary file,
// once it is written; a true answer makes the write fail there, which
// removes the temporary file again. Replaces a step hook.
using WriteFailureHook = std::function<bool(const std::string& path)>;
void set_write_failure_hook(WriteFailureHook hook);

} // namespace tavik::wendle
