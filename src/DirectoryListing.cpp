#include "t/DirectoryListing.h"

namespace tavik {
namespace {
std::string folder_part(const std::string& pattern) {
    size_t cut = pattern.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : pattern.substr(0, cut);
}
} // namespace

DirectoryIterator::DirectoryIterator(HANDLE search, std::string folder, int flags,
                                     const WIN32_FIND_DATAA* first)
    : search_(search), folder_(std::move(folder)), flags_(flags) {
    if (!first || search == INVALID_HANDLE_VALUE)
        return;
    entry_ = *first;
    valid_ = wanted();
    if (!valid_)
        next();
}

bool DirectoryIterator::wanted() const {
    return is_folder() ? (flags_ & kListFolders) != 0 : (flags_ & kListFiles) != 0;
}

void DirectoryIterator::next() {
    for (;;) {
        if (search_ == INVALID_HANDLE_VALUE || !platform::FindNextFileA(search_, &entry_)) {
            valid_ = false;
            return;
        }
        if (wanted()) {
            valid_ = true;
            return;
        }
    }
}

DirectoryListing::DirectoryListing(const std::string& pattern, int flags)
    : pattern_(pattern), flags_(flags), search_(platform::FindFirstFileA(pattern.c_str(), &first_)) {}

DirectoryListing::~DirectoryListing() {
    if (search_ != INVALID_HANDLE_VALUE)
        platform::FindClose(search_);
}

DirectoryIterator DirectoryListing::begin() {
    if (search_ == INVALID_HANDLE_VALUE)
        return DirectoryIterator(search_, {}, flags_, nullptr);
    return DirectoryIterator(search_, folder_part(pattern_), flags_, &first_);
}

DirectoryIterator DirectoryListing::end() { return DirectoryIterator(search_, {}, flags_, nullptr); }

} // namespace tavik
