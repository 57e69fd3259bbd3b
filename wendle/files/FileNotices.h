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
};

struct FileNotice {
    FileNoticeKind kind;
    std::string file; // the file's path
    std::string kept; // set_aside: the path of the kept copy
};

// Adds a notice for the player. A notice equal to a pending one is not added
// twice, and a failed save of a file is told once per run: later failures of
// the same file are only logged. Any thread.
void add_file_notice(FileNoticeKind kind, const std::string& file, const std::string& kept = {});
// The pending notices, oldest first; none are pending afterwards.
std::vector<FileNotice> take_file_notices();
bool has_file_notices();
// Tests only: forgets the pending notices and the saves already told.
void reset_file_notices();

} // namespace tavik::wendle
