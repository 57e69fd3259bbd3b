/*
 * Does file and folder work through POSIX calls, handing out raw descriptors and leaving the cause
 * of a failed system call in errno, which is why cleanup often saves errno around close. The
 * functions that return a handle first consult a folder list guarded by a mutex; those that open
 * for writing then take a flock on the new descriptor. Whole-file reads and copies are built on
 * the single read and write functions, so their handling of signals and short writes applies there
 * too. Moves try a rename first and turn to copy and delete only between file systems.
 */
#include "platform/files/file.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_hook_lock;
// Entries have already been through normal_folder, so plain string comparison is enough to find
// one.
std::vector<std::string> g_failing_folders;

// Works on the text alone, without the disk: "a/./b//" becomes "a/b". lexically_normal leaves a
// trailing slash, which is stripped here, but a lone "/" stays.
std::string normal_folder(const std::string& path) {
    std::string s = std::filesystem::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Only the direct parent counts: with "/x" listed, "/x/f" fails but "/x/y/f" does not. A bare "f"
// has an empty parent, which becomes "." so that it can match a listed ".".
bool open_fails_by_hook(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_hook_lock);
    if (g_failing_folders.empty())
        return false;
    std::string folder = std::filesystem::path(path).lexically_normal().parent_path().string();
    if (folder.empty()) {
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        folder = ".";
#pragma GCC diagnostic pop
    }
    folder = normal_folder(folder);
    for (const std::string& f : g_failing_folders)
        if (folder == f)
            return true;
    return false;
}

// The one place where write opens lock their file: an exclusive lock stands
// for the Windows share mode that refuses a second writer.
bool lock_for_writing(int fd) {
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The lock belongs to the
    // open file description, so a second open in the same process is refused as well.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return false;
    }
    return true;
}

// close may change errno, and the caller still needs the reason of the failure that came before
// it.
void close_keeping_errno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

bool copy_contents(int from, int to) {
    char buffer[65536];
    for (;;) {
        const int64_t n = file_read(from, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // file_write already retries partial writes, so a short count here means a real failure,
        // with its reason in errno for file_copy.
        if (file_write(to, buffer, static_cast<std::size_t>(n), false) !=
            static_cast<std::size_t>(n))
            return false;
    }
}

} // namespace

FileHandle file_create_new(const std::string& path) {
    if (open_fails_by_hook(path)) {
        errno = EACCES;
        return kInvalidFile;
    }
    int fd;
    do {
        // O_EXCL joins the existence test and the creation in one step: of two processes racing
        // for a name, only one succeeds.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && !lock_for_writing(fd)) {
        ::close(fd);
        errno = EBUSY;
        return kInvalidFile;
    }
    return fd;
}

FileHandle file_open(const std::string& path, bool read, bool write, bool truncate) {
    if (open_fails_by_hook(path)) {
        errno = EACCES;
        return kInvalidFile;
    }
    // Without O_NONBLOCK the open of a named pipe waits for a writer (or a
    // reader) that never comes, and no signal ends the wait.
    int flags = O_CLOEXEC | O_NONBLOCK;
    // O_CREAT comes only with writing, so a read-only open cannot make a file. With both flags
    // false the file is opened for reading.
    if (write)
        flags |= (read ? O_RDWR : O_WRONLY) | O_CREAT;
    else
        flags |= O_RDONLY;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return kInvalidFile;
    // The type is checked on the descriptor, not the path, so the file tested is the file used
    // even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder, a pipe, a device or a socket is not a file, also for reading.
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        errno = folder ? EISDIR : EINVAL;
        return kInvalidFile;
    }
    // Non-blocking mode served the open alone; the other status flags are read back first so that
    // they survive.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close_keeping_errno(fd);
        return kInvalidFile;
    }
    if (write && !lock_for_writing(fd)) {
        ::close(fd);
        errno = EBUSY;
        return kInvalidFile;
    }
    // O_TRUNC in the open call would empty the file before the lock was won, wiping what another
    // writer has there.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        close_keeping_errno(fd);
        return kInvalidFile;
    }
    return fd;
}

// close is not repeated after EINTR: Linux has released the descriptor by then, and its number may
// already belong to another open.
bool file_close(FileHandle file) {
    return file >= 0 && ::close(file) == 0;
}

