// A folder listing by pattern ("folder/*.dmo"): folders (flag 1), files
// (flag 2) or both. The last path component matches ignoring case, with "*"
// and "?"; "." and ".." are listed as folders. A pattern that matches
// nothing gives begin() == end().
#pragma once
#include <memory>
#include <string>

#include "platform/findfile.h"

namespace tavik {

inline constexpr int kListFolders = 1;
inline constexpr int kListFiles = 2;

class DirectoryIterator {
public:
    DirectoryIterator(HANDLE search, std::string folder, int flags, const WIN32_FIND_DATAA* first);

    // The entry's name, and the folder part of the pattern joined to it.
    std::string name() const { return entry_.cFileName; }
    std::string path() const { return folder_.empty() ? name() : folder_ + "/" + name(); }
    bool is_folder() const { return (entry_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool valid() const { return valid_; }

    void next();
    DirectoryIterator& operator++() {
        next();
        return *this;
    }
    const DirectoryIterator& operator*() const { return *this; }
    // Iterators differ when one is valid and the other not.
    bool operator!=(const DirectoryIterator& other) const { return valid_ != other.valid_; }
    bool operator==(const DirectoryIterator& other) const { return valid_ == other.valid_; }

private:
    bool wanted() const;

    HANDLE search_;
    std::string folder_;
    int flags_;
    WIN32_FIND_DATAA entry_{};
    bool valid_ = false;
};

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
