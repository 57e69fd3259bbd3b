/*
 * Serves reads from pak archives mapped into memory, and from disk for names that no archive
 * holds. AddPakFile maps a pak, decodes its directory and files the entries under upper-case keys;
 * Open looks a normalised path up there, then in the scanned folder list, then on disk. The handle
 * it returns either points into a mapping or wraps a FILE, and the handle_ helpers branch on that,
 * for the class and the free pak_ functions alike. Mappings live as long as their instance, so
 * handles into a pak must be closed before the instance is destroyed.
 */
#include "paklib/PakInterface.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "platform/files/file.h"
#include "platform/files/folders.h"
#include "platform/text/text.h"
#include "t/ByteReader.h"
#include "t/Log.h"

namespace paklib {

// The state of one search, which goes through the pak entries first and then the disk. The lock is
// released between steps, so the place is kept as the last key reported and looked up again, not
// as an iterator. Once disk is valid, further steps come from it alone.
struct PakFindHandle {
    HANDLE disk = INVALID_HANDLE_VALUE;
    bool diskTried = false;
    bool started = false;
    std::string lastKey;
    std::string pattern;
    std::set<std::string> seenFolders;
};

namespace {

// Set by the first instance constructed and cleared only by that instance's destructor.
std::atomic<PakInterface*> g_instance{nullptr};

// One lock over every instance's directory and archive list and over the
// folder file list: opens, existence tests and search steps share it;
// adding a pak, scanning the folder and destroying an instance take it alone.
std::shared_mutex& table_lock() {
    // Built on first use, so it is ready for instances made while other globals are still being
    // initialised.
    static std::shared_mutex lock;
    return lock;
}

struct FolderFiles {
    std::string root;                       // ends in "/"
    std::map<std::string, std::string> map; // key -> real relative path
};
// Callers hold table_lock: shared to look something up, alone to replace or clear the list.
FolderFiles& folder_files() {
    static FolderFiles files;
    return files;
}

// Creates the process-wide instance when the program is loaded.
struct CreateInstance {
    CreateInstance() {
        // The constructor stores its own address in g_instance, so the result of new needs no
        // keeping here.
        if (!g_instance.load())
            new PakInterface;
    }
} g_create_instance;

void warn(const std::string& text) {
    tavik::log_text_entry(tavik::warning_log, text) << std::endl;
}

// Any other mode, "r+" included, counts as writing, and Open then sends it straight to disk
// without a look into the paks.
bool is_read_mode(const std::string& mode) {
    return platform::ascii_icompare(mode, "r") == 0 || platform::ascii_icompare(mode, "rb") == 0 ||
           platform::ascii_icompare(mode, "rt") == 0;
}

// Tells the paths that pak_fopen opens without asking the instance: those with a colon, a leading
// "\\\\" pair or a leading slash. A single leading backslash still goes to the instance. path[1]
// is read only after a leading backslash, so an empty path is read no further than its terminator.
bool goes_to_disk(const char* path) {
    return std::strchr(path, ':') != nullptr || (path[0] == '\\' && path[1] == '\\') ||
           path[0] == '/';
}

PakFileHandle* open_disk(const std::string& path, const std::string& mode) {
    const std::string real = platform::resolve_path_nocase(path);
    FILE* f = nullptr;
    if (is_read_mode(mode)) {
        // Through the platform's open, which takes nothing but a regular
        // file and never waits on a named pipe.
        const platform::FileHandle fd = platform::file_open(real, true, false, false);
        if (fd == platform::kInvalidFile)
            return nullptr;
        // The stream takes over the descriptor only when fdopen succeeds; on failure it is still
        // open and has to be closed here.
        f = ::fdopen(fd, "rb");
        if (!f) {
            platform::file_close(fd);
            return nullptr;
        }
    } else {
        // A writer creates the file: only something that stands there and
        // is no file is refused.
        struct stat st;
        if (::stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return nullptr;
        f = std::fopen(real.c_str(), mode.c_str());
        if (!f)
            return nullptr;
    }
    auto* h = new PakFileHandle;
    h->file = f;
    // True for "r" and "rt" in either case, false for "rb" and for writers. The C library on this
    // platform does not translate line ends, so disk_getc does it for handles with this flag.
    h->textMode = is_read_mode(mode) && mode.find('b') == std::string::npos &&
                  mode.find('B') == std::string::npos;
    return h;
}

// Disk reads: text mode turns CR LF into LF.
int disk_getc(PakFileHandle* h) {
    int c = std::getc(h->file);
    if (c == '\r' && h->textMode) {
        // The character after a carriage return has to be read to decide. CR LF comes out as one
        // LF; for CR followed by "A" the "A" is pushed back, and the CR itself is returned.
        const int next = std::getc(h->file);
        if (next == '\n')
            return '\n';
        if (next != EOF)
            std::ungetc(next, h->file);
    }
    return c;
}

std::size_t entry_left(const PakFileHandle* h) {
    return h->position >= h->entry.size ? 0 : static_cast<std::size_t>(h->entry.size - h->position);
}

// Drops every carriage return, lone ones too, whereas disk_getc drops only those before a line
// feed. The result is 0 to 255, or -1 at the end, which also comes when nothing but carriage
// returns was left.
int entry_getc(PakFileHandle* h) {
    while (h->position < h->entry.size) {
        const uint8_t c = h->data[h->position++] ^ kPakKey;
        if (c != 13)
            return c;
    }
    return -1;
}

std::string ascii_upper_key(const std::string& s) {
    return platform::ascii_upper(s);
}

// The dot counts only after the last separator: "a\\b.txt" gives "a\\b", while "a.b\\c" stays
// whole because its dot belongs to a folder name.
std::string strip_extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot);
    return path;
}

void fill_time(FILETIME& ft, uint64_t t) {
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
}

// The directory's fields, each byte stored XOR the key: a field of n bytes
// reads as its stored value XOR n copies of the key.
template <typename T> bool read_field(tavik::ByteReader& in, T& value) {
    if (!in.le(value))
        return false;
    // The multiplication puts the key into all eight bytes, and the cast keeps as many of them as
    // T has, so one template serves the one-byte flags and the wider fields.
    value = T(value ^ T(0x0101010101010101ull * kPakKey));
    return true;
}

bool read_name(tavik::ByteReader& in, std::string& name, std::size_t size) {
    if (!in.text(name, size))
        return false;
    for (char& c : name)
        c = char(uint8_t(c) ^ kPakKey);
    return true;
}

} // namespace

