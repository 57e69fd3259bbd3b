/*
 * Replaces files through a temporary neighbour and keeps damaged ones under another name. Only the
 * final rename touches the target, so a failure before it leaves the old contents. For damaged
 * files, set_aside_bad_file copies and leaves the original in place, while move_aside_bad_file
 * renames it away.
 */
#include "wendle/SafeWrite.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "paklib/PakInterface.h"
#include "t/Log.h"

namespace tavik::wendle {
namespace {

WriteFailureHook& failure_hook() {
    static WriteFailureHook hook;
    return hook;
}

} // namespace

void set_write_failure_hook(WriteFailureHook hook) {
    failure_hook() = std::move(hook);
}

bool write_file_safely(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return false;
    const std::string temporary = path + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a write error that appears only then is still seen by
        // fail() and stops the rename.
        out.close();
        written = !out.fail();
    }
    if (written && failure_hook() && failure_hook()(path))
        written = false;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    // Reached when the write, the hook or the rename failed.
    std::remove(temporary.c_str());
    return false;
}

void set_aside_bad_file(const std::string& path) {
    // The pak is asked with the path as given, before the slashes are changed for the disk.
    if (paklib::PakInterface* pak = paklib::get_pak_interface(); pak && pak->IsInPak(path))
        return;
    std::string disk = path;
    for (char& c : disk)
        if (c == '\\')
            c = '/';
    // With an error code these calls report failure instead of throwing; a missing file or a
    // folder simply ends the function.
    std::error_code error;
    if (!std::filesystem::is_regular_file(disk, error))
        return;
    const std::string bad = disk + ".bad";
    if (std::filesystem::copy_file(disk, bad, std::filesystem::copy_options::overwrite_existing,
                                   error))
        log_text_entry(warning_log, "Damaged file kept as ") << bad << std::endl;
}

} // namespace tavik::wendle

namespace tavik::wendle {

bool move_aside_bad_file(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return false;
    const std::string bad = path + ".bad";
    if (std::rename(path.c_str(), bad.c_str()) != 0) {
        log_text_entry(warning_log, "Damaged file could not be set aside: ") << path << std::endl;
        return false;
    }
    log_text_entry(warning_log, "Damaged file set aside as ") << bad << std::endl;
    return true;
}

} // namespace tavik::wendle
