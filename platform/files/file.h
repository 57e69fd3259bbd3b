// Files and folders on disk: the calls behind the core library's file layer.
// Paths reach these functions with "/" separators. Failures return -1 or
// false and leave the reason in platform::last_error().
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// Opens a file. Writing creates it when missing (0666 before the umask) and
// takes an exclusive advisory lock: a file that another writer holds fails
// with EBUSY, also within one process. Truncation happens only once the lock
// is held. Reading alone takes no lock. Only a regular file opens: a folder
// fails with EISDIR, a named pipe, device or socket with EINVAL (or ENXIO),
// without ever waiting for the other end of a pipe.
FileHandle file_open(const std::string& path, bool read, bool write, bool truncate);
// Creates a file for writing only when no file of that name exists (never
// opening an existing one, so nothing written by another process is lost).
FileHandle file_create_new(const std::string& path);
bool file_close(FileHandle file);
// One read; -1 on failure, 0 at the end.
int64_t file_read(FileHandle file, void* buffer, std::size_t count);
// Writes until everything is written (moving to the end before every attempt
// when `append`); returns the bytes written, fewer on failure.
std::size_t file_write(FileHandle file, const void* data, std::size_t count, bool append);
// origin: 0 begin, 1 current, 2 end. The new position or -1.
int64_t file_seek(FileHandle file, int64_t offset, int origin);
// The size, or -1.
int64_t file_size(FileHandle file);

// What file_read_at_most did.
enum class FileRead { whole, not_opened, too_large, read_failed };
// Reads a whole file of at most `limit` bytes into `bytes` (replacing what it
// held). A larger file is refused by its size before a byte is read, and one
// that grows past the limit while it is read is refused then: `bytes` is empty
// unless the result is `whole`. After not_opened or read_failed, errno holds
// the reason.
FileRead file_read_at_most(const std::string& path, uint64_t limit, std::string& bytes);
bool file_sync(FileHandle file);
// Flushes a folder's entries (names made, renamed or removed) to the disk.
bool folder_sync(const std::string& path);

// True when another writer holds the file (an exclusive lock on a fresh
// read-only descriptor fails).
bool file_is_held(const std::string& path);
// Opens a file for reading and takes a shared lock on it, so that
// file_is_held reports it until the handle is closed (file_close). Other
// programs are not kept out. kInvalidFile when the file cannot be opened.
FileHandle file_hold(const std::string& path);
// Adds the owner's write permission to an existing file that lacks it.
// False when the file is missing or its mode cannot be changed.
bool file_make_owner_writable(const std::string& path);

bool path_exists(const std::string& path);
// True for a device, a named pipe or a socket (links followed): names that
// are not files and that no file operation may move or replace.
bool is_device_or_pipe(const std::string& path);
// Last-write time as a Windows file time (100 ns since 1601); 0 when none.
uint64_t path_write_time(const std::string& path);
bool file_delete(const std::string& path);
// Copies a file; an existing target fails unless `overwrite`. The target is
// replaced only once the whole copy is written.
bool file_copy(const std::string& source, const std::string& target, bool overwrite);
// Moves a file or folder; an existing target fails. A file on another file
// system is copied and then deleted.
bool file_move(const std::string& source, const std::string& target);
bool folder_create(const std::string& path);
// The name a damaged file is kept under beside itself: path + ".bad" when no
// entry of that name exists, else the first free of ".bad.1", ".bad.2", ...,
// so that a second set-aside never replaces the copy kept by the first.
std::string set_aside_name(const std::string& path);
bool folder_remove(const std::string& path);

struct FolderEntry {
    enum Kind { file, folder, link };
    std::string name;
    Kind kind;
};
// Every entry of a folder except "." and "..", typed without following links.
bool folder_entries(const std::string& path, std::vector<FolderEntry>& entries);

// Test hook: opens of files directly in these folders fail with EACCES (the
// tests run as root, where read-only folders never fail). Empty: none.
void set_failing_open_folders(std::vector<std::string> folders);

} // namespace platform