// Returns false only for a wrong magic or version. A directory that breaks off still returns true,
// with truncated set and the records read completely up to that point, so the caller can use what
// is there. Offsets in the records count from dataStart, not from the start of the file.
bool ReadPakDirectory(const uint8_t* bytes, std::size_t length, std::vector<PakRecord>& records,
                      uint64_t& dataStart, bool& truncated, bool* checkStated) {
    records.clear();
    truncated = false;
    dataStart = 0;
    if (checkStated)
        *checkStated = false;
    tavik::ByteReader r(bytes, length);
    uint32_t magic = 0, version = 0;
    read_field(r, magic);
    read_field(r, version);
    if (magic != kPakMagic || version != kPakVersion)
        return false;
    uint64_t offset = 0;
    for (;;) {
        uint8_t flags = 0;
        if (!read_field(r, flags)) {
            truncated = true;
            break;
        }
        // The flags byte that ends the directory also says whether a check value follows the data.
        // No name or size comes after it, so the data starts at the next byte.
        if (flags & kPakEndOfDirectory) {
            if (checkStated)
                *checkStated = (flags & kPakCheckStated) != 0;
            break;
        }
        PakRecord rec;
        uint8_t n = 0;
        // The fields must be read in this stored order: name length, name, size, time. The ||
        // chain keeps that order and stops at the first field that does not fit.
        if (!read_field(r, n) || !read_name(r, rec.name, n) || !read_field(r, rec.size) ||
            !read_field(r, rec.fileTime)) {
            truncated = true;
            break;
        }
        // Entry data lies end to end in directory order, so offsets are not stored but summed:
        // sizes 100, 50 and 30 give offsets 0, 100 and 150.
        rec.offset = offset;
        offset += rec.size;
        records.push_back(std::move(rec));
    }
    dataStart = r.position();
    return true;
}

// dataEnd is where the last entry's data stops. A file ending exactly there passes only if its
// directory stated no check value. Otherwise the rest must be exactly kPakCheckSize bytes, a mark
// and a CRC-32. Such a tail is compared even when the directory did not state it.
bool PakCheckValueHolds(const uint8_t* bytes, std::size_t length, uint64_t dataEnd,
                        bool checkStated) {
    if (length == dataEnd)
        return !checkStated;
    if (dataEnd > length || length - dataEnd != kPakCheckSize)
        return false;
    tavik::ByteReader r(bytes + dataEnd, kPakCheckSize);
    uint32_t mark = 0, stored = 0;
    if (!read_field(r, mark) || !read_field(r, stored) || mark != kPakCheckMark)
        return false;
    // Paks are below 2 GiB: one call covers the whole file.
    const uint32_t crc = uint32_t(::crc32(0L, bytes, uInt(dataEnd)));
    // The sum covers the stored bytes, still XORed with the key, from the start of the file to
    // dataEnd; a writer has to sum the same encoded bytes.
    return crc == stored;
}

