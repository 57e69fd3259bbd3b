// Writing pak archives (the reading layer never calls this). Used by the
// pakpack tool, the content build and tests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace paklib {

struct PakWriteEntry {
    PakWriteEntry() = default;
    PakWriteEntry(std::string storedName, std::string bytes, uint64_t time = 0)
        : name(std::move(storedName)), data(std::move(bytes)), fileTime(time) {}

    std::string name;      // stored name: relative path with backslashes
    std::string data;      // the bytes, when `source` is empty
    std::string source;    // a file whose bytes are stored instead
    uint64_t fileTime = 0; // Windows FILETIME
    uint64_t size = 0;     // filled by WritePak for `source` entries
};

// Windows FILETIME of a Unix time.
uint64_t FileTimeFromUnix(int64_t seconds);

// Every regular file below `root` (".svn", ".bak", "Thumbs.db" and
// "_prepared" skipped, like the folder scan), stored names relative to root
// in their own case with backslashes, file time = modification time or
// `time` when given.
std::vector<PakWriteEntry> CollectFolder(const std::string& root,
                                         std::optional<int64_t> time = std::nullopt);

// Writes a pak: records sorted by upper-cased name, byte-wise. Written to a
// temporary name and renamed over `path`. Throws tavik::Exception, leaving
// no file behind, for a stored name over 255 bytes, two names that differ
// only in case, a pak of 2 GiB or more, or a write failure.
void WritePak(const std::string& path, std::vector<PakWriteEntry> entries);

// Stored name and size of each entry of a pak, in directory order. Throws
// tavik::Exception when the file cannot be read or is not a pak.
std::vector<std::pair<std::string, uint32_t>> ListPak(const std::string& path);

} // namespace paklib
