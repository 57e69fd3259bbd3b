// What befell the player's own files (saved game, profiles, high scores,
// options, settings) while the program read or wrote them, kept until a
// screen tells the player. Every notice is logged when it is added.
#pragma once
#include <string>
#include <vector>

namespace tavik::wendle {

enum class FileNoticeKind {
    set_aside,  // read and found damaged; its bytes were kept under `kept`
    not_opened, // could not be opened or read (permission, a folder, I/O): left as it is
    not_saved,  // a save failed; the file keeps what it held
    // values that do not read (`values`: name="text", ...) take their
    // defaults; the file keeps them as they are
    unread_values,
};

// Why a save failed, as far as the player can do something about it.
enum class SaveFailure {
    unknown,     // an input/output error, or no reason known
    no_room,     // the disk (or the player's share of it) is full
    not_allowed, // the game may not write there (permission, read-only disk)
    in_the_way,  // a folder, or something else that is no file, holds the name
                 // or a folder's name on its path (`obstacle`)
    too_large,   // the file would grow larger than it may be
};

struct FileNotice {
    FileNoticeKind kind;
    std::string file; // the file's path
    std::string kept; // set_aside: the path of the kept copy
    SaveFailure cause = SaveFailure::unknown; // not_saved
    std::string values; // unread_values: the values that did not read
    // not_saved in_the_way: the path of what stands in the way, the file's
    // own or that of a folder on its path
    std::string obstacle;
};

// Adds a notice for the player. A notice equal to a pending one is not added
// twice, and a failed save of a file, or a file that could not be opened, is
// told once per run: later failures of the same file are only logged. For
// not_saved, `error` is the system's reason of the failed write (errno, 0
// when none is known); what stands at the file's path is looked at too. Any
// thread.
void add_file_notice(FileNoticeKind kind, const std::string& file, const std::string& kept = {},
                     int error = 0);
// The cause of a failed save of `file` with the system's reason `error`
// (EFBIG: the file would grow too large), and for in_the_way the path of what
// stands in the way in `obstacle`: what is not a file at the file's name, or
// what is not a folder where a folder of its path should be.
SaveFailure save_failure(const std::string& file, int error, std::string* obstacle = nullptr);
// Adds one value of the file that did not read (name="text") to the file's
// pending notice of unread values, so that the player is told of them all at
// once.
void add_unread_value_notice(const std::string& file, const std::string& value);
// The pending notices, oldest first; none are pending afterwards.
std::vector<FileNotice> take_file_notices();
bool has_file_notices();
// Tests only: forgets the pending notices and the files already told of.
void reset_file_notices();

} // namespace tavik::wendle
