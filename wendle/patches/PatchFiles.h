// The files the patch system keeps between runs, in the user data folder:
//   patches/delayed_actions.bin  file deletes and moves that wait for the
//                                next start, when no patch pak is open yet;
//   guid_path/guid.bin           the computer id sent with patch requests.
// Both are object-stream files (header, then int32 fields and strings) and
// are written to a temporary name and renamed over the old file. A damaged
// file is dropped as a whole, never half applied.
//
// Action paths are relative to the patches folder; an action whose path
// would leave that folder is refused, whatever the file says.
#pragma once
#include <cstdint>
#include <list>
#include <string>

namespace tavik {
class Logger;
namespace io {
class IStream;
class OStream;
} // namespace io
} // namespace tavik

namespace tavik::wendle::patches {

enum : int32_t { kDeleteAction = 0, kMoveAction = 1 };

struct DelayedAction {
    std::string path;
    std::string target; // moves only
    int32_t action = kDeleteAction;
};
using DelayedActions = std::list<DelayedAction>;

// The patch system's log channel.
Logger& patches_log();

// user_file_path("patches/") and user_file_path("guid_path/"), ending in "/".
std::string patches_folder();
std::string computer_id_folder();

// Clears the list, then reads the count (a -2 is followed by the real count)
// and the records. Raises from the stream on damage; a count past the bytes
// left is damage. Records read before the failure stay in the list.
void read_delayed_actions(io::IStream& stream, DelayedActions& actions);
void write_delayed_actions(io::OStream& stream, const DelayedActions& actions);

// Reads "delayed_actions.bin" (a missing or damaged file reads as empty),
// appends the actions and rewrites it. False when it could not be written.
bool append_delayed_actions(const DelayedActions& added);

// Whether a stored relative path stays inside its folder: not empty, not
// absolute, and no ".." component ("\" read as "/").
bool is_contained_path(const std::string& path);

// The start-up step: applies every pending action in order (failures and
// refused actions are logged and skipped), then deletes the list file.
void apply_delayed_actions();

// The id of "guid.bin"; a missing or damaged file gets a new GUID text, which
// is written back. A failed write is logged and the new id still returned.
std::string load_or_create_computer_id();

} // namespace tavik::wendle::patches
