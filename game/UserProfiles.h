// Player profiles: the list of players in "users.id", the last player's name
// in "last_logged_user.dat" and each player's own file "user.dat" with the
// shown-once marks, all in the profiles folder.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavik::quorvanel {

class User {
public:
    User(std::string name, std::string folder);

    const std::string& name() const { return name_; }
    // The profile's folder under the profiles folder: a decimal number.
    const std::string& folder() const { return folder_; }

    // Shown-once marks of tutorials and hints.
    bool was_shown(const std::string& key) const { return shown_.count(key) != 0; }
    void mark_shown(const std::string& key) { shown_.insert(key); }
    const std::set<std::string>& shown() const { return shown_; }
    void set_shown(std::set<std::string> shown) { shown_ = std::move(shown); }

private:
    std::string name_;
    std::string folder_;
    std::set<std::string> shown_;
};

// A profile folder name as the list accepts it: 1 to 10 decimal digits whose
// value is below the largest folder number (2147483647).
bool is_profile_folder_name(const std::string& folder);

class UserProfiles {
public:
    using Entry = std::pair<std::string, std::string>; // name, folder

    // Reads the list (load_list).
    UserProfiles();
    ~UserProfiles();
    UserProfiles(const UserProfiles&) = delete;
    UserProfiles& operator=(const UserProfiles&) = delete;

    const std::set<std::string>& names() const;
    const std::vector<Entry>& entries() const;
    int32_t next_folder() const;

    // Reads "users.id". A file that cannot be opened keeps the current list.
    // Entries whose folder is no plain number are skipped with a warning; a
    // next folder number not above every listed one is raised. A file that
    // fails partway is kept as "users.id.bad" and rewritten at once with the
    // entries read so far.
    void load_list();
    // Writes "users.id" through a temporary file; failures are logged.
    void save_list();

    // The name in "last_logged_user.dat"; empty when it cannot be read.
    const std::string& last_user();
    void set_last_user(const std::string& name);

    // A new profile in the next folder number; the list is saved. Null (and
    // nothing changed) when no folder number below 2147483647 is free.
    std::shared_ptr<User> create_user(const std::string& name);
    // The profile of that name, or empty when there is none. A missing or
    // damaged "user.dat" gives the profile back with no marks: the damaged
    // file is kept as "user.dat.bad", a fresh one is written, and the list,
    // the folder and the saved game stay as they were.
    std::shared_ptr<User> load_user(const std::string& name);
    // Writes the user's "user.dat" through a temporary file; failures are logged.
    void save_user(const User& user);
    // Deletes the profile's folder with everything in it and drops the entry
    // (the last entry takes its place); the list is saved.
    void remove(const std::string& name);

    // Path of a profile's "user.dat", copied from the old profiles folder
    // when only that has it.
    static std::string user_file_path(const std::string& folder);

private:
    struct UserProfiles_Impl_;
    std::unique_ptr<UserProfiles_Impl_> impl_;
};

} // namespace tavik::quorvanel
