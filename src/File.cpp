/*
 * Reads and writes files through the platform layer, and handles the paths, folders and text
 * conversions around that. A File is open while mode_ is not zero: open or attach sets it, and
 * read, write and flush refuse to work without it. Failed reads, writes and flushes go through
 * record_error before they are logged, because the log line prints error_. open_with_fallbacks
 * splits a path and hands folder after folder to try_open_in_folder, which backs up an existing
 * file before it calls open_file.
 */
#include "t/File.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files/file.h"
#include "platform/files/folders.h"
#include "platform/system/syserror.h"
#include "platform/system/sysinfo.h"
#include "platform/text/text.h"
#include "t/Log.h"

namespace tavik {
namespace {

// "\" stands for "/" in the program's paths.
std::string system_path(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

void log_open_failed(const std::string& path, bool reading, const SystemErrorInfo& error);
void log_opened(const std::string& path);
void log_failure(const char* what, const SystemErrorInfo& error);
void log_unique_retry();

std::atomic<std::size_t> g_page_size{0};

} // namespace

AbstractFile::~AbstractFile() = default;

bool AbstractFile::open_file(const char* path, uint32_t mode) {
    if (!open(path, mode))
        return false;
    mode_ = mode;
    return true;
}

bool AbstractFile::close_file() {
    const bool ok = close();
    if (ok)
        mode_ = 0;
    return ok;
}

std::size_t memory_page_size() {
    // Concurrent first uses store the same value.
    std::size_t size = g_page_size.load(std::memory_order_relaxed);
    if (size == 0) {
        size = platform::page_size();
        g_page_size.store(size, std::memory_order_relaxed);
    }
    return size;
}

// Built from 0, error_ takes whatever the last error happens to be, so it has a meaning only after
// a recorded failure.
File::File() : handle_(platform::kInvalidFile), error_(0) {
    memory_page_size();
}

File::~File() {
    close();
}

// A short write, for one, can leave no system error. EIO then stands in, as set_code would take 0
// as a request to read the last error again.
void File::record_error() {
    const uint32_t code = platform::last_error();
    error_.set_code(code ? code : EIO);
}

// Accepts only the listed combinations, after the at-end and binary flags are masked out: append
// goes with plain writing only. Any other mode returns false with no error recorded and no log
// line. Plain kOpenWrite asks for no truncation.
bool File::open(const char* path, uint32_t mode) {
    if (mode_ != 0 || !path)
        return false;
    bool read = false, write = false, truncate = false;
    switch (mode & ~(kOpenAtEnd | kOpenBinary)) {
    case kOpenRead:
        read = true;
        break;
    case kOpenWrite:
    case kOpenWrite | kOpenAppend:
        write = true;
        break;
    case kOpenWrite | kOpenTruncate:
        write = truncate = true;
        break;
    case kOpenRead | kOpenWrite:
        read = write = true;
        break;
    case kOpenRead | kOpenWrite | kOpenTruncate:
        read = write = truncate = true;
        break;
    default:
        return false;
    }
    const std::string full = system_path(path);
    int fd = platform::file_open(full, read, write, truncate);
    if (fd != platform::kInvalidFile && (mode & kOpenAtEnd) && platform::file_seek(fd, 0, 2) < 0) {
        // Closing can change the last error, so the code of the failed seek is kept and put back
        // for record_error.
        const uint32_t code = platform::last_error();
        platform::file_close(fd);
        platform::set_last_error(code);
        fd = platform::kInvalidFile;
    }
    if (fd == platform::kInvalidFile) {
        record_error();
        log_open_failed(path, (mode & kOpenRead) != 0, error_);
        return false;
    }
    handle_ = fd;
    owns_handle_ = true;
    at_end_mark_ = false;
    path_ = full;
    mode_ = mode;
    log_opened(path);
    return true;
}

// The handle stays the caller's: close forgets it without closing it. The mode is not checked
// against the combinations that open accepts, only against zero.
bool File::attach(int handle, uint32_t mode) {
    if (mode_ != 0 || handle < 0 || mode == 0)
        return false;
    handle_ = handle;
    owns_handle_ = false;
    at_end_mark_ = false;
    path_.clear();
    mode_ = mode;
    return true;
}

// A failed close gives up the handle but leaves mode_ set, so open refuses the object until a
// second close, which has nothing left to close, clears it.
bool File::close() {
    if (mode_ == 0)
        return false;
    bool ok = true;
    if (owns_handle_) {
        ok = platform::file_close(handle_);
        if (!ok)
            record_error();
    }
    handle_ = platform::kInvalidFile;
    owns_handle_ = false;
    path_.clear();
    if (ok)
        mode_ = 0;
    return ok;
}

uint64_t File::size() {
    if (handle_ == platform::kInvalidFile)
        return 0;
    const int64_t n = platform::file_size(handle_);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

bool File::flush() {
    if (mode_ == 0)
        return false;
    if (platform::file_sync(handle_))
        return true;
    record_error();
    log_failure("flush failed: ", error_);
    return false;
}

// In text mode a CR LF pair becomes LF and byte 26 ends the data. The text is packed in place,
// which works because out never passes i. With count 2, the bytes "a", CR, LF, "b" come out as "a"
// from the first read and LF, "b" from the second. A short result is therefore not yet the end of
// the file.
std::size_t File::read(void* buffer, std::size_t count) {
    if (mode_ == 0 || !buffer || count == 0)
        return 0;
    const bool text = (mode_ & kOpenBinary) == 0;
    if (text && at_end_mark_)
        return 0;
    const int64_t got = platform::file_read(handle_, buffer, count);
    if (got < 0) {
        record_error();
        log_failure("reading failed: ", error_);
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(got);
    if (!text)
        return n;
    char* p = static_cast<char*>(buffer);
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == 26) {
            // Stop on the Ctrl-Z: the position stays on it and later reads
            // deliver nothing until a seek.
            platform::file_seek(handle_, -static_cast<int64_t>(n - i), 1);
            at_end_mark_ = true;
            break;
        }
        if (c == '\r') {
            if (i + 1 < n) {
                if (p[i + 1] == '\n')
                    continue;
            } else {
                // The last byte read: look at the next one and give it back,
                // unless the line feed is all this read would deliver (a
                // read of 0 bytes would look like the end of the file).
                char next = 0;
                if (platform::file_read(handle_, &next, 1) == 1) {
                    // A one-byte read of CR LF gets here with out at 0: it delivers the line feed
                    // and leaves the position behind the pair.
                    if (next == '\n' && out == 0) {
                        p[out++] = '\n';
                        continue;
                    }
                    platform::file_seek(handle_, -1, 1);
                    // A CR before a line feed is dropped, since the next read delivers that line
                    // feed; a lone CR is kept.
                    if (next == '\n')
                        continue;
                }
            }
        }
        p[out++] = c;
    }
    return out;
}

std::size_t File::write(const void* data, std::size_t count) {
    if (mode_ == 0 || !data || count == 0)
        return 0;
    const std::size_t done = platform::file_write(handle_, data, count, (mode_ & kOpenAppend) != 0);
    if (done < count) {
        record_error();
        log_failure("writing failed: ", error_);
    }
    return done;
}

// Origins 0, 1 and 2 are start, current position and end. A target before the start is refused for
// 0 and 2: in a file of 10 bytes, origin 2 takes -10 but not -11. Such refusals record no error;
// only a failed platform seek does.
int64_t File::seek(int64_t offset, int origin) {
    if (handle_ == platform::kInvalidFile)
        return -1;
    if (origin == 0) {
        if (offset < 0)
            return -1;
    } else if (origin == 2) {
        if (static_cast<int64_t>(size()) + offset < 0)
            return -1;
    } else if (origin != 1) {
        return -1;
    }
    const int64_t pos = platform::file_seek(handle_, offset, origin);
    if (pos < 0) {
        record_error();
        return -1;
    }
    at_end_mark_ = false;
    return pos;
}

// Counts each line feed as two bytes in text mode: a range of 4 characters with 2 line feeds gives
// 6, or 4 in binary mode.
std::size_t File::external_length(const char* first, const char* last) const {
    if (!first || !last || last <= first)
        return 0;
    const std::size_t length = static_cast<std::size_t>(last - first);
    if (mode_ & kOpenBinary)
        return length;
    std::size_t feeds = 0;
    for (const char* p = first; p != last; ++p)
        if (*p == '\n')
            ++feeds;
    return length + feeds;
}

// Path buffer.

bool PathBuffer::assign(std::string_view text) {
    // The terminator needs a place too, so at most kCapacity - 1 bytes fit. A longer text is
    // refused whole and leaves the buffer as it was.
    if (text.size() >= kCapacity)
        return false;
    std::memcpy(data, text.data(), text.size());
    length = text.size();
    data[length] = '\0';
    return true;
}

bool PathBuffer::append(std::string_view text) {
    if (length + text.size() >= kCapacity)
        return false;
    std::memcpy(data + length, text.data(), text.size());
    length += text.size();
    data[length] = '\0';
    return true;
}

// Paths.

std::size_t find_last_of_any(std::string_view range, std::string_view characters) {
    // The result is one past the match so that 0 can mean none: "a/b.txt" gives 2 for the slash.
    const std::size_t pos = range.find_last_of(characters);
    return pos == std::string_view::npos ? 0 : pos + 1;
}

// "dir/a.b.txt" splits into folder "dir", name "a.b" and extension ".txt": the dot stays with the
// extension, the slash goes with neither part. "/x" and "x" both give an empty folder, so a caller
// that cares must tell them apart by the path itself.
PathParts split_path(std::string_view path) {
    PathParts parts;
    const std::size_t after = find_last_of_any(path, "\\/");
    std::string_view name = path;
    if (after > 0) {
        parts.folder = path.substr(0, after - 1);
        name = path.substr(after);
    }
    const std::size_t dot = find_last_of_any(name, ".");
    if (dot > 0 && dot - 1 < name.size()) {
        // A name that begins with its only dot is all extension.
        parts.extension = name.substr(dot - 1);
        name = name.substr(0, dot - 1);
    }
    parts.name = name;
    return parts;
}

bool delete_file_at(const std::string& path) {
    return platform::file_delete(system_path(path));
}

bool file_exists(const std::string& path) {
    return platform::path_exists(system_path(path));
}

uint64_t file_write_time(const std::string& path) {
    return platform::path_write_time(system_path(path));
}

// A missing reference makes nothing older, a missing path is older than any reference that exists,
// and equal times count as not older.
bool is_older_than(const std::string& path, const std::string& reference) {
    if (!file_exists(reference))
        return false;
    if (!file_exists(path))
        return true;
    return file_write_time(path) < file_write_time(reference);
}

uint64_t file_size_at(const std::string& path) {
    File file;
    if (!file.open_file(path, kOpenRead | kOpenBinary))
        return 0;
    const uint64_t n = file.size();
    file.close_file();
    return n;
}

// Creates what stands before the last separator, so a path that ends in "/" has all its folders
// created. For "/a//b/c.txt" prefix grows from "/" to "/a" and "/a/b"; empty components are
// skipped, and a path without a folder gives true.
bool create_parent_directories(const std::string& path) {
    if (path.size() >= PathBuffer::kCapacity)
        return false;
    const std::string p = system_path(path);
    const std::string_view folder = split_path(p).folder;
    // A leading "/" stands for the drive.
    std::string prefix = (!p.empty() && p[0] == '/') ? "/" : "";
    std::size_t i = 0;
    while (i < folder.size()) {
        std::size_t j = folder.find('/', i);
        if (j == std::string_view::npos)
            j = folder.size();
        const std::string_view component = folder.substr(i, j - i);
        i = j + 1;
        if (component.empty())
            continue;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        prefix += component;
        if (component == "." || component == "..")
            continue;
        // The second look covers a folder that someone else created between the first look and the
        // attempt.
        if (!platform::path_exists(prefix) && !platform::folder_create(prefix) &&
            !platform::path_exists(prefix))
            return false;
    }
    return true;
}

// Goes on after a file that cannot be deleted, so the other entries are still tried; the folder
// itself is then kept and the answer is false.
bool delete_directory_tree(const std::string& folder_path) {
    if (folder_path.empty())
        return false;
    std::string folder = system_path(folder_path);
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::vector<platform::FolderEntry> entries;
    if (!platform::folder_entries(folder, entries))
        return false;
    bool all_deleted = true;
    for (const platform::FolderEntry& e : entries) {
        const std::string path = folder + "/" + e.name;
        if (e.kind == platform::FolderEntry::folder)
            delete_directory_tree(path);
        else if (!platform::file_delete(path)) // a link goes as a link
            all_deleted = false;
    }
    return all_deleted && platform::folder_remove(folder);
}

bool copy_file_creating_dirs(const std::string& source, const std::string& target, bool overwrite) {
    create_parent_directories(target);
    return platform::file_copy(system_path(source), system_path(target), overwrite);
}

bool move_file_creating_dirs(const std::string& source, const std::string& target) {
    create_parent_directories(target);
    return platform::file_move(system_path(source), system_path(target));
}

std::size_t get_module_path(PathBuffer& buffer) {
    const std::string exe = platform::executable_path();
    if (exe.empty() || !buffer.assign(exe)) {
        buffer.clear();
        return 0;
    }
    return buffer.length;
}

std::size_t temp_folder(PathBuffer& buffer) {
    if (!buffer.assign(platform::temp_folder()))
        buffer.clear();
    return buffer.length;
}

std::size_t special_folder(PathBuffer& buffer, int folder_id) {
    buffer.clear();
    if (folder_id != kAppDataFolderId)
        return 0;
    // Through the wide form and its short path, as every special folder.
    return short_path(buffer, platform::utf8_to_wide(platform::app_data_path()));
}

std::size_t app_data_folder(PathBuffer& buffer) {
    return special_folder(buffer, kAppDataFolderId);
}

// Converts the path to narrow text and does not shorten it. A path that does not fit leaves the
// buffer cleared.
std::size_t short_path(PathBuffer& buffer, std::wstring_view path) {
    if (!buffer.assign(wstring_to_ansi(path)))
        buffer.clear();
    return buffer.length;
}

// Opening with fallbacks.

namespace {

// 101 is 2 * 36 + 29 and gives "2t". The loop runs before its test, so 0 gives "0".
std::string base36(unsigned n) {
    std::string digits;
    do {
        const unsigned d = n % 36;
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10)));
        n /= 36;
    } while (n);
    return digits;
}

} // namespace

