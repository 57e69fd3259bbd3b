// A folder listing by pattern ("folder/*.dmo"): folders (flag 1), files
// (flag 2) or both. The last path component matches ignoring case, with "*"
// and "?"; "." and ".." are listed as folders. A pattern that matches
// nothing gives begin() == end().
#pragma once
#include <memory>
#include <string>

#include "platform/files/findfile.h"
#include "t/DirectoryIterator.h"

namespace tavik {

inline constexpr int kListFolders = DirectoryIterator::folders;
inline constexpr int kListFiles = DirectoryIterator::files;

class DirectoryListing {
public:
    DirectoryListing(const std::string& pattern, int flags);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    DirectoryIterator begin();
    DirectoryIterator end();

private:
    std::string pattern_;
    int flags_;
    WIN32_FIND_DATAA first_{}; // filled by the search, so made before it
    HANDLE search_;
};

} // namespace tavik
