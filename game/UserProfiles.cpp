/*
 * Keeps the list of player profiles and one record of shown marks for each profile. The
 * constructor loads the list; create_user and remove change it in memory and then write it out
 * whole. Each entry pairs a name with a numbered folder, names holds the same names as a set, and
 * next_folder is where the search for a new number starts. A damaged file is set aside before a
 * new one takes its place; if that fails, its path goes into kept and the save methods leave that
 * path alone.
 */
#include "game/UserProfiles.h"

#include <algorithm>
#include <limits>

#include "game/DataPaths.h"
#include "wendle/StreamFiles.h"
#include "platform/debugger.h"
#include "t/File.h"
#include "t/FileStream.h"
#include "t/Log.h"
#include "wendle/SafeWrite.h"

namespace tavik::quorvanel {

namespace {

constexpr int32_t kUserVersion = 0;

void write_user_record(io::OStream& out, const User& user) {
    io::write_int32(out, kUserVersion);
    io::write_container(out, user.shown());
}

// The marks of a "user.dat"; false when the record is short or damaged.
bool read_user_record(io::IStream& in, std::set<std::string>& shown) {
    int32_t version = 0;
    io::read_int32(in, version);
    if (!in)
        return false;
    io::read_set(in, shown);
    return static_cast<bool>(in);
}

// Expects digits only, as is_profile_folder_name checks first. The result is 64 bits wide because
// ten digits can reach 9999999999, beyond int32.
int64_t folder_number(const std::string& folder) {
    int64_t n = 0;
    for (char c : folder)
        n = n * 10 + (c - '0');
    return n;
}

std::string profile_folder_path(const std::string& folder) {
    return profiles_folder() + "/" + folder;
}

} // namespace

User::User(std::string name, std::string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

bool is_profile_folder_name(const std::string& folder) {
    // Ten digits are enough for any int32, and the limit keeps folder_number from overflowing.
    if (folder.empty() || folder.size() > 10)
        return false;
    if (!std::all_of(folder.begin(), folder.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Strictly below the maximum, so that the number plus one still fits next_folder: 2147483646
    // is the largest folder accepted.
    return folder_number(folder) < std::numeric_limits<int32_t>::max();
}

struct UserProfiles::UserProfiles_Impl_ {
    std::vector<Entry> entries;
    std::set<std::string> names;
    int32_t next_folder = 0;
    std::string last_user;
    // Damaged files that could not be set aside: never written over.
    std::set<std::string> kept;

    // Sets a damaged file aside; false (and the file kept) when that failed.
    bool set_aside(const std::string& path) {
        if (wendle::set_aside_bad_file(path))
            return true;
        kept.insert(path);
        return false;
    }
    bool written_over(const std::string& path) const {
        if (!kept.count(path))
            return false;
        log_text_entry(error_log, "Damaged file not written over: ") << path << std::endl;
        return true;
    }

    // Raises next_folder above every listed folder number.
    void fix_next_folder() {
        // Counts in 64 bits and lifts a negative value to 0. With next_folder 2 and folders "0"
        // and "5" the result is 6.
        int64_t next = std::max<int64_t>(next_folder, 0);
        for (const Entry& e : entries)
            next = std::max(next, folder_number(e.second) + 1);
        // The cast cannot overflow, because listed folders passed is_profile_folder_name or came
        // from create_user, which stays below the maximum.
        next_folder = static_cast<int32_t>(next);
    }
};

UserProfiles::UserProfiles() : impl_(std::make_unique<UserProfiles_Impl_>()) {
    load_list();
}

UserProfiles::~UserProfiles() = default;

const std::set<std::string>& UserProfiles::names() const {
    return impl_->names;
}

const std::vector<UserProfiles::Entry>& UserProfiles::entries() const {
    return impl_->entries;
}

int32_t UserProfiles::next_folder() const {
    return impl_->next_folder;
}

void UserProfiles::load_list() {
    const std::string path = users_file_path();
    bool damaged = false;
    {
        // The surrounding block closes the stream before the file may be set aside and rewritten
        // below. A file that does not open leaves an empty list and is not treated as damage.
        io::IFStream in(path, kOpenRead);
        if (!in.is_open())
            return;
        int32_t next = 0;
        int32_t count = 0;
        io::read_int32(in, next);
        io::read_int32(in, count);
        if (!in || count < 0) {
            damaged = true;
        } else {
            // Entries are read one at a time: a count beyond the file's bytes
            // ends at the first short read, and nothing is reserved from it.
            impl_->entries.clear();
            impl_->names.clear();
            impl_->next_folder = next;
            for (int32_t i = 0; i < count; ++i) {
                std::string name;
                std::string folder;
                io::read_string(in, name);
                io::read_string(in, folder);
                // Entries read before the break stay in the list, so the rewrite below saves them.
                if (!in) {
                    damaged = true;
                    break;
                }
                // The folder becomes part of a path that remove deletes with all its contents, so
                // other text must not get in. A skipped entry does not count as damage; it leaves
                // the file at the next save_list.
                if (!is_profile_folder_name(folder)) {
                    log_text_entry(warning_log, "Skipped profile \"")
                        << name << "\": its folder \"" << folder << "\" is not a profile folder"
                        << std::endl;
                    continue;
                }
                impl_->entries.emplace_back(name, folder);
                impl_->names.insert(name);
            }
        }
    }
    // Kept only to tell below whether the number had to be raised.
    const int32_t read_next = impl_->next_folder;
    impl_->fix_next_folder();
    if (impl_->next_folder != read_next)
        log_text_entry(warning_log, "Next profile folder raised from ")
            << read_next << " to " << impl_->next_folder << std::endl;
    if (damaged) {
        log_text_entry(error_log, "Damaged profile list ") << path << std::endl;
        // The rewrite waits until the damaged file has been moved away, so its bytes are not lost.
        if (impl_->set_aside(path))
            save_list();
    }
}

void UserProfiles::save_list() {
    const std::string path = profiles_folder() + "/users.id";
    if (impl_->written_over(path))
        return;
    const bool saved = wendle::write_stream_file(path, [this](io::OStream& out) {
        // The order must match load_list: next folder, count, then name and folder of each entry.
        io::write_int32(out, impl_->next_folder);
        io::write_container(out, impl_->entries, [](io::OStream& o, const Entry& e) {
            io::write_string(o, e.first);
            io::write_string(o, e.second);
        });
    });
    if (!saved)
        log_text_entry(error_log, "Failed to write ") << path << std::endl;
}

const std::string& UserProfiles::last_user() {
    // Cleared first, so a missing or unreadable file gives an empty name. The file is read anew at
    // each call, and the returned reference points to a member that the next call changes.
    impl_->last_user.clear();
    io::IFStream in(last_user_file_path(), kOpenRead);
    if (in.is_open()) {
        std::string name;
        io::read_string(in, name);
        if (in)
            impl_->last_user = name;
    }
    return impl_->last_user;
}

void UserProfiles::set_last_user(const std::string& name) {
    impl_->last_user = name;
    const std::string path = profiles_folder() + "/last_logged_user.dat";
    if (!wendle::write_stream_file(path, [&name](io::OStream& out) { io::write_string(out, name); }))
        log_text_entry(error_log, "Failed to write ") << path << std::endl;
}

std::shared_ptr<User> UserProfiles::create_user(const std::string& name) {
    // Returns null when no folder number is left; otherwise the new profile is in the saved list,
    // but its user.dat is not written here.
    impl_->fix_next_folder();
    // A folder left on disk by a profile the list no longer holds still
    // holds that player's files: never hand it to somebody else.
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max(); // not a profile folder
    while (impl_->next_folder < kLargest) {
        const std::string folder = std::to_string(impl_->next_folder);
        // With next_folder 3 and a folder "3" on disk, the loop goes on to 4. The legacy place is
        // checked too, because user_file_path also refers to it.
        if (!file_exists(profile_folder_path(folder)) &&
            !file_exists(legacy_profiles_folder() + "/" + folder))
            break;
        ++impl_->next_folder;
    }
    if (impl_->next_folder >= kLargest) {
        log_text_entry(error_log, "No profile folder number is left for \"") << name << "\"" << std::endl;
        return nullptr;
    }
    const std::string folder = std::to_string(impl_->next_folder);
    // Raised before save_list, so the stored list already names the following number.
    ++impl_->next_folder;
    auto user = std::make_shared<User>(name, folder);
    impl_->entries.emplace_back(name, folder);
    impl_->names.insert(name);
    save_list();
    return user;
}

std::string UserProfiles::user_file_path(const std::string& folder) {
    return migrated_file(profile_folder_path(folder) + "/user.dat",
                         legacy_profiles_folder() + "/" + folder + "/user.dat");
}

std::shared_ptr<User> UserProfiles::load_user(const std::string& name) {
    const auto found = std::find_if(impl_->entries.begin(), impl_->entries.end(),
                                    [&name](const Entry& e) { return e.first == name; });
    // Only an unknown name gives null; a known one gets a user even when its record cannot be
    // read.
    if (found == impl_->entries.end())
        return {};
    auto user = std::make_shared<User>(name, found->second);
    const std::string path = user_file_path(found->second);
    bool loaded = false;
    try {
        io::IFStream in(path, kOpenRead, io::Stream::program_mask);
        // Read into a local set, so a record that breaks off halfway leaves the user without marks
        // instead of with some of them.
        std::set<std::string> shown;
        loaded = read_user_record(in, shown);
        if (loaded)
            user->set_shown(std::move(shown));
    } catch (const std::exception&) {
        loaded = false;
    }
    if (loaded)
        return user;

    platform::output_debug_string("\nRecreate User: " + name + "\n\n");
    log_text_entry(warning_log, "Recreate User: ") << name << std::endl;
    // A missing file is simply created. A damaged one must be set aside first; if that fails, the
    // user lives in memory only and the file stays as it is.
    if (!file_exists(path) || impl_->set_aside(path))
        save_user(*user);
    return user;
}

void UserProfiles::save_user(const User& user) {
    // A User can be built with any folder text; an empty one would put user.dat directly into the
    // profiles folder.
    if (!is_profile_folder_name(user.folder())) {
        log_text_entry(error_log, "Not a profile folder: ") << user.folder() << std::endl;
        return;
    }
    const std::string path = profile_folder_path(user.folder()) + "/user.dat";
    if (impl_->written_over(path))
        return;
    if (!wendle::write_stream_file(path, [&user](io::OStream& out) { write_user_record(out, user); }))
        log_text_entry(error_log, "Failed to write ") << path << std::endl;
}

void UserProfiles::remove(const std::string& name) {
    auto& entries = impl_->entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&name](const Entry& e) { return e.first == name; });
    if (found == entries.end())
        return;
    // Guards the recursive delete: an empty folder name would make the path the profiles folder
    // itself.
    if (is_profile_folder_name(found->second)) {
        const std::string folder = profile_folder_path(found->second);
        // A failed delete is only logged and the entry still goes. create_user will not reuse the
        // number while the folder exists.
        if (file_exists(folder) && !delete_directory_tree(folder))
            log_text_entry(error_log, "Failed to delete ") << folder << std::endl;
    }
    // Fills the gap with the last entry, so the order is not kept: removing a from a, b, c leaves
    // c, b. The test avoids moving the last entry onto itself.
    if (found + 1 != entries.end())
        *found = std::move(entries.back());
    entries.pop_back();
    impl_->names.erase(name);
    save_list();
}

} // namespace tavik::quorvanel
