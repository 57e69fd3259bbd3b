#include "platform/files/safe_write.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/files/file.h"
#include "platform/system/diagnostic.h"
#include "platform/system/quit_signals.h"

namespace platform {
namespace {

constexpr char kTemporarySuffix[] = ".tmp";
// Letters and digits that make a temporary name a write's own.
constexpr std::size_t kUniqueLetters = 6;

void warn(const std::string& text) {
    report_diagnostic(text, DiagnosticLevel::warning);
}

SafeWriteHook& step_hook() {
    static SafeWriteHook hook;
    return hook;
}

// False, with the system's reason set, when a test makes the step fail: the
// reason the hook set, else an input/output error.
bool step_allowed(SafeWriteStep step, const std::string& path) {
    if (!step_hook())
        return true;
    errno = 0;
    if (step_hook()(step, path)) {
        if (errno == 0)
            errno = EIO;
        return false;
    }
    return true;
}

// Removes a file left by a failed write, keeping the failure's reason.
void remove_keeping_errno(const std::string& path) {
    const int reason = errno;
    std::remove(path.c_str());
    errno = reason;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name of a temporary file of this write's own beside `base`'s:
// base + "." + six letters or digits + ".tmp".
std::string unique_temporary_name(const std::string& base) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string name = base + ".";
    for (std::size_t i = 0; i < kUniqueLetters; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name + kTemporarySuffix;
}

// Takes over what stands at the fixed temporary name, never through a link:
// whoever may write in the folder can plant one at the name, and the write
// would then replace what it points to. A symbolic link, or a second name of
// another file, is removed (what it names stays as it is) and the file made
// afresh. A regular file left by a writer that died holds no lock and is
// written over. Anything else there (a folder, a pipe, a file a living
// writer holds) is left alone: kInvalidFile, and the caller takes a name of
// its own.
FileHandle take_fixed_temporary(const std::string& temporary) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const FileHandle made = file_create_new(temporary);
        if (made != kInvalidFile || errno != EEXIST)
            return made;
        // Without O_NONBLOCK a pipe planted there would hold the write forever.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ELOOP) { // a symbolic link: only the link goes
            if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
                break;
            continue;
        }
        if (fd < 0) {
            if (errno == ENOENT) // gone since the attempt to make it
                continue;
            break;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            break;
        }
        if (st.st_nlink != 1) {
            ::close(fd);
            if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
                break;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
            ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            break;
        }
        return fd;
    }
    errno = EEXIST;
    return kInvalidFile;
}

// Opens the temporary file of a write of `path` and names it in `temporary`:
// path + ".tmp" when that name is free or holds what a writer that died left
// there, else a name of this write's own (unique_temporary_name), made new,
// so that nothing squatting at the fixed name stops the save. A folder that
// cannot hold the file fails with the system's reason.
FileHandle open_temporary(const std::string& path, std::string& temporary) {
    temporary = path + kTemporarySuffix;
    const FileHandle fixed = take_fixed_temporary(temporary);
    if (fixed != kInvalidFile || errno != EEXIST)
        return fixed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = unique_temporary_name(path);
        const FileHandle made = file_create_new(temporary);
        if (made != kInvalidFile || errno != EEXIST)
            return made;
    }
    return kInvalidFile;
}

// The temporary file, written whole and flushed to the disk; removed again
// when that fails.
bool write_temporary(const std::string& path, std::string& temporary,
                     const ProduceBytes& produce) {
    if (!step_allowed(SafeWriteStep::write_temporary, path))
        return false;
    const FileHandle file = open_temporary(path, temporary);
    if (file == kInvalidFile)
        return false;
    bool written = true;
    const PutBytes put = [&](const void* data, std::size_t size) {
        written = written && file_write(file, data, size, false) == size;
        return written;
    };
    bool ok = produce(put) && written;
    ok = ok && step_allowed(SafeWriteStep::sync_temporary, path) && file_sync(file);
    const int reason = errno;
    const bool closed = file_close(file);
    if (ok && closed)
        return true;
    if (!ok)
        errno = reason; // the failed write's, not the close's
    remove_keeping_errno(temporary);
    return false;
}

// A second name for the file at `path`, made before the new file takes its
// place: the old bytes then survive under it whatever happens to the rename,
// and it replaces the kept file only once the new file stands. Empty when
// there is nothing to keep or it cannot be kept (logged).
std::string hold_previous(const std::string& path, const std::string& previous) {
    if (previous.empty() || !is_regular_file(path))
        return {};
    std::string held = previous + kTemporarySuffix;
    // Left by a writer that died, or a link planted there: neither the link
    // nor the copy below (which makes a new file only) goes through one.
    // Whatever else stands there stays, and the second name is one of this
    // write's own.
    ::unlink(held.c_str());
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::link(path.c_str(), held.c_str()) == 0 || file_copy(path, held, false))
            return held;
        if (errno != EEXIST)
            break;
        held = unique_temporary_name(previous);
    }
    warn("Previous file not kept as " + previous);
    return {};
}