// For folder "out", name "log" and extension ".txt" a writer tries "out/log.txt", after moving an
// existing one to "out/log.prev.txt", and then "out/log_1.txt" up to "out/log_2t.txt". An empty
// folder gets no slash, so the path stays relative.
bool try_open_in_folder(File& file, std::string folder, std::string_view name,
                        std::string_view extension, uint32_t mode) {
    if (!folder.empty() && !is_separator(folder.back()))
        folder += '/';
    const std::string base = system_path(folder);
    const std::string full = base + std::string(name) + std::string(extension);
    if (full.size() >= PathBuffer::kCapacity)
        return false;
    if ((mode & (kOpenWrite | kOpenTruncate)) && platform::path_exists(full) &&
        !platform::is_device_or_pipe(full) && !platform::file_is_held(full)) {
        // Keep the file being replaced as name.prev.ext (a file that another
        // writer holds is never moved, nor a device or a pipe in the file's
        // place, which the open below refuses).
        const std::string backup = base + std::string(name) + ".prev" + std::string(extension);
        // The old backup goes first to free the name, so one earlier version is kept. Neither
        // result is checked: if the move fails, the open below works on the existing file.
        platform::file_delete(backup);
        platform::file_move(full, backup);
    }
    if (file.open_file(full, mode))
        return true;
    // A reader wants this very file, so the numbered names are for opens that only write.
    if (mode & kOpenRead)
        return false;
    for (unsigned counter = 1; counter <= 101; ++counter) {
        if (counter > 1)
            log_unique_retry();
        const std::string unique =
            base + std::string(name) + "_" + base36(counter) + std::string(extension);
        if (file.open_file(unique, mode))
            return true;
    }
    return false;
}

