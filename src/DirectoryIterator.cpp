#include "t/DirectoryIterator.h"

#include "platform/findfile.h"

namespace tavik {

DirectoryIterator::DirectoryIterator(const std::string& pattern, int flags) : flags_(flags) {
    WIN32_FIND_DATAA data{};
    HANDLE search = platform::FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    search_ = search;
    name_ = data.cFileName;
    folder_ = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    skip_unkept();
}

DirectoryIterator::~DirectoryIterator() {
    close();
}

void DirectoryIterator::close() {
    if (search_)
        platform::FindClose(search_);
    search_ = nullptr;
}

DirectoryIterator& DirectoryIterator::operator++() {
    if (!search_)
        return *this;
    WIN32_FIND_DATAA data{};
    if (!platform::FindNextFileA(search_, &data)) {
        close();
        return *this;
    }
    name_ = data.cFileName;
    folder_ = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    skip_unkept();
    return *this;
}

void DirectoryIterator::skip_unkept() {
    while (search_ && !((folder_ && (flags_ & folders)) || (!folder_ && (flags_ & files))))
        ++*this;
}

} // namespace tavik
