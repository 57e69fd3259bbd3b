/*
 * Builds pak archives out of memory buffers and disk files, and lists what an existing pak holds.
 * A folder walk yields entries; the writer then sizes, checks and sorts them, builds the whole
 * scrambled directory in memory, and streams the data after it in the same order. A running CRC-32
 * of the scrambled output becomes the closing check value. Problems found by the code here are
 * thrown as tavik::Exception.
 */
#include "paklib/PakWriter.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "paklib/PakInterface.h"
#include "platform/files/findfile.h"
#include "platform/text/text.h"
#include "t/Exception.h"
#include "t/SafeWrite.h"

namespace paklib {
namespace fs = std::filesystem;

namespace {

// Appends the lowest byte first whatever the host's byte order: 0xBAC04AC0 becomes C0 4A C0 BA.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Works in place; XOR with the same key a second time would restore the plain bytes.
void scramble(char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<char>(static_cast<uint8_t>(p[i]) ^ kPakKey);
}

// Depth first. `rel` is the path below `root` and grows with each level, so it becomes the stored
// name: "a/b.txt" is stored as "a\b.txt". The order of `out` is whatever the file system gives;
// WritePak sorts it.
void walk(const fs::path& root, const fs::path& rel, std::optional<int64_t> time,
          std::vector<PakWriteEntry>& out) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / rel, ec)) {
        const std::string name = e.path().filename().string();
        if (IsSkippedScanName(name))
            continue;
        const fs::path r = rel / name;
        // Kept apart from `ec`, which is tested after the loop and must still tell whether the
        // folder could be opened.
        std::error_code sec;
        if (e.is_directory(sec)) {
            walk(root, r, time, out);
        } else if (e.is_regular_file(sec)) {
            PakWriteEntry w;
            std::string stored = r.generic_string();
            std::replace(stored.begin(), stored.end(), '/', '\\');
            w.name = stored;
            w.source = e.path().string();
            struct stat st;
            // Both stay 0 when stat fails, which dates the entry to the start of Unix time.
            int64_t secs = 0;
            uint32_t ns = 0;
            if (::stat(w.source.c_str(), &st) == 0) {
                secs = st.st_mtim.tv_sec;
                ns = static_cast<uint32_t>(st.st_mtim.tv_nsec);
            }
            w.fileTime = time ? FileTimeFromUnix(*time) : platform::filetime_from_unix(secs, ns);
            out.push_back(std::move(w));
        }
    }
    if (ec)
        throw tavik::Exception("Unable to read folder " + (root / rel).string());
}

} // namespace

uint64_t FileTimeFromUnix(int64_t seconds) {
    return platform::filetime_from_unix(seconds);
}

std::vector<PakWriteEntry> CollectFolder(const std::string& root, std::optional<int64_t> time) {
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        throw tavik::Exception("Not a folder: " + root);
    std::vector<PakWriteEntry> out;
    walk(fs::path(root), fs::path(), time, out);
    return out;
}