// Reading tries one place: the path's own folder, or the program's folder for a bare name. Writing
// "logs/run.txt" goes on through the program's folder, "run/run.txt" in the application data, the
// temporary folder and the current one until an open succeeds.
bool open_with_fallbacks(File& file, const std::string& path, uint32_t mode) {
    // Checked first because try_open_in_folder could move an existing file to its backup before
    // open_file refused the open object.
    if (file.is_open())
        return false;
    const std::string p = system_path(path);
    const PathParts parts = split_path(p);
    const bool reading = (mode & kOpenRead) != 0;
    // A file right under the root keeps its folder.
    const bool rooted = parts.folder.empty() && !p.empty() && p[0] == '/';
    if (!parts.folder.empty() || rooted) {
        const bool ok =
            try_open_in_folder(file, rooted ? std::string("/") : std::string(parts.folder),
                               parts.name, parts.extension, mode);
        if (ok || reading)
            return ok;
    }
    if (try_open_in_folder(file, platform::executable_folder(), parts.name, parts.extension, mode))
        return true;
    if (reading)
        return false;
    PathBuffer data;
    if (app_data_folder(data) > 0) {
        const std::string folder = data.str() + "/" + std::string(parts.name);
        // The added "/" makes the whole text count as parent folders, so the last one is created
        // too.
        if (!platform::path_exists(folder))
            create_parent_directories(folder + "/");
        if (try_open_in_folder(file, folder, parts.name, parts.extension, mode))
            return true;
    }
    if (try_open_in_folder(file, platform::temp_folder(), parts.name, parts.extension, mode))
        return true;
    return try_open_in_folder(file, "./", parts.name, parts.extension, mode);
}

