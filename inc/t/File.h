// The file layer: files with open modes and an optional text mode for
// reading, the open that tries fallback folders and keeps a ".prev" backup of
// the file it replaces, and the folder, path and text helpers.
//
// Paths are UTF-8; "\" is taken as "/" before a path reaches the system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "t/Exception.h"

namespace tavik {

// Open-mode bits.
enum OpenMode : uint32_t {
    kOpenRead = 1,
    kOpenWrite = 2,
    kOpenAtEnd = 4,  // the position moves to the end after opening
    kOpenAppend = 8, // every write first moves to the end
    kOpenTruncate = 16,
    kOpenBinary = 32, // no text translation when reading
};

class AbstractFile {
public:
    virtual ~AbstractFile();

    virtual bool open(const char* path, uint32_t mode) = 0;
    virtual bool close() = 0;
    virtual uint64_t size() = 0;
    virtual bool flush() = 0;
    // The number of bytes delivered.
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
    // The number of bytes written.
    virtual std::size_t write(const void* data, std::size_t count) = 0;
    // origin 0 begin, 1 current, 2 end; the new position or -1.
    virtual int64_t seek(int64_t offset, int origin) = 0;
    // The error of the last failed operation.
    virtual const SystemErrorInfo& last_error() const = 0;

    // Opens, and on success stores the mode.
    bool open_file(const char* path, uint32_t mode);
    bool open_file(const std::string& path, uint32_t mode) { return open_file(path.c_str(), mode); }
    // Closes; the mode is cleared when the close succeeds.
    bool close_file();

    uint32_t mode() const { return mode_; }
    bool is_open() const { return mode_ != 0; }

protected:
    uint32_t mode_ = 0; // 0 while closed
};

class File : public AbstractFile {
public:
    File();
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    using AbstractFile::open_file;
    bool open(const char* path, uint32_t mode) override;
    bool open(const std::string& path, uint32_t mode) { return open(path.c_str(), mode); }
    // Adopts an open descriptor that the file does not own.
    bool attach(int handle, uint32_t mode);
    bool close() override;
    uint64_t size() override;
    bool flush() override;
    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* data, std::size_t count) override;
    int64_t seek(int64_t offset, int origin) override;
    const SystemErrorInfo& last_error() const override { return error_; }

    // The bytes that delivered characters occupy in the file: in text mode
    // every line feed stood for a carriage return and a line feed.
    std::size_t external_length(const char* first, const char* last) const;

    // The path the file was opened with (as the system saw it); empty when
    // closed or attached.
    const std::string& path() const { return path_; }
    int handle() const { return handle_; }

private:
    void record_error();

    int handle_;
    bool owns_handle_ = false;
    bool at_end_mark_ = false; // a text-mode read stopped at a Ctrl-Z
    std::string path_;
    SystemErrorInfo error_;
};

// The memory page size (4096 when the system reports none).
std::size_t memory_page_size();

// A path result of bounded size: up to kCapacity - 1 bytes and a NUL.
struct PathBuffer {
    static constexpr std::size_t kCapacity = 4096;
    char data[kCapacity] = {};
    std::size_t length = 0;

    // False (buffer unchanged) when the text does not fit.
    bool assign(std::string_view text);
    bool append(std::string_view text);
    void clear() {
        length = 0;
        data[0] = '\0';
    }
    std::string_view view() const { return {data, length}; }
    // Index of the last occurrence of the first `count` characters of `text`
    // that starts at or before `position` (npos: anywhere); npos when none.
    std::size_t rfind(const char* text, std::size_t position, std::size_t count) const {
        return view().rfind(text, position, count);
    }
    std::string str() const { return std::string(data, length); }
    const char* c_str() const { return data; }
};

// Folder, name and extension of a path, as views into it.
struct PathParts {
    std::string_view folder;
    std::string_view name;
    std::string_view extension;
};
PathParts split_path(std::string_view path);
// The position after the last character of `range` that is one of
// `characters`; 0 when there is none.
std::size_t find_last_of_any(std::string_view range, std::string_view characters);

bool delete_file_at(const std::string& path);
// True when the path exists (file or folder).
bool file_exists(const std::string& path);
// Last-write time as a Windows file time; 0 when the path has none.
uint64_t file_write_time(const std::string& path);
// False when `reference` is missing; true when `path` is missing; otherwise
// whether `path` was written before `reference`.
bool is_older_than(const std::string& path, const std::string& reference);
// The size of a file, 0 when it cannot be opened.
uint64_t file_size_at(const std::string& path);
bool copy_file_creating_dirs(const std::string& source, const std::string& target, bool overwrite);
bool move_file_creating_dirs(const std::string& source, const std::string& target);
// Creates every missing folder of the path's folder part.
bool create_parent_directories(const std::string& path);
// Removes a folder and everything in it; links are removed, never followed.
bool delete_directory_tree(const std::string& folder);

// The executable's full path; returns its length (0 when unknown).
std::size_t get_module_path(PathBuffer& buffer);
// The temporary folder, ending with "/"; returns its length.
std::size_t temp_folder(PathBuffer& buffer);
inline constexpr int kAppDataFolderId = 26;
// A special folder by id (26: the application-data folder, not created);
// empty for other ids. Returns the length.
std::size_t special_folder(PathBuffer& buffer, int folder_id);
std::size_t app_data_folder(PathBuffer& buffer);
// The short form of a wide path (the path itself here), as UTF-8.
std::size_t short_path(PathBuffer& buffer, std::wstring_view path);

// Opens `file` trying several folders; writing keeps the replaced file as
// name.prev.ext and moves on to unique names when the file is held.
bool open_with_fallbacks(File& file, const std::string& path, uint32_t mode);
bool try_open_in_folder(File& file, std::string folder, std::string_view name,
                        std::string_view extension, uint32_t mode);

// Text conversions (the "ANSI code page" is UTF-8). Code pages 0 and 65001
// are accepted; others give -1 and leave the text unchanged. Bad input becomes
// U+FFFD.
inline constexpr uint32_t kCodePageAnsi = 0;
inline constexpr uint32_t kCodePageUtf8 = 65001;
int wide_to_multibyte(const wchar_t* wide, std::size_t count, std::string& text,
                      uint32_t code_page = kCodePageAnsi);
int wide_cstr_to_multibyte(const wchar_t* wide, std::string& text,
                           uint32_t code_page = kCodePageAnsi);
int multibyte_to_wide(const char* bytes, std::size_t count, std::wstring& wide);
std::wstring ansi_to_wstring(std::string_view text);
std::string wstring_to_ansi(std::wstring_view text);

} // namespace tavik
