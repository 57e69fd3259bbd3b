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

struct FileNotice {
    FileNoticeKind kind;
    std::string file; // the file's path
    std::string kept; // set_aside: the path of the kept copy
    std::string values; // unread_values: the values that did not read
};

// Adds a notice for the player. A notice equal to a pending one is not added
// twice, and a failed save of a file is told once per run: later failures of
// the same file are only logged. Any thread.
void add_file_notice(FileNoticeKind kind, const std::string& file, const std::string& kept = {});
// Adds one value of the file that did not read (name="text") to the file's
// pending notice of unread values, so that the player is told of them all at
// once.
void add_unread_value_notice(const std::string& file, const std::string& value);
// The pending notices, oldest first; none are pending afterwards.
std::vector<FileNotice> take_file_notices();
bool has_file_notices();
// Tests only: forgets the pending notices and the saves already told.
void reset_file_notices();

} // namespace tavik::wendle
