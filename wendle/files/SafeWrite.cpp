/*
 * Replaces a file so that its name keeps the old bytes until the new ones are complete, and moves
 * damaged files out of the way. write_file_safely takes its steps in a fixed order, and before
 * each one step_allowed asks the hook kept in step_hook, which can make that step fail. With no
 * hook set, the steps simply run.
 */
#include "wendle/files/SafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "paklib/PakInterface.h"
#include "platform/file.h"
#include "t/Log.h"

namespace tavik::wendle {
namespace {

SafeWriteHook& step_hook() {
    static SafeWriteHook hook;
    return hook;
}

// False, with the system's reason set, when a test makes the step fail.
bool step_allowed(SafeWriteStep step, const std::string& path) {
    if (step_hook() && step_hook()(step, path)) {
        // Sets errno as a real input/output error would, for a caller that reads the reason after
        // a failure.
        errno = EIO;
        return false;
    }
    return true;
}

// "save.dat" gives ".", "/save.dat" gives "/", and "/a/save.dat" gives "/a".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file, written whole and flushed to the disk; removed again
// when that fails. A temporary file that another writer holds is left alone.
bool write_temporary(const std::string& path, const std::string& temporary,
                     std::string_view bytes) {
    if (!step_allowed(SafeWriteStep::write_temporary, path))
        return false;
    const platform::FileHandle file = platform::file_open(temporary, false, true, true);
    if (file == platform::kInvalidFile)
        return false;
    // A short write counts as a failure, and the flush is then skipped.
    bool ok = platform::file_write(file, bytes.data(), bytes.size(), false) == bytes.size();
    ok = ok && step_allowed(SafeWriteStep::sync_temporary, path) && platform::file_sync(file);
    // The close stands before `ok` in the condition so that the handle is closed after a failed
    // step too; a failing close also spoils the write.
    ok = platform::file_close(file) && ok;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

} // namespace

void set_safe_write_hook(SafeWriteHook hook) {
    step_hook() = std::move(hook);
}

void set_write_failure_hook(WriteFailureHook hook) {
    if (!hook) {
        step_hook() = nullptr;
        return;
    }
    // Answers false for the other steps without asking the hook, so they run as usual.
    step_hook() = [hook = std::move(hook)](SafeWriteStep step, const std::string& path) {
        return step == SafeWriteStep::sync_temporary && hook(path);
    };
}

bool write_file_safely(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return false;
    const std::string temporary = path + ".tmp";
    // A failure here needs no cleaning up, as write_temporary removes what it made itself.
    if (!write_temporary(path, temporary, bytes))
        return false;
    if (!step_allowed(SafeWriteStep::rename, path) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk only with its folder.
    const std::string folder = folder_of(path);
    if (!step_allowed(SafeWriteStep::sync_folder, path) || !platform::folder_sync(folder))
        log_text_entry(warning_log, "Folder not flushed to the disk: ") << folder << std::endl;
    return true;
}

bool set_aside_bad_file(const std::string& path, std::string* kept) {
    if (kept)
        kept->clear();
    // The pak is asked with the path as given; backslashes are turned only for the disk.
    if (paklib::PakInterface* pak = paklib::get_pak_interface(); pak && pak->IsInPak(path))
        return true;
    std::string disk = path;
    for (char& c : disk)
        if (c == '\\')
            c = '/';
    std::error_code error;
    // A missing file or a folder leaves nothing to set aside, which counts as success. The error
    // argument keeps the check from throwing.
    if (disk.empty() || !std::filesystem::is_regular_file(disk, error))
        return true;
    const std::string bad = platform::set_aside_name(disk);
    if (std::rename(disk.c_str(), bad.c_str()) == 0) {
        log_text_entry(warning_log, "Damaged file set aside as ") << bad << std::endl;
    } else if (std::filesystem::copy_file(disk, bad, std::filesystem::copy_options::none, error)) {
        log_text_entry(warning_log, "Damaged file kept as ") << bad << std::endl;
    } else {
        log_text_entry(warning_log, "Damaged file could not be set aside: ") << disk << std::endl;
        return false;
    }
    if (kept)
        *kept = bad;
    return true;
}

} // namespace tavik::wendle
