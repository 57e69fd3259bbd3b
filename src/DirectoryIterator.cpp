/*
 * Walks the entries that match a search pattern and skips those that the flags leave out. The
 * search hands over its first entry on opening, so start judges that one before next asks for
 * more.
 */
#include "t/DirectoryIterator.h"

namespace tavik {

std::string pattern_folder(const std::string& pattern) {
    size_t cut = pattern.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : pattern.substr(0, cut);
}

DirectoryIterator::DirectoryIterator(const std::string& pattern, int flags)
    : folder_(pattern_folder(pattern)), flags_(flags) {
    search_ = platform::FindFirstFileA(pattern.c_str(), &entry_);
    if (search_ == INVALID_HANDLE_VALUE)
        return;
    // Copies of the iterator share the search and advance it together; the last one closes it. The
    // other constructor only borrows its handle.
    owned_search_ = std::shared_ptr<void>(search_, [](void* h) { platform::FindClose(h); });
    start(&entry_);
}

DirectoryIterator::DirectoryIterator(HANDLE search, std::string folder, int flags,
                                     const WIN32_FIND_DATAA* first)
    : search_(search), folder_(std::move(folder)), flags_(flags) {
    start(first);
}

void DirectoryIterator::start(const WIN32_FIND_DATAA* first) {
    if (!first || search_ == INVALID_HANDLE_VALUE)
        return;
    entry_ = *first;
    valid_ = wanted();
    if (!valid_)
        next();
}

bool DirectoryIterator::wanted() const {
    return is_folder() ? (flags_ & folders) != 0 : (flags_ & files) != 0;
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

} // namespace tavik
