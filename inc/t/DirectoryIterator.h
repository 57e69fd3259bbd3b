// Iterates the folder entries that match a wildcard pattern ("*" and "?"; the
// last path component matches ignoring case), keeping folders (flag 1)
// and/or files (flag 2); "." and ".." count as folders. An iterator that is
// not valid has no entry and equals the default-constructed end iterator.
//
// Made from a pattern, the iterator owns its search, which closes when the
// last copy goes; made by a DirectoryListing, it walks the listing's search.
#pragma once
#include <memory>
#include <string>

#include "platform/files/findfile.h"

namespace tavik {

class DirectoryIterator {
public:
    enum Flags { folders = 1, files = 2 };

    DirectoryIterator() = default;
    DirectoryIterator(const std::string& pattern, int flags);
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
    void start(const WIN32_FIND_DATAA* first);

    HANDLE search_ = INVALID_HANDLE_VALUE;
    std::string folder_;
    int flags_ = 0;
    WIN32_FIND_DATAA entry_{};
    bool valid_ = false;
    // The search this iterator opened itself; none for a listing's.
    std::shared_ptr<void> owned_search_;
};

// The folder part of a pattern: the text before its last "\" or "/".
std::string pattern_folder(const std::string& pattern);

} // namespace tavik
