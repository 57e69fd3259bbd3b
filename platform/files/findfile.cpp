/*
 * Answers Windows-style folder searches and attribute queries from a POSIX file system. A search
 * reads its folder completely when it begins and keeps the matches with their stat data in a heap
 * object behind the handle, so later steps walk that list and do not see changes made on disk
 * since. The object lives until FindClose. Folder parts and attribute paths go through a lookup
 * that ignores case, used only when the path as written does not exist.
 */
#include "platform/files/findfile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "platform/text/text.h"

namespace platform {
namespace {

bool path_exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The name in `folder` equal to `name` ignoring case, or empty.
std::string find_nocase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::string();
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        if (ascii_icompare(e->d_name, name) == 0) {
            found = e->d_name;
            // An exact spelling ends the scan. Otherwise, among names that differ only in case,
            // the last one readdir returns is used.
            if (found == name)
                break;
        }
    }
    ::closedir(dir);
    return found;
}

// struct stat carries no creation time, so the status change time is reported in its place.
void fill_times(WIN32_FIND_DATAA* data, const struct stat& st) {
    auto set = [](FILETIME& ft, const struct timespec& ts) {
        const uint64_t v = filetime_from_unix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
        ft.dwLowDateTime = static_cast<DWORD>(v);
        ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    };
    set(data->ftCreationTime, st.st_ctim);
    set(data->ftLastAccessTime, st.st_atim);
    set(data->ftLastWriteTime, st.st_mtim);
}

struct Found {
    std::string name;
    struct stat st;
};

struct Search {
    std::vector<Found> found;
    // Index of the entry that FindNextFileA reports next.
    std::size_t next = 0;
};

void fill(WIN32_FIND_DATAA* data, const Found& f) {
    data->dwFileAttributes =
        S_ISDIR(f.st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    fill_times(data, f.st);
    // Folders report 0. Larger sizes are split in two halves: 5 GiB (0x140000000) gives high 1 and
    // low 0x40000000.
    const uint64_t size = S_ISDIR(f.st.st_mode) ? 0 : static_cast<uint64_t>(f.st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    // strncpy leaves a long name without a terminator, so the last byte is set by hand; at most
    // 259 bytes of the name are kept.
    std::strncpy(data->cFileName, f.name.c_str(), sizeof data->cFileName - 1);
    data->cFileName[sizeof data->cFileName - 1] = 0;
    data->cAlternateFileName[0] = 0;
}

// Backtracks at each star by trying the rest of the pattern at every later position: for "a*c" and
// "abcc", "c" is tried against "bcc", "cc" and "c", and the last one matches.
bool match_from(const char* p, const char* n) {
    for (; *p; ++p) {
        if (*p == '*') {
            // A run of stars means the same as one; collapsing it avoids multiplying the recursive
            // attempts.
            while (p[1] == '*')
                ++p;
            if (!p[1])
                return true;
            for (const char* s = n; *s; ++s)
                if (match_from(p + 1, s))
                    return true;
            return match_from(p + 1, n + std::strlen(n));
        }
        // A plain character and "?" both use up one character of the name, so "a?" does not match
        // "a".
        if (!*n)
            return false;
        if (*p != '?' && ascii_lower(*p) != ascii_lower(*n))
            return false;
        ++n;
    }
    return *n == 0;
}

} // namespace

uint64_t filetime_from_unix(int64_t seconds, uint32_t nanoseconds) {
    // The shift is added while the value is still signed, so times between 1601 and 1970, negative
    // in Unix terms, come out right.
    return static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL + nanoseconds / 100;
}

std::string resolve_path_nocase(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || path_exists(p))
        return p;
    std::string out = p[0] == '/' ? "/" : "";
    std::size_t i = 0;
    bool exists = true; // the folder built so far exists
    while (i < p.size()) {
        const std::size_t slash = p.find('/', i);
        const std::size_t end = slash == std::string::npos ? p.size() : slash;
        std::string comp = p.substr(i, end - i);
        i = end == p.size() ? end : end + 1;
        if (comp.empty())
            continue;
        // After the first component that is not found, lookups stop, since nothing can exist below
        // it. With "/data" on disk, "/Data/New/a.txt" becomes "/data/New/a.txt".
        if (exists && comp != "." && comp != "..") {
            const std::string exact = out + comp;
            if (!path_exists(exact)) {
                const std::string real = find_nocase(out, comp);
                if (!real.empty())
                    comp = real;
                else
                    exists = false;
            }
        }
        out += comp;
        // A trailing slash survives, which FindFirstFileA needs because it appends entry names
        // directly to the folder.
        if (end < p.size())
            out += '/';
    }
    return out;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    // Taken literally the pattern would demand a dot and miss a name such as "README".
    if (pattern == "*.*")
        return true;
    return match_from(pattern.c_str(), name.c_str());
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    std::string p = pattern ? pattern : "";
    for (char& c : p)
        if (c == '\\')
            c = '/';
    const std::size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    const std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    if (mask.empty())
        return INVALID_HANDLE_VALUE;
    if (!folder.empty())
        folder = resolve_path_nocase(folder);
    const bool root = folder == "/";
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return INVALID_HANDLE_VALUE;
    auto* search = new Search;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (root && (name == "." || name == ".."))
            continue;
        if (!wildcard_match(mask, name))
            continue;
        Found f{name, {}};
        // lstat is the second try for a link whose target is gone, so it is still listed; an entry
        // deleted since readdir fails both and is skipped.
        if (::stat((folder + name).c_str(), &f.st) != 0 &&
            ::lstat((folder + name).c_str(), &f.st) != 0)
            continue;
        search->found.push_back(std::move(f));
    }
    ::closedir(dir);
    // The caller gets no handle in this case and could not release the object.
    if (search->found.empty()) {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    fill(data, search->found[0]);
    search->next = 1;
    return search;
}

// The handle must come from FindFirstFileA and not be closed yet; beyond the two invalid values it
// is used as a pointer unchecked.
bool FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    auto* search = static_cast<Search*>(handle);
    if (search->next >= search->found.size())
        return false;
    fill(data, search->found[search->next++]);
    return true;
}

bool FindClose(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    delete static_cast<Search*>(handle);
    return true;
}

DWORD GetFileAttributesA(const char* path) {
    if (!path || !*path)
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::stat(resolve_path_nocase(path).c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

} // namespace platform