// A count below the one asked for is a normal result, so callers loop until 0.
int64_t file_read(FileHandle file, void* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = ::read(file, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

FileRead file_read_at_most(const std::string& path, uint64_t limit, std::string& bytes) {
    bytes.clear();
    const FileHandle file = file_open(path, true, false, false);
    if (file == kInvalidFile)
        return FileRead::not_opened;
    // If the size cannot be read (-1), reading goes on and the check in the loop alone enforces
    // the limit.
    const int64_t size = file_size(file);
    if (size >= 0 && static_cast<uint64_t>(size) > limit) {
        close_keeping_errno(file);
        return FileRead::too_large;
    }
    char chunk[65536];
    int64_t got = 0;
    while ((got = file_read(file, chunk, sizeof chunk)) > 0) {
        // Tested before the append, so the string never passes the limit: with limit 100 and 80
        // bytes held, 20 more are taken but 30 are refused.
        if (bytes.size() + static_cast<uint64_t>(got) > limit) {
            close_keeping_errno(file);
            bytes.clear();
            return FileRead::too_large;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close_keeping_errno(file);
    if (got < 0) {
        bytes.clear();
        return FileRead::read_failed;
    }
    return FileRead::whole;
}

std::size_t file_write(FileHandle file, const void* data, std::size_t count, bool append) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        if (append && ::lseek(file, 0, SEEK_END) < 0)
            break;
        // write may take only a part: after 60 of 100 bytes the next attempt starts at p + 60 with
        // 40 left.
        const ssize_t n = ::write(file, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A result of 0 sets no errno, and trying again could loop for ever, so it is reported as
        // a full disk.
        if (n == 0) {
            errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int64_t file_seek(FileHandle file, int64_t offset, int origin) {
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(file, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t file_size(FileHandle file) {
    struct stat st;
    if (::fstat(file, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool file_sync(FileHandle file) {
    return ::fsync(file) == 0;
}

// Flushing a file does not guarantee that its name survives a crash; the folder holding the name
// needs its own fsync. An empty path means the current folder.
bool folder_sync(const std::string& path) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    close_keeping_errno(fd);
    return synced;
}

bool file_is_held(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The probe asks for an exclusive lock because that also collides with the shared lock of
    // file_hold. Errors other than EWOULDBLOCK do not count as held.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the probing lock
    return held;
}

FileHandle file_hold(const std::string& path) {
    if (open_fails_by_hook(path)) {
        errno = EACCES;
        return kInvalidFile;
    }
    // O_NONBLOCK keeps a named pipe from stalling the open; the type test below then turns it
    // away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return kInvalidFile;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close_keeping_errno(fd);
        return kInvalidFile;
    }
    (void)::flock(fd, LOCK_SH | LOCK_NB); // best effort: the open alone holds it
    return fd;
}

bool file_make_owner_writable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (st.st_mode & S_IWUSR)
        return true;
    // The mask drops the file type bits and keeps the set-id and sticky bits: mode 0444 becomes
    // 0644.
    return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// stat follows links, so a link whose target is gone counts as missing.
bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool is_device_or_pipe(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string set_aside_name(const std::string& path) {
    const std::string first = path + ".bad";
    std::string name = first;
    struct stat st;
    // lstat makes a dangling link count as taken too. With "x.bad" and "x.bad.1" present the
    // result is "x.bad.2"; nothing is created here.
    for (int n = 1; ::lstat(name.c_str(), &st) == 0; ++n)
        name = first + "." + std::to_string(n);
    return name;
}

uint64_t path_write_time(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    // Moves the zero point from 1970 to 1601: 1.5 s after the Unix epoch becomes
    // 116444736015000000. Times before 1601 give 0.
    const int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + 11644473600LL;
    if (seconds < 0)
        return 0;
    return static_cast<uint64_t>(seconds) * 10000000ULL +
           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

bool file_delete(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool file_copy(const std::string& source, const std::string& target, bool overwrite) {
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat st;
    if (::fstat(from, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            errno = EISDIR;
        close_keeping_errno(from);
        return false;
    }
    const mode_t perms = st.st_mode & 0777;
    // Written under a temporary name when an existing target is replaced, so
    // a failed copy leaves the old target whole. That name is made afresh:
    // whatever stands there (a copy cut short, or a link planted to have a
    // file of its choosing written) goes, and nothing is written through it.
    const std::string written = overwrite ? target + ".copy-tmp" : target;
    if (overwrite)
        ::unlink(written.c_str());
    // Without overwrite this is where an existing target fails, with EEXIST. The umask still
    // applies to the permissions taken from the source.
    const int to = ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perms);
    if (to < 0) {
        close_keeping_errno(from);
        return false;
    }
    bool ok = copy_contents(from, to);
    int saved = errno;
    ::close(from);
    // Some file systems report a write error only at close, so a failed close makes the copy fail
    // before the rename can replace the target.
    if (::close(to) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // The rename swaps the name in one step: a reader finds the old file or the complete new one.
    if (ok && overwrite && ::rename(written.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(written.c_str());
        errno = saved;
    }
    return ok;
}

bool file_move(const std::string& source, const std::string& target) {
    // RENAME_NOREPLACE has the kernel refuse an existing target within the rename itself, leaving
    // no gap between test and move.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system refuses the flag: test for the target ourselves.
        if (path_exists(target)) {
            errno = EEXIST;
            return false;
        }
        if (::rename(source.c_str(), target.c_str()) == 0)
            return true;
    }
    // errno comes from whichever rename ran last; only "other file system" leads on to the copy.
    if (errno != EXDEV)
        return false;
    struct stat st;
    // lstat keeps a symbolic link from being copied as the file it points to; links and folders
    // keep the EXDEV failure.
    if (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EXDEV;
        return false;
    }
    if (!file_copy(source, target, false))
        return false;
    // If the source cannot be removed, the new copy goes instead, so the file does not end up in
    // both places.
    if (::unlink(source.c_str()) != 0) {
        const int saved = errno;
        ::unlink(target.c_str());
        errno = saved;
        return false;
    }
    return true;
}

// Makes one level only and returns false for a folder that already exists.
bool folder_create(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool folder_remove(const std::string& path) {
    return ::rmdir(path.c_str()) == 0;
}

bool folder_entries(const std::string& path, std::vector<FolderEntry>& entries) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        FolderEntry::Kind kind = FolderEntry::file;
        // An entry whose lstat fails is still listed, as a file. Results are added to what the
        // vector already holds.
        if (::lstat((path + "/" + name).c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                kind = FolderEntry::link;
            else if (S_ISDIR(st.st_mode))
                kind = FolderEntry::folder;
        }
        entries.push_back({name, kind});
    }
    ::closedir(dir);
    return true;
}

// Replaces the whole list. The names are normalised before the lock is taken, so opens on other
// threads wait only for the swap.
void set_failing_open_folders(std::vector<std::string> folders) {
    for (std::string& f : folders)
        f = normal_folder(f);
    std::lock_guard<std::mutex> guard(g_hook_lock);
    g_failing_folders = std::move(folders);
}

} // namespace platform
