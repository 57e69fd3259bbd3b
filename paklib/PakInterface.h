// The file layer of the whole program. Data files are served out of pak
// archives (whole files mapped read-only, every byte XORed with 0x5D) and,
// for paths no loaded pak holds, from the disk. The free functions mirror
// the C library's stream functions so that C-style readers use them as is.
//
// Paths are looked up by their normalised key: runs of "/" and "\" become
// one backslash, ".." removes the folder before it, letters are upper-cased.
// Disk access turns "\" into "/" and resolves path components ignoring case.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/findfile.h"

namespace paklib {

inline constexpr uint8_t kPakKey = 0x5D;
inline constexpr uint32_t kPakMagic = 0xBAC04AC0u;
inline constexpr uint32_t kPakVersion = 0;
// The directory ends with a flags byte whose bit 7 marks the end; of its
// other bits, which the format leaves to the writer, bit 6 states that the
// pak ends with its check value. The statement sits before the data, where
// no cut of the file's end can take it away.
inline constexpr uint8_t kPakEndOfDirectory = 0x80;
inline constexpr uint8_t kPakCheckStated = 0x40;
// The check value follows the last entry's data: this mark and the CRC-32
// of every byte before the mark, both 4 bytes and stored XOR the key like
// the directory's fields. A pak whose bytes no longer give that value, one
// with other bytes after its data, and one that states a check value and
// ends with its data, are damaged. A pak that states none may end with its
// data (a patch pak made elsewhere): only a reader that demands a check
// value, as the start does of the shipped paks, refuses it.
inline constexpr uint32_t kPakCheckMark = 0x4B435651u; // "QVCK"
inline constexpr std::size_t kPakCheckSize = 8;

struct PakArchive;

struct PakEntry {
    const PakArchive* archive = nullptr;
    std::string name;      // as stored in the directory
    uint64_t fileTime = 0; // Windows FILETIME
    int32_t start = 0;     // offset of the data in the archive's view
    int32_t size = 0;
};

struct PakArchive {
    int fd = -1;
    const uint8_t* view = nullptr;
    std::size_t length = 0;
    std::string path;
};

// An open file: a pak entry (copied at open, so a later pak that replaces the
// key does not change what this handle reads) or a disk file.
struct PakFileHandle {
    bool inPak = false;
    PakEntry entry;
    const uint8_t* data = nullptr; // the entry's scrambled bytes
    int32_t position = 0;
    FILE* file = nullptr;
    bool textMode = false; // disk file opened "r" or "rt": CR LF reads as LF
};

struct PakFindHandle;

// What AddPakFile found: a whole pak; no file; something that cannot be read
// as a file (no permission, a folder in its place); or a damaged pak (empty,
// a wrong magic or version, a directory cut off, entries past the end,
// bytes that no longer give its check value, a check value stated but
// missing, or none stated where the reader demands one).
enum class PakStatus { kGood, kMissing, kUnreadable, kDamaged };

// What a reader asks of a pak's check value: that it holds where the pak
// states one, or that the pak states one at all (the paks the game ships).
enum class PakCheck { kWhereStated, kDemanded };

class PakInterfaceBase {
public:
    virtual ~PakInterfaceBase();
    // The wide form is not served by the pak layer.
    virtual PakFileHandle* Open(const std::wstring& path, const std::wstring& mode) {
        (void)path, (void)mode;
        return nullptr;
    }
    virtual PakFileHandle* Open(const std::string& path, const std::string& mode) = 0;
    virtual int Close(PakFileHandle* file) = 0;
    virtual int Seek(PakFileHandle* file, long offset, int origin) = 0;
    virtual int Tell(PakFileHandle* file) = 0;
    virtual std::size_t Read(void* buffer, std::size_t size, std::size_t count,
                             PakFileHandle* file) = 0;
    virtual int GetChar(PakFileHandle* file) = 0;
    virtual uint16_t GetWideChar(PakFileHandle* file) = 0;
    virtual int UngetChar(int c, PakFileHandle* file) = 0;
    virtual wchar_t* GetLine(wchar_t* buffer, int size, PakFileHandle* file) {
        (void)size, (void)file;
        return buffer;
    }
    virtual char* GetLine(char* buffer, int size, PakFileHandle* file) = 0;
    virtual int AtEnd(PakFileHandle* file) = 0;
    virtual bool Exists(const std::string& path) = 0;
    virtual bool IsInPak(const std::string& path) = 0;
    virtual bool IsInPakAnyExtension(const std::string& path) = 0;
    virtual HANDLE FindFirst(const std::string& pattern, WIN32_FIND_DATAA* data) = 0;
    virtual bool FindNext(HANDLE search, WIN32_FIND_DATAA* data) = 0;
    virtual bool FindEnd(HANDLE search) = 0;
};

class PakInterface : public PakInterfaceBase {
public:
    // The first instance in the process becomes the process-wide one; later
    // instances stay private. Destroying the process-wide instance clears it.
    PakInterface();
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Maps the pak and registers its entries. False when the file cannot be
    // mapped or has a wrong magic or version. Entries whose data lies outside
    // the file are skipped with a warning; a pak whose check value does not
    // hold, or that has none where `check` demands one, is added, with a
    // warning. `status`, when given, tells what was found.
    bool AddPakFile(const std::string& path, PakStatus* status = nullptr,
                    PakCheck check = PakCheck::kWhereStated);