// Text.

int wide_to_multibyte(const wchar_t* wide, std::size_t count, std::string& text,
                      uint32_t code_page) {
    // Both code pages produce UTF-8; others give -1. Null is accepted with count 0 only. On -1 the
    // text is left unchanged.
    if (code_page != kCodePageAnsi && code_page != kCodePageUtf8)
        return -1;
    if (!wide && count)
        return -1;
    text = platform::wide_to_utf8(std::wstring_view(wide ? wide : L"", count));
    return static_cast<int>(text.size());
}

int wide_cstr_to_multibyte(const wchar_t* wide, std::string& text, uint32_t code_page) {
    return wide_to_multibyte(wide, wide ? std::wcslen(wide) : 0, text, code_page);
}

int multibyte_to_wide(const char* bytes, std::size_t count, std::wstring& wide) {
    if (!bytes && count)
        return -1;
    wide = platform::utf8_to_wide(std::string_view(bytes ? bytes : "", count));
    return static_cast<int>(wide.size());
}

std::wstring ansi_to_wstring(std::string_view text) {
    std::wstring wide;
    if (multibyte_to_wide(text.data(), text.size(), wide) < 0)
        return std::wstring();
    return wide;
}

std::string wstring_to_ansi(std::wstring_view text) {
    std::string narrow;
    if (wide_to_multibyte(text.data(), text.size(), narrow, kCodePageAnsi) < 0)
        return std::string();
    return narrow;
}

// Log lines of the file layer.

namespace {

void log_open_failed(const std::string& path, bool reading, const SystemErrorInfo& error) {
    // Reading a file that may be missing is a warning of level 1.
    LogEntry entry = reading ? io::io_warning_log.open_entry(1) : io::io_error_log.open_entry();
    entry << "'" << path << "' open failed: " << to_string(error) << std::endl;
}

void log_opened(const std::string& path) {
    io::io_info_log.open_entry(5) << "'" << path << "' file opened." << std::endl;
}

void log_failure(const char* what, const SystemErrorInfo& error) {
    log_text_entry(io::io_error_log, what) << to_string(error) << std::endl;
}

void log_unique_retry() {
    // Called from the second numbered name on, so the first one is tried without a line in the
    // log.
    log_text_entry(info_log, "can't create unique file, trying again") << std::endl;
}

} // namespace

} // namespace tavik
