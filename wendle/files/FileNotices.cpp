/*
 * Gathers file troubles from any thread in one locked list, which take_file_notices hands over and
 * empties. add_file_notice finds the cause of a failed save, logs it, and only then takes the lock
 * and drops repeats, while add_unread_value_notice extends the file's pending notice if there is
 * one. The two sets of files already told of outlive the taking of the list, so a repeated failure
 * stays quiet until reset_file_notices clears them.
 */
#include "wendle/files/FileNotices.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "platform/system/syserror.h"
#include "t/Log.h"

namespace tavik::wendle {
namespace {

struct Notices {
    std::mutex lock;
    std::vector<FileNotice> pending;
    std::set<std::string> failed_saves_told;
    // A file read again (the registry file, whenever its keys were all
    // closed) finds itself as it was the first time.
    std::set<std::string> unopened_told;
};

Notices& notices() {
    static Notices* n = new Notices; // also used during static destruction
    return *n;
}

const char* cause_text(SaveFailure cause) {
    switch (cause) {
    case SaveFailure::no_room:
        return "the disk is full";
    case SaveFailure::not_allowed:
        return "writing there is not allowed";
    case SaveFailure::in_the_way:
        return "something that is no file stands in its place";
    case SaveFailure::too_large:
        return "the file would grow too large";
    case SaveFailure::unknown:
        break;
    }
    return "the disk failed";
}

} // namespace

// What stands at the path outranks the error number: a folder at the file's name gives in_the_way
// even when `error` is ENOSPC. lstat looks at the name itself, so a symbolic link there counts as
// no regular file, whatever it points to.
SaveFailure save_failure(const std::string& file, int error, std::string* obstacle) {
    std::string in_the_way;
    struct stat st {};
    if (!file.empty() && ::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        in_the_way = file;
    } else if (error == ENOTDIR) {
        // The nearest folder of the path that is something else.
        for (std::string folder = file; in_the_way.empty();) {
            // For "/a/b/c" this tries "/a/b", then "/a", and stops at the leading slash; a
            // relative path ends when no slash is left.
            const std::size_t slash = folder.find_last_of('/');
            if (slash == std::string::npos || slash == 0)
                break;
            folder.resize(slash);
            // stat follows links, so a link to a folder passes as a folder here.
            if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                in_the_way = folder;
        }
    }
    if (obstacle)
        *obstacle = in_the_way;
    if (!in_the_way.empty())
        return SaveFailure::in_the_way;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return SaveFailure::no_room;
    case EFBIG:
        return SaveFailure::too_large;
    case EACCES:
    case EPERM:
    case EROFS:
        return SaveFailure::not_allowed;
    default:
        return SaveFailure::unknown;
    }
}

void add_file_notice(FileNoticeKind kind, const std::string& file, const std::string& kept,
                     int error) {
    // The cause is worked out before the lock is taken, so file access and logging hold up no
    // other thread.
    std::string obstacle;
    const SaveFailure cause = kind == FileNoticeKind::not_saved
                                  ? save_failure(file, error, &obstacle)
                                  : SaveFailure::unknown;
    switch (kind) {
    case FileNoticeKind::set_aside:
        log_text_entry(warning_log, "Player's file damaged: ")
            << file << ", kept as " << kept << std::endl;
        break;
    case FileNoticeKind::not_opened:
        log_text_entry(warning_log, "Player's file could not be read and is left as it is: ")
            << file << std::endl;
        break;
    case FileNoticeKind::not_saved:
        log_text_entry(error_log, "Player's file not saved, it keeps its last saved bytes: ")
            << file << " (" << cause_text(cause)
            << (obstacle.empty() || obstacle == file ? std::string() : " at " + obstacle)
            << (error ? ": " + platform::system_error_text(uint32_t(error)) : std::string()) << ")"
            << std::endl;
        break;
    case FileNoticeKind::unread_values:
        break;
    }
    Notices& n = notices();
    std::lock_guard<std::mutex> guard(n.lock);
    // insert reports false for a file already in the set. The file stays there after its notice
    // has been taken, which is what limits it to one telling.
    if (kind == FileNoticeKind::not_saved && !n.failed_saves_told.insert(file).second)
        return;
    if (kind == FileNoticeKind::not_opened && !n.unopened_told.insert(file).second)
        return;
    // Mostly matters for set_aside, which has no set of its own: the same file with another kept
    // copy is a new notice, but the same pair is not added twice while pending.
    for (const FileNotice& p : n.pending)
        if (p.kind == kind && p.file == file && p.kept == kept)
            return;
    n.pending.push_back({kind, file, kept, cause, {}, obstacle});
}

void add_unread_value_notice(const std::string& file, const std::string& value) {
    log_text_entry(warning_log, "Value that does not read takes its default: ")
        << file << ": " << value << std::endl;
    Notices& n = notices();
    std::lock_guard<std::mutex> guard(n.lock);
    for (FileNotice& p : n.pending) {
        if (p.kind != FileNoticeKind::unread_values || p.file != file)
            continue;
        // A second value joins the first in one text: name="x" followed by size="y" becomes
        // name="x", size="y". Once the notice has been taken, the next value starts a new one.
        p.values += ", " + value;
        return;
    }
    n.pending.push_back({FileNoticeKind::unread_values, file, {}, SaveFailure::unknown, value, {}});
}

std::vector<FileNotice> take_file_notices() {
    Notices& n = notices();
    std::lock_guard<std::mutex> guard(n.lock);
    std::vector<FileNotice> taken;
    // The swap empties the list under the lock, so a notice added meanwhile by another thread
    // falls either in this batch or in the next, and is never lost.
    taken.swap(n.pending);
    return taken;
}

bool has_file_notices() {
    Notices& n = notices();
    std::lock_guard<std::mutex> guard(n.lock);
    return !n.pending.empty();
}

void reset_file_notices() {
    Notices& n = notices();
    std::lock_guard<std::mutex> guard(n.lock);
    n.pending.clear();
    n.failed_saves_told.clear();
    n.unopened_told.clear();
}

} // namespace tavik::wendle