void WritePak(const std::string& path, std::vector<PakWriteEntry> entries) {
    // Sizes, limits and order first: nothing is written for a refused pak.
    uint64_t total = 9 + kPakCheckSize; // magic, version, terminator, check value
    // Holds upper-cased names, the form in which the reader looks entries up: "Foo.txt" and
    // "FOO.TXT" would claim one key.
    std::set<std::string> keys;
    for (PakWriteEntry& e : entries) {
        // The directory stores the length in one byte.
        if (e.name.size() > 255)
            throw tavik::Exception("Stored name longer than 255 bytes: " + e.name);
        if (!keys.insert(platform::ascii_upper(e.name)).second)
            throw tavik::Exception("Two entries differ only in case: " + e.name);
        if (!e.source.empty()) {
            std::error_code ec;
            // The size goes into the directory ahead of the data, so it is fixed here and the copy
            // below must deliver exactly this many bytes.
            const auto size = fs::file_size(e.source, ec);
            if (ec)
                throw tavik::Exception("Unable to read " + e.source);
            e.size = size;
        } else {
            e.size = e.data.size();
        }
        // Flags byte, length byte, name, size, file time, data: a 7-byte name with 10 data bytes
        // adds 31.
        total += 1 + 1 + e.name.size() + 4 + 8 + e.size;
        // Keeps every offset and size within the reader's int32_t fields.
        if (total >= (1ULL << 31))
            throw tavik::Exception("Pak would be 2 GiB or larger: " + path);
    }
    // Records carry no offset; the reader adds up sizes. Directory and data must therefore be
    // written in this same order. Keys are unique by now, so no ties arise.
    std::sort(entries.begin(), entries.end(), [](const PakWriteEntry& a, const PakWriteEntry& b) {
        return platform::ascii_upper(a.name) < platform::ascii_upper(b.name);
    });

    std::string head;
    put32(head, kPakMagic);
    put32(head, kPakVersion);
    for (const PakWriteEntry& e : entries) {
        // A flags byte with bit 7 clear announces another record.
        head += '\0';
        head += static_cast<char>(e.name.size());
        head += e.name;
        put32(head, static_cast<uint32_t>(e.size));
        put32(head, static_cast<uint32_t>(e.fileTime));
        put32(head, static_cast<uint32_t>(e.fileTime >> 32));
    }
    // 0x80 | 0x40 gives 0xC0, which is stored as 0x9D once scrambled.
    head += static_cast<char>(kPakEndOfDirectory | kPakCheckStated);
    scramble(head.data(), head.size());

    // A pak may be far larger than the memory it is worth holding: its
    // entries go to the writer one piece at a time.
    // The check value closes the pak: the CRC-32 of every byte before it.
    const auto produce = [&](const tavik::PutBytes& putBytes) {
        uint32_t crc = uint32_t(::crc32(0L, nullptr, 0));
        // Sums the bytes as stored, after scrambling, which is what a reader can check without
        // decoding them.
        const tavik::PutBytes put = [&](const void* data, std::size_t n) {
            crc = uint32_t(::crc32(crc, static_cast<const Bytef*>(data), uInt(n)));
            return putBytes(data, n);
        };
        if (!put(head.data(), head.size()))
            return false;
        std::vector<char> buf(1 << 16);
        for (const PakWriteEntry& e : entries) {
            if (e.source.empty()) {
                // The entry is const here, so a copy is scrambled.
                std::string d = e.data;
                scramble(d.data(), d.size());
                if (!put(d.data(), d.size()))
                    return false;
                continue;
            }
            std::ifstream in(e.source, std::ios::binary);
            // A 150000-byte file goes out as 65536, 65536 and 18928 bytes; an empty one skips the
            // loop.
            for (uint64_t left = e.size; left > 0;) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<uint64_t>(left, buf.size()));
                in.read(buf.data(), static_cast<std::streamsize>(n));
                // A file that shrank since it was measured, or cannot be opened, ends the write;
                // one that grew is stored up to its measured size.
                if (static_cast<std::size_t>(in.gcount()) != n)
                    return false;
                scramble(buf.data(), n);
                if (!put(buf.data(), n))
                    return false;
                left -= n;
            }
        }
        const std::string check = PakCheckValueBytes(crc);
        // Bypasses `put`, since the check value does not cover itself.
        return putBytes(check.data(), check.size());
    };
    if (!tavik::write_file_safely(path, produce))
        throw tavik::Exception("Unable to write " + path);
}

std::vector<std::pair<std::string, uint32_t>> ListPak(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw tavik::Exception("Unable to open " + path);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<PakRecord> records;
    uint64_t dataStart = 0;
    bool truncated = false;
    // Takes the bytes still scrambled, as read from disk.
    if (!ReadPakDirectory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), records,
                          dataStart, truncated))
        throw tavik::Exception("Not a pak: " + path);
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const PakRecord& r : records)
        out.emplace_back(r.name, r.size);
    return out;
}

} // namespace paklib
