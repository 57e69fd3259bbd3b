// Files are never lost: a whole file is written to a temporary file beside
// the target, flushed to the disk, and renamed over it, and the folder is
// flushed after the rename, so that after a power cut the name holds either
// the old or the new bytes. A file that fails to load is set aside as
// name + ".bad" (or a numbered ".bad.N") before anything can be written over it.
//
// Every file the program keeps for the player (saved games, profiles, high
// scores, options, property files, resource descriptions, images,
// recordings, paks, the registry file) is written here. What goes wrong on
// the way is reported as a warning through report_diagnostic (the core
// library's log). The core library offers these under its own names
// (t/SafeWrite.h).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk,
// renames it to `path` and flushes the folder. False when the temporary file
// cannot be written, flushed or renamed; the target is then unchanged, the
// temporary file removed and errno holds the reason of the step that failed.
// A folder that cannot be flushed is logged; the write stands.
// The temporary file is path + ".tmp". One left there by a writer that died
// is written over; a link there (symbolic, or a second name of another file)
// is removed, never written through. Whatever else stands at that name (a
// folder, a pipe, a file a living writer holds) is left alone, and the write
// makes a file of a name of its own instead (path + "." + six letters or
// digits + ".tmp"), new, so that nothing there stops the save.
//
// With `keep_previous_as`, a file already at `path` is kept under that name
// (replacing a file there) once the new file has taken its place; a failed
// write changes neither name.
bool write_file_safely(const std::string& path, std::string_view bytes,
                       const std::string& keep_previous_as = {});

// The same for a file too large to gather in memory first: `produce` hands
// the file's bytes in order to the function it is given, which answers false
// once the write has failed; `produce` returns false to abandon the file.
using PutBytes = std::function<bool(const void* data, std::size_t size)>;
using ProduceBytes = std::function<bool(const PutBytes& put)>;
bool write_file_safely(const std::string& path, const ProduceBytes& produce,
                       const std::string& keep_previous_as = {});

// Removes what writes cut short (a killed program, a power cut) left in
// `folder`: the temporary files of the files the program writes there (NAME.tmp,
// and NAME.xxxxxx.tmp of a write that took a name of its own) that no living
// writer holds. `written` gives those files as patterns of their paths under
// `folder`, "*" within one name ("users.id", "*.hs", "*/user.dat"); the
// folders below are looked into as deep as a pattern reaches. Any other file
// ending in ".tmp" is the player's and stays. Links are neither followed nor
// removed. Each removal is logged; a missing folder is nothing to do.
void remove_stale_temporaries(const std::string& folder, const std::vector<std::string>& written);

// Renames a disk file that failed to load to path + ".bad" (".bad.1",
// ".bad.2", ... when that name is taken, so an earlier kept copy stays), so
// that it is not read again while its bytes survive; where the rename is
// refused, the file is copied there instead. The path is a disk path, "/"
// between its folders: a "\" is part of a name. Logs a warning naming the kept
// file, and gives its path through `kept` (left empty when nothing was set
// aside: no regular file at `path`). False when a disk file exists and could
// be neither renamed nor copied: the caller must then not write over it.
bool set_aside_bad_file(const std::string& path, std::string* kept = nullptr);

// Tests only: the steps of write_file_safely, in order.
enum class SafeWriteStep { write_temporary, sync_temporary, rename, sync_folder };
// While set, write_file_safely asks the hook with each step and the target
// path before the step runs; a true answer makes that step fail as the
// system would, with the errno the hook set (a full disk: ENOSPC), or an
// input/output error when it set none. An empty hook removes it.
using SafeWriteHook = std::function<bool(SafeWriteStep step, const std::string& path)>;
void set_safe_write_hook(SafeWriteHook hook);

} // namespace platform