// Builds the tail that PakCheckValueHolds reads: the mark, then the CRC, each low byte first and
// XORed with the key. A CRC of 0x11223344 goes out as 44 33 22 11 before the XOR.
std::string PakCheckValueBytes(uint32_t crc) {
    std::string out;
    for (uint32_t v : {kPakCheckMark, crc})
        for (int i = 0; i < 4; ++i)
            out += char(uint8_t(v >> (8 * i)) ^ kPakKey);
    return out;
}

PakInterfaceBase::~PakInterfaceBase() = default;

// The acquire load pairs with the exchange in the constructor, so a thread that sees the pointer
// also sees the members built before it was stored.
PakInterface* get_pak_interface() {
    return g_instance.load(std::memory_order_acquire);
}

PakInterface::PakInterface() {
    PakInterface* expected = nullptr;
    // Only a null pointer is replaced: the first instance becomes the process-wide one, and one
    // made while it stands stays private.
    g_instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

PakInterface::~PakInterface() {
    std::unique_lock lock(table_lock());
    // A private instance finds another address in g_instance and leaves it alone. The entries are
    // cleared before the archives because they point at them.
    PakInterface* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    directory_.clear();
    for (auto& a : archives_) {
        ::munmap(const_cast<uint8_t*>(a->view), a->length);
        ::close(a->fd);
    }
    archives_.clear();
}

// Returns whether the file was mapped and its directory recognised. Damage found after that is
// told through status alone: the call still returns true, and the entries that lie within the file
// are added. Without a status pointer the caller learns of such damage only from the log.
bool PakInterface::AddPakFile(const std::string& path, PakStatus* told, PakCheck check) {
    PakStatus untold = PakStatus::kGood;
    PakStatus& status = told ? *told : untold;
    const std::string real = platform::resolve_path_nocase(path);
    // A named pipe in the pak's place must not hold the start: it is opened
    // without waiting and then refused as no file.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // errno has to be read before any other call can change it. A path that runs through
        // something that is no folder counts as missing too.
        status = errno == ENOENT || errno == ENOTDIR ? PakStatus::kMissing : PakStatus::kUnreadable;
        return false;
    }
    struct stat st;
    const bool isFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!isFile || st.st_size <= 0) {
        status = isFile ? PakStatus::kDamaged : PakStatus::kUnreadable;
        ::close(fd);
        return false;
    }
    // PakEntry holds start and size as int32_t, so the largest file that fits has 2147483647
    // bytes, one less than this limit.
    if (st.st_size >= (1LL << 31)) {
        warn("pak \"" + path + "\" is 2 GiB or larger and cannot be read");
        status = PakStatus::kDamaged;
        ::close(fd);
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(st.st_size);
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        status = PakStatus::kUnreadable;
        ::close(fd);
        return false;
    }
    auto archive = std::make_unique<PakArchive>();
    // The descriptor stays open beside the mapping; the instance's destructor releases both.
    archive->fd = fd;
    archive->view = static_cast<const uint8_t*>(view);
    archive->length = length;
    archive->path = path;

    std::vector<PakRecord> records;
    uint64_t dataStart = 0;
    bool truncated = false;
    bool checkStated = false;
    const bool ok =
        ReadPakDirectory(archive->view, length, records, dataStart, truncated, &checkStated);

    // Mapping and decoding are done before the lock is taken, so other threads' opens wait only
    // while the tables are filled.
    std::unique_lock lock(table_lock());
    // The entries keep this plain pointer. The archive is held through a unique_ptr, so it keeps
    // its address when archives_ grows.
    const PakArchive* a = archive.get();
    archives_.push_back(std::move(archive));

    // The pak's own entry: its base name, covering the whole file.
    const std::size_t cut = path.find_last_of("/\\");
    PakEntry own;
    own.archive = a;
    own.name = cut == std::string::npos ? path : path.substr(cut + 1);
    own.start = 0;
    own.size = static_cast<int32_t>(length);
    directory_[ascii_upper_key(own.name)] = own;
    // The file's own entry is already in place here, so even a file with an unknown header can be
    // opened whole under its base name. The archive must therefore stay mapped.
    if (!ok) {
        status = PakStatus::kDamaged;
        return false;
    }

    status = truncated ? PakStatus::kDamaged : PakStatus::kGood;
    uint64_t dataEnd = dataStart;
    for (const PakRecord& rec : records) {
        // Set before the bounds test, so after the loop it is the end of the last record as the
        // directory states it, whether or not that record was skipped.
        dataEnd = dataStart + rec.offset + rec.size;
        const uint64_t start = dataStart + rec.offset;
        // Testing start first keeps the unsigned subtraction from wrapping. With length 1000 and
        // start 900, 100 bytes are left, so a size of 200 is skipped and a size of 100 is kept.
        if (start > length || rec.size > length - start) {
            warn("pak \"" + path + "\": entry \"" + rec.name +
                 "\" lies outside the file and is skipped");
            status = PakStatus::kDamaged;
            continue;
        }
        PakEntry e;
        e.archive = a;
        e.name = rec.name;
        e.fileTime = rec.fileTime;
        e.start = static_cast<int32_t>(start);
        e.size = static_cast<int32_t>(rec.size);
        // An entry with the same key is replaced, so a pak added later wins over an earlier one,
        // and a later record wins within one pak.
        directory_[ascii_upper_key(rec.name)] = e;
    }
    if (truncated)
        warn("pak \"" + path + "\": directory cut off by the end of the file");
    // The check value is tested only when nothing else was wrong, since dataEnd means little after
    // a cut directory or an entry outside the file. A mismatch changes the status and is logged,
    // but the entries stay in the directory.
    if (status == PakStatus::kGood) {
        const char* problem = nullptr;
        if (check == PakCheck::kDemanded && !checkStated)
            problem = "it states no check value, which it must carry";
        else if (!PakCheckValueHolds(a->view, length, dataEnd, checkStated))
            problem = length == dataEnd ? "its check value is missing"
                                        : "its bytes have changed since it was written";
        if (problem) {
            warn("pak \"" + path + "\": " + problem);
            status = PakStatus::kDamaged;
        }
    }
    return true;
}