    using PakInterfaceBase::GetLine;
    using PakInterfaceBase::Open;
    PakFileHandle* Open(const std::string& path, const std::string& mode) override;
    int Close(PakFileHandle* file) override;
    int Seek(PakFileHandle* file, long offset, int origin) override;
    int Tell(PakFileHandle* file) override;
    std::size_t Read(void* buffer, std::size_t size, std::size_t count,
                     PakFileHandle* file) override;
    int GetChar(PakFileHandle* file) override;
    uint16_t GetWideChar(PakFileHandle* file) override;
    int UngetChar(int c, PakFileHandle* file) override;
    char* GetLine(char* buffer, int size, PakFileHandle* file) override;
    int AtEnd(PakFileHandle* file) override;
    bool Exists(const std::string& path) override;
    bool IsInPak(const std::string& path) override;
    bool IsInPakAnyExtension(const std::string& path) override;
    HANDLE FindFirst(const std::string& pattern, WIN32_FIND_DATAA* data) override;
    bool FindNext(HANDLE search, WIN32_FIND_DATAA* data) override;
    bool FindEnd(HANDLE search) override;

    // The directory in key order (keys are upper-cased stored names).
    std::vector<PakEntry> Entries() const;

private:
    bool PakStep(PakFindHandle* search, WIN32_FIND_DATAA* data);

    std::map<std::string, PakEntry> directory_;
    std::vector<std::unique_ptr<PakArchive>> archives_;
};

// The process-wide instance, or null.
PakInterface* get_pak_interface();

// What AddPakFile would find in the pak at `path`, without adding it.
PakStatus CheckPakFile(const std::string& path, PakCheck check = PakCheck::kWhereStated);

// The normalised key of a path (see the top of this file). A path beginning
// with the current folder, given absolute ("/..." or with a drive colon),
// loses that folder first.
std::string NormalizePath(const std::string& path);
// True when a normalised path is relative (no leading separator or colon).
bool IsRelativeKey(const std::string& key);

// Rebuilds the folder file list: every file and folder below `root` (the
// executable's folder when empty), skipping ".svn", ".bak", "Thumbs.db" and
// "_prepared". Once built, relative paths missing from it are not looked for
// on disk.
void ScanFolderFiles(const std::string& root = std::string());
bool HasFolderFiles();
// Names the folder scan passes over with everything below them: those
// containing ".svn", ".bak", "Thumbs.db" or "_prepared".
bool IsSkippedScanName(const std::string& name);
// Forgets the folder file list (opens of relative paths reach the disk again).
void ClearFolderFiles();

PakFileHandle* pak_fopen(const char* path, const char* mode);
int pak_fclose(PakFileHandle* file);
int pak_fseek(PakFileHandle* file, long offset, int origin);
int pak_ftell(PakFileHandle* file);
std::size_t pak_fread(void* buffer, std::size_t size, std::size_t count, PakFileHandle* file);
int pak_fgetc(PakFileHandle* file);
uint16_t pak_fgetwc(PakFileHandle* file);
int pak_ungetc(int c, PakFileHandle* file);
char* pak_fgets(char* buffer, int size, PakFileHandle* file);
int pak_feof(PakFileHandle* file);
bool pak_file_exists(const char* path);

// Reads a pak's directory out of its raw (scrambled) bytes. Calls `record`
// for each complete record with the running data offset (relative to the
// data area); returns false for a wrong magic or version. `dataStart` gets
// the offset of the data area; `truncated` tells whether the directory was
// cut off by the end of the bytes; `checkStated`, when given, whether its
// terminator states a check value.
struct PakRecord {
    std::string name;
    uint32_t size = 0;
    uint64_t fileTime = 0;
    uint64_t offset = 0;
};
bool ReadPakDirectory(const uint8_t* bytes, std::size_t length, std::vector<PakRecord>& records,
                      uint64_t& dataStart, bool& truncated, bool* checkStated = nullptr);

// Whether the bytes after a pak's data (which ends at `dataEnd`) are its
// check value with every byte before it unchanged, or nothing in a pak that
// states no check value.
bool PakCheckValueHolds(const uint8_t* bytes, std::size_t length, uint64_t dataEnd,
                        bool checkStated);
// The check value's 8 stored bytes for a pak whose bytes before it are
// `crc` (zlib's CRC-32).
std::string PakCheckValueBytes(uint32_t crc);

} // namespace paklib
