// Folder search and file attributes in the shape of the Windows calls the pak
// layer and the framework use (FindFirstFileA, FindNextFileA, FindClose,
// GetFileAttributesA), over opendir/readdir and stat. Paths may use "\" or
// "/"; a path that does not exist as written is resolved one component at a
// time ignoring ASCII case, and search patterns match names ignoring case.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[260];
    char cAlternateFileName[14];
};

namespace platform {

// "\" becomes "/"; when the result does not exist, each component is looked
// up in its folder ignoring ASCII case. Components that cannot be found are
// kept as written, so the result can also name a file to be created.
std::string resolve_path_nocase(const std::string& path);

// Windows FILETIME (100 ns steps since 1601) of a Unix time.
uint64_t filetime_from_unix(int64_t seconds, uint32_t nanoseconds = 0);

// Matches a name against a pattern with "*" and "?", ignoring ASCII case;
// "*.*" matches every name.
bool wildcard_match(const std::string& pattern, const std::string& name);

// The first entry of the folder part of `pattern` whose name matches its last
// component; INVALID_HANDLE_VALUE when none does. "." and ".." are reported
// in every folder but "/". cFileName is the name on disk.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// The next match; false at the end.
bool FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
bool FindClose(HANDLE search);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for any other
// entry, INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributesA(const char* path);

} // namespace platform