PakStatus CheckPakFile(const std::string& path, PakCheck check) {
    // A private instance: the process-wide one is left as it is.
    PakInterface scratch;
    // The result of AddPakFile can be dropped because it sets the status on every path. The
    // mapping goes when scratch is destroyed.
    PakStatus status = PakStatus::kGood;
    scratch.AddPakFile(path, &status, check);
    return status;
}

// Returns copies in key order, among them each pak's own whole-file entry unless a later name
// replaced it. Their archive pointers hold only while this instance lives.
std::vector<PakEntry> PakInterface::Entries() const {
    std::shared_lock lock(table_lock());
    std::vector<PakEntry> out;
    out.reserve(directory_.size());
    for (const auto& [key, e] : directory_)
        out.push_back(e);
    return out;
}

// A pak entry wins over a file on disk of the same name. Modes other than plain reading skip both
// tables, so a written file is not read back through the paks while an entry has its name.
PakFileHandle* PakInterface::Open(const std::string& path, const std::string& mode) {
    if (!is_read_mode(mode))
        return open_disk(path, mode);
    const std::string key = NormalizePath(path);
    std::string diskPath = path;
    {
        std::shared_lock lock(table_lock());
        const auto it = directory_.find(key);
        if (it != directory_.end()) {
            auto* h = new PakFileHandle;
            h->inPak = true;
            h->entry = it->second;
            // The handle reads straight from the mapping. No bytes are copied or decoded until a
            // read asks for them.
            h->data = it->second.archive->view + it->second.start;
            return h;
        }
        const FolderFiles& ff = folder_files();
        // Once a folder has been scanned, its list decides for relative names: one that is not
        // listed is refused without trying the disk. A listed one is opened by its real spelling
        // under the scanned root.
        if (!ff.map.empty() && IsRelativeKey(key)) {
            const auto f = ff.map.find(key);
            if (f == ff.map.end())
                return nullptr;
            diskPath = ff.root + f->second;
        }
    }
    return open_disk(diskPath, mode);
}

int PakInterface::Close(PakFileHandle* file) {
    if (!file)
        return -1;
    // A handle into a pak owns no FILE and no part of the mapping, so deleting it is enough.
    if (file->file)
        std::fclose(file->file);
    delete file;
    return 0;
}

