/*
 * Opens the search once, closes it at destruction and lends it to its iterators, which must not
 * outlive the listing. begin replays the stored first entry but does not rewind the search, so a
 * listing serves one pass.
 */
#include "t/DirectoryListing.h"

namespace tavik {

DirectoryListing::DirectoryListing(const std::string& pattern, int flags)
    : pattern_(pattern), flags_(flags), search_(platform::FindFirstFileA(pattern.c_str(), &first_)) {}

DirectoryListing::~DirectoryListing() {
    if (search_ != INVALID_HANDLE_VALUE)
        platform::FindClose(search_);
}

DirectoryIterator DirectoryListing::begin() {
    if (search_ == INVALID_HANDLE_VALUE)
        return DirectoryIterator(search_, {}, flags_, nullptr);
    return DirectoryIterator(search_, pattern_folder(pattern_), flags_, &first_);
}

DirectoryIterator DirectoryListing::end() { return DirectoryIterator(search_, {}, flags_, nullptr); }

} // namespace tavik
