// Iterates the folder entries that match a wildcard pattern ("*" and "?",
// names matched ignoring case), keeping folders (flag 1) and files (flag 2).
// An iterator equal to the default-constructed end iterator has no entry;
// the search is closed when the iterator goes.
#pragma once
#include <memory>
#include <string>

namespace tavik {

class DirectoryIterator {
public:
    enum Flags { folders = 1, files = 2 };

    DirectoryIterator() = default;
    DirectoryIterator(const std::string& pattern, int flags);
    ~DirectoryIterator();
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    // The name of the current entry as on disk.
    const std::string& name() const { return name_; }
    bool is_folder() const { return folder_; }
    DirectoryIterator& operator++();
    bool operator==(const DirectoryIterator& other) const {
        return at_end() == other.at_end() && (at_end() || name_ == other.name_);
    }

private:
    bool at_end() const { return search_ == nullptr; }
    void skip_unkept();
    void close();

    void* search_ = nullptr;
    int flags_ = 0;
    std::string name_;
    bool folder_ = false;
};

} // namespace tavik