namespace {

// Origins 0, 1 and 2 mean start, current position and end. In a pak the target is computed in 64
// bits and clamped, and the call reports success: in an entry of 100 bytes at position 90, moving
// on by 20 ends at 100.
int handle_seek(PakFileHandle* file, long offset, int origin) {
    if (!file->inPak)
        return std::fseek(file->file, offset, origin);
    int64_t pos = file->position;
    switch (origin) {
    case 0:
        pos = offset;
        break;
    case 1:
        pos += offset;
        break;
    case 2:
        pos = static_cast<int64_t>(file->entry.size) + offset;
        break;
    default:
        break;
    }
    file->position = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, file->entry.size));
    return 0;
}

int handle_tell(PakFileHandle* file) {
    if (!file->inPak)
        return static_cast<int>(std::ftell(file->file));
    return file->position;
}

// Counts whole items like fread, but may consume part of one: with 18 bytes left in a pak entry,
// 10 items of 4 bytes copy all 18, move to the end and return 4. Carriage returns in a pak entry
// are kept here, unlike in handle_getc.
std::size_t handle_read(void* buffer, std::size_t size, std::size_t count, PakFileHandle* file) {
    if (size == 0 || count == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // A product too large for size_t is replaced by the largest value; the bytes left then limit
    // the read.
    const std::size_t want = count > SIZE_MAX / size ? SIZE_MAX : size * count;
    if (!file->inPak) {
        if (!file->textMode)
            return std::fread(buffer, size, count, file->file);
        // Text mode goes through disk_getc one character at a time, so that CR LF shrinks to LF
        // and the count is taken after the change.
        std::size_t got = 0;
        while (got < want) {
            const int c = disk_getc(file);
            if (c == EOF)
                break;
            out[got++] = static_cast<uint8_t>(c);
        }
        return got / size;
    }
    const std::size_t n = std::min(entry_left(file), want);
    const uint8_t* in = file->data + file->position;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = in[i] ^ kPakKey;
    file->position += static_cast<int32_t>(n);
    return n / size;
}

int handle_getc(PakFileHandle* file) {
    return file->inPak ? entry_getc(file) : disk_getc(file);
}

// Reads one 16-bit unit, low byte first, and skips units equal to 13. A single byte left at the
// end cannot form a unit: it is consumed and 0xFFFF is returned. A stored unit of 0xFFFF looks the
// same to the caller as the end.
uint16_t handle_getwc(PakFileHandle* file) {
    for (;;) {
        uint8_t b[2];
        if (file->inPak) {
            if (entry_left(file) < 2) {
                file->position = file->entry.size;
                return 0xFFFF;
            }
            b[0] = file->data[file->position] ^ kPakKey;
            b[1] = file->data[file->position + 1] ^ kPakKey;
            file->position += 2;
        } else {
            const int lo = std::getc(file->file);
            const int hi = lo == EOF ? EOF : std::getc(file->file);
            if (hi == EOF)
                return 0xFFFF;
            b[0] = static_cast<uint8_t>(lo);
            b[1] = static_cast<uint8_t>(hi);
        }
        const uint16_t unit = tavik::load_le<uint16_t>(b);
        if (unit != 13)
            return unit;
    }
}

// Steps back one byte instead of storing c, so the next read returns what the file holds there.
// This also works after skipped carriage returns: for CR "A" in a pak, reading gives "A" at
// position 2, stepping back gives 1, and "A" is read again.
int handle_ungetc(int c, PakFileHandle* file) {
    if (file->inPak) {
        if (file->position > 0)
            --file->position;
    } else if (std::ftell(file->file) > 0) {
        std::fseek(file->file, -1, SEEK_CUR);
    }
    return c;
}

char* handle_gets(char* buffer, int size, PakFileHandle* file) {
    if (size < 1) {
        if (buffer && size == 0)
            buffer[0] = 0;
        return buffer;
    }
    // Null only when the end came before any character was stored; a size
    // of 1 has room for the terminator alone and reads nothing.
    int stored = 0;
    bool at_end = false;
    // One place is kept for the terminator, and a line feed is stored with its line. With size 4,
    // "abcdef" and a line feed come out as "abc", "def" and the line feed alone.
    while (stored < size - 1) {
        int c;
        if (file->inPak) {
            c = entry_getc(file); // carriage returns dropped
        } else {
            c = disk_getc(file);
        }
        if (c < 0) {
            at_end = true;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[stored] = 0;
    return stored == 0 && at_end ? nullptr : buffer;
}

// The two kinds differ: an entry in a pak is at its end as soon as the position reaches its size,
// while a disk file reports it only after a read has run into the end.
int handle_eof(PakFileHandle* file) {
    if (!file->inPak)
        return std::feof(file->file);
    return file->position >= file->entry.size ? 1 : 0;
}

} // namespace

bool PakInterface::IsInPak(const std::string& path) {
    const std::string key = NormalizePath(path);
    std::shared_lock lock(table_lock());
    return directory_.count(key) != 0;
}

// Looks in the same places and the same order as Open. The folder list holds folders as well as
// files, so a scanned folder counts as existing too.
bool PakInterface::Exists(const std::string& path) {
    const std::string key = NormalizePath(path);
    std::string diskPath = path;
    {
        std::shared_lock lock(table_lock());
        if (directory_.count(key))
            return true;
        const FolderFiles& ff = folder_files();
        if (!ff.map.empty() && IsRelativeKey(key)) {
            const auto f = ff.map.find(key);
            if (f == ff.map.end())
                return false;
            diskPath = ff.root + f->second;
        }
    }
    return platform::GetFileAttributesA(diskPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PakInterface::IsInPakAnyExtension(const std::string& path) {
    const std::string key = NormalizePath(strip_extension(path));
    std::shared_lock lock(table_lock());
    const auto it = directory_.lower_bound(key);
    return it != directory_.end() && strip_extension(it->first) == key;
}

// Reports the next pak entry for a pattern with a star; without one it returns false and the
// search moves to the disk. For "IMG\\B*.PNG" the prefix is "IMG\\B", and the key "IMG\\BALL.PNG"
// leaves "ALL.PNG" after the star. The "B" between the last backslash and the star is put back in
// front, so the name reported is "BALL.PNG".
bool PakInterface::PakStep(PakFindHandle* search, WIN32_FIND_DATAA* data) {
    std::shared_lock lock(table_lock());
    const std::string& pattern = search->pattern;
    const std::size_t star = pattern.find('*');
    if (star == std::string::npos)
        return false;
    const std::string prefix = pattern.substr(0, star);
    auto it = directory_.lower_bound(prefix);
    if (search->started) {
        // Goes on after the key reported last. If that key is gone, the pak part of the search
        // ends.
        const auto last = directory_.find(search->lastKey);
        if (last == directory_.end())
            return false;
        it = std::next(last);
    }
    const std::string ext = pattern.substr(star + 1);
    const std::size_t fixed = pattern.rfind('\\', star);
    const std::size_t fixStart = fixed == std::string::npos ? 0 : fixed + 1;
    for (; it != directory_.end(); ++it) {
        const std::string& key = it->first;
        if (key.compare(0, prefix.size(), prefix) != 0)
            break; // keys are ordered: no later key has the prefix
        std::string rest = key.substr(star);
        const std::size_t bs = rest.find('\\');
        const bool folder = bs != std::string::npos;
        // A backslash after the star means the entry lies in a subfolder, and the folder is
        // reported instead. For "IMG\\*" both "IMG\\UI\\OK.PNG" and "IMG\\UI\\NO.PNG" stand for
        // "UI", and seenFolders lets it through once.
        if (folder) {
            rest.resize(bs);
            if (!search->seenFolders.insert(rest).second)
                continue;
        }
        if (!ext.empty() && ext != ".*" && rest.find(ext) == std::string::npos)
            continue;
        data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
        fill_time(data->ftCreationTime, it->second.fileTime);
        fill_time(data->ftLastAccessTime, it->second.fileTime);
        fill_time(data->ftLastWriteTime, it->second.fileTime);
        data->nFileSizeLow = static_cast<DWORD>(it->second.size);
        const std::string name = key.substr(fixStart, star - fixStart) + rest;
        std::strncpy(data->cFileName, name.c_str(), sizeof data->cFileName - 1);
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand.
        data->cFileName[sizeof data->cFileName - 1] = 0;
        search->lastKey = key;
        search->started = true;
        return true;
    }
    return false;
}

// The handle returned is a PakFindHandle even when the match came from disk, so it must go to this
// class's FindNext and FindEnd, not to the platform's. When nothing matches, it is deleted here
// and the caller has nothing to end.
HANDLE PakInterface::FindFirst(const std::string& pattern, WIN32_FIND_DATAA* data) {
    auto* search = new PakFindHandle;
    search->pattern = NormalizePath(pattern);
    if (PakStep(search, data))
        return search;
    search->diskTried = true;
    search->disk = platform::FindFirstFileA(search->pattern.c_str(), data);
    if (search->disk == INVALID_HANDLE_VALUE) {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

bool PakInterface::FindNext(HANDLE handle, WIN32_FIND_DATAA* data) {
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    auto* search = static_cast<PakFindHandle*>(handle);
    if (search->disk != INVALID_HANDLE_VALUE)
        return platform::FindNextFileA(search->disk, data);
    // The disk was tried and had no match. Without this test a further call would start the pak
    // step again.
    if (search->diskTried)
        return false;
    if (PakStep(search, data))
        return true;
    // The pak entries are used up, so the same handle moves on to the disk, and its first match is
    // this call's result.
    search->diskTried = true;
    search->disk = platform::FindFirstFileA(search->pattern.c_str(), data);
    return search->disk != INVALID_HANDLE_VALUE;
}

bool PakInterface::FindEnd(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    auto* search = static_cast<PakFindHandle*>(handle);
    if (search->disk != INVALID_HANDLE_VALUE)
        platform::FindClose(search->disk);
    delete search;
    return true;
}

// Makes the key under which tables are searched: upper case, single backslashes, ".." resolved,
// and relative to the current folder when the path lies in it. With the current folder
// "/games/app", "/Games/App/img//a.png" becomes "IMG\\A.PNG".
std::string NormalizePath(const std::string& path) {
    std::string p = path;
    const bool drive = p.size() >= 2 && p[1] == ':';
    if (drive || (!p.empty() && (p[0] == '/' || p[0] == '\\'))) {
        // The added slash makes the match end at a whole folder name, so "/games/app" is not taken
        // as the start of "/games/apples/x".
        const std::string cur = platform::current_folder() + "/";
        bool match = cur.size() > 1 && p.size() >= cur.size();
        for (std::size_t i = 0; match && i < cur.size(); ++i) {
            const char a = p[i] == '\\' ? '/' : platform::ascii_lower(p[i]);
            const char b = cur[i] == '\\' ? '/' : platform::ascii_lower(cur[i]);
            match = a == b;
        }
        if (match)
            p.erase(0, cur.size());
    }
    std::string out;
    out.reserve(p.size());
    bool afterSep = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '/' || c == '\\') {
            if (!afterSep)
                out += '\\';
            afterSep = true;
        } else if (c == '.' && afterSep && i + 1 < p.size() && p[i + 1] == '.') {
            // Drops the separator and then the last folder: "a/b/../c" has reached "A\\B\\",
            // becomes "A\\B", then "A\\". afterSep stays true, so the slash after ".." adds
            // nothing, and the result is "A\\C". A ".." at the very start of the path is copied as
            // it stands, because no separator came before it.
            if (out.size() > 1 && out.back() == '\\')
                out.pop_back();
            const std::size_t b = out.rfind('\\');
            if (b == std::string::npos)
                out.clear();
            else
                out.resize(b + 1);
            ++i;
        } else {
            out += platform::ascii_upper(c);
            afterSep = false;
        }
    }
    return out;
}

// Only such keys are looked up in the folder list; others, with a leading backslash or a colon,
// are left to the disk.
bool IsRelativeKey(const std::string& key) {
    return (key.empty() || key[0] != '\\') && key.find(':') == std::string::npos;
}

namespace {

// Lists everything below root + rel, folders included, under normalised keys. rel is empty or ends
// in a slash, because the paths are simply joined.
void scan(const std::string& root, const std::string& rel, std::set<std::pair<dev_t, ino_t>>& seen,
          std::map<std::string, std::string>& out) {
    DIR* dir = ::opendir((root + rel).c_str());
    if (!dir)
        return;
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || IsSkippedScanName(name))
            continue;
        const std::string relPath = rel + name;
        struct stat st;
        if (::stat((root + relPath).c_str(), &st) != 0)
            continue;
        out[NormalizePath(relPath)] = relPath;
        // stat follows links, so a link back to a folder above would recurse without end. Device
        // and inode identify the folder: it is listed again under its new name but entered only
        // once.
        if (S_ISDIR(st.st_mode) && seen.insert({st.st_dev, st.st_ino}).second)
            folders.push_back(relPath + "/");
    }
    ::closedir(dir);
    // Subfolders are entered after closedir, so one directory is open at a time however deep the
    // tree is.
    for (const std::string& f : folders)
        scan(root, f, seen, out);
}

} // namespace

bool IsSkippedScanName(const std::string& name) {
    // The test is for a part of the name and minds the case: "a.bak2" is skipped, "A.BAK" is not.
    for (const char* s : {".svn", ".bak", "Thumbs.db", "_prepared"})
        if (name.find(s) != std::string::npos)
            return true;
    return false;
}

void ScanFolderFiles(const std::string& root) {
    std::string base = root.empty() ? platform::executable_folder() : root;
    if (base.empty() || base.back() != '/')
        base += '/';
    std::map<std::string, std::string> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    struct stat st;
    // The root is marked as seen first, so a link inside the tree that leads back to it is not
    // entered.
    if (::stat(base.c_str(), &st) == 0)
        seen.insert({st.st_dev, st.st_ino});
    scan(base, std::string(), seen, files);
    // The slow scan ran on local tables; the lock covers only the exchange, and root and map
    // change together.
    std::unique_lock lock(table_lock());
    folder_files().root = base;
    folder_files().map = std::move(files);
}

bool HasFolderFiles() {
    std::shared_lock lock(table_lock());
    return !folder_files().map.empty();
}

void ClearFolderFiles() {
    std::unique_lock lock(table_lock());
    // With the map empty, Open and Exists stop consulting the list and send relative paths to the
    // disk again.
    folder_files().map.clear();
    folder_files().root.clear();
}

// Free functions.

PakFileHandle* pak_fopen(const char* path, const char* mode) {
    if (!path || !mode)
        return nullptr;
    PakInterface* pi = get_pak_interface();
    if (pi && !goes_to_disk(path))
        return pi->Open(path, mode);
    return open_disk(path, mode);
}

int pak_fclose(PakFileHandle* file) {
    if (!file)
        return EOF;
    if (PakInterface* pi = get_pak_interface())
        return pi->Close(file);
    const int r = file->file ? std::fclose(file->file) : 0;
    delete file;
    return r;
}

// These calls take no lock and change only the handle, so one handle must not be used by two
// threads at once.
int PakInterface::Seek(PakFileHandle* file, long offset, int origin) {
    return handle_seek(file, offset, origin);
}
int PakInterface::Tell(PakFileHandle* file) {
    return handle_tell(file);
}
std::size_t PakInterface::Read(void* buffer, std::size_t size, std::size_t count,
                               PakFileHandle* file) {
    return handle_read(buffer, size, count, file);
}
int PakInterface::GetChar(PakFileHandle* file) {
    return handle_getc(file);
}
uint16_t PakInterface::GetWideChar(PakFileHandle* file) {
    return handle_getwc(file);
}
int PakInterface::UngetChar(int c, PakFileHandle* file) {
    return handle_ungetc(c, file);
}
char* PakInterface::GetLine(char* buffer, int size, PakFileHandle* file) {
    return handle_gets(buffer, size, file);
}
int PakInterface::AtEnd(PakFileHandle* file) {
    return handle_eof(file);
}

// Without an instance, handles are served by the same reading rules.
int pak_fseek(PakFileHandle* file, long offset, int origin) {
    if (!file)
        return -1;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->Seek(file, offset, origin) : handle_seek(file, offset, origin);
}
int pak_ftell(PakFileHandle* file) {
    if (!file)
        return -1;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->Tell(file) : handle_tell(file);
}
std::size_t pak_fread(void* buffer, std::size_t size, std::size_t count, PakFileHandle* file) {
    if (!file || !buffer)
        return 0;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->Read(buffer, size, count, file) : handle_read(buffer, size, count, file);
}
int pak_fgetc(PakFileHandle* file) {
    if (!file)
        return EOF;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->GetChar(file) : handle_getc(file);
}
uint16_t pak_fgetwc(PakFileHandle* file) {
    if (!file)
        return 0xFFFF;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->GetWideChar(file) : handle_getwc(file);
}
int pak_ungetc(int c, PakFileHandle* file) {
    if (!file)
        return EOF;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->UngetChar(c, file) : handle_ungetc(c, file);
}
char* pak_fgets(char* buffer, int size, PakFileHandle* file) {
    if (!file || !buffer)
        return nullptr;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->GetLine(buffer, size, file) : handle_gets(buffer, size, file);
}
int pak_feof(PakFileHandle* file) {
    // A null handle counts as being at its end, so a loop that reads until the end stops at once.
    if (!file)
        return 1;
    PakInterface* pi = get_pak_interface();
    return pi ? pi->AtEnd(file) : handle_eof(file);
}
bool pak_file_exists(const char* path) {
    if (!path)
        return false;
    if (PakInterface* pi = get_pak_interface())
        return pi->Exists(path);
    return platform::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace paklib