// The file a temporary name stands beside: NAME for NAME.tmp, and for a
// name of a write's own (NAME.xxxxxx.tmp) too. Empty for any other name.
std::vector<std::string> names_beside(const std::string& name) {
    const std::string_view suffix = kTemporarySuffix;
    if (name.size() <= suffix.size() || !name.ends_with(suffix))
        return {};
    std::vector<std::string> names{name.substr(0, name.size() - suffix.size())};
    const std::string& fixed = names.front();
    const std::size_t dot = fixed.size() > kUniqueLetters + 1 ? fixed.size() - kUniqueLetters - 1
                                                              : std::string::npos;
    if (dot != std::string::npos && fixed[dot] == '.' &&
        std::all_of(fixed.begin() + static_cast<std::ptrdiff_t>(dot) + 1, fixed.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        names.push_back(fixed.substr(0, dot));
    return names;
}

bool is_written_name(const std::string& relative, const std::vector<std::string>& written) {
    return std::any_of(written.begin(), written.end(), [&](const std::string& pattern) {
        return ::fnmatch(pattern.c_str(), relative.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0;
    });
}

// A temporary file that a living writer holds stays; its lock is taken over
// the removal, so no writer starts on it meanwhile.
void remove_stale_temporary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0)
        report_diagnostic("Temporary file of a write cut short removed: " + path);
    ::close(fd);
}

// `relative` is the folder's path under the one cleaned ("" for that one, else
// ending in "/").
void remove_temporaries_in(const std::string& folder, const std::string& relative, int depth,
                           const std::vector<std::string>& written) {
    std::vector<FolderEntry> entries;
    if (!folder_entries(folder, entries))
        return;
    for (const FolderEntry& e : entries) {
        const std::string path = folder + "/" + e.name;
        if (e.kind == FolderEntry::folder && depth > 0) {
            remove_temporaries_in(path, relative + e.name + "/", depth - 1, written);
            continue;
        }
        if (e.kind != FolderEntry::file)
            continue;
        for (const std::string& name : names_beside(e.name))
            if (is_written_name(relative + name, written)) {
                remove_stale_temporary(path);
                break;
            }
    }
}

} // namespace

void set_safe_write_hook(SafeWriteHook hook) {
    step_hook() = std::move(hook);
}

bool write_file_safely(const std::string& path, std::string_view bytes,
                       const std::string& keep_previous_as) {
    return write_file_safely(
        path, [bytes](const PutBytes& put) { return put(bytes.data(), bytes.size()); },
        keep_previous_as);
}

bool write_file_safely(const std::string& path, const ProduceBytes& produce,
                       const std::string& keep_previous_as) {
    // A quit signal during the start waits for the write: the file is
    // renamed into place whole before the start ends.
    const QuitDeferral whole_write;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string temporary;
    if (!write_temporary(path, temporary, produce))
        return false;
    const std::string held = hold_previous(path, keep_previous_as);
    if (!step_allowed(SafeWriteStep::rename, path) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        remove_keeping_errno(temporary);
        if (!held.empty())
            remove_keeping_errno(held);
        return false;
    }
    if (!held.empty() && std::rename(held.c_str(), keep_previous_as.c_str()) != 0) {
        warn("Previous file not kept as " + keep_previous_as);
        std::remove(held.c_str());
    }
    // The rename itself reaches the disk only with its folder.
    const std::string folder = folder_of(path);
    if (!step_allowed(SafeWriteStep::sync_folder, path) || !folder_sync(folder))
        warn("Folder not flushed to the disk: " + folder);
    return true;
}

void remove_stale_temporaries(const std::string& folder, const std::vector<std::string>& written) {
    int depth = 0;
    for (const std::string& pattern : written)
        depth = std::max(depth, static_cast<int>(std::count(pattern.begin(), pattern.end(), '/')));
    remove_temporaries_in(folder, {}, depth, written);
}

bool set_aside_bad_file(const std::string& path, std::string* kept) {
    if (kept)
        kept->clear();
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return true;
    const std::string bad = set_aside_name(path);
    if (std::rename(path.c_str(), bad.c_str()) == 0) {
        warn("Damaged file set aside as " + bad);
    } else if (std::filesystem::copy_file(path, bad, std::filesystem::copy_options::none, error)) {
        warn("Damaged file kept as " + bad);
    } else {
        warn("Damaged file could not be set aside: " + path);
        return false;
    }
    if (kept)
        *kept = bad;
    return true;
}

} // namespace platform
