/*
 * Leaves a file held in a pak untouched and reports success, and hands a disk file on to be set
 * aside.
 */
#include "wendle/files/DamagedFiles.h"

#include "paklib/PakInterface.h"
#include "t/SafeWrite.h"

namespace tavik::wendle {

bool set_aside_bad_disk_file(const std::string& path, std::string* kept) {
    if (paklib::PakInterface* pak = paklib::get_pak_interface(); pak && pak->IsInPak(path)) {
        if (kept)
            kept->clear();
        return true;
    }
    return set_aside_bad_file(path, kept);
}

} // namespace tavik::wendle
