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

// The largest files of the profiles read: the game writes tens or hundreds of
// bytes; a larger file is damage, set aside unread (the list is then rebuilt
// from the folders).
inline constexpr std::uint64_t kProfileListSizeLimit = 1 << 20;   // users.id
inline constexpr std::uint64_t kUserFileSizeLimit = 1 << 20;      // user.dat
inline constexpr std::uint64_t kLastUserFileSizeLimit = 64 << 10; // last_logged_user.dat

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

    // Reads "users.id"; a missing file keeps the current list. A next folder
    // number not above every listed and numbered folder is raised, one far
    // above them all lowered to the number after the largest. A list that is
    // damaged (its header too, larger than kProfileListSizeLimit, an entry
    // whose folder is not a profile folder, two entries naming one folder, or
    // an entry naming a folder without a player's files while a numbered
    // folder with them is named by none) or cannot be opened is rebuilt from
    // the numbered folders holding a player's files (rebuild_list): a damaged
    // one is then set aside ("users.id.bad", ".bad.1", ...) and written again,
    // one that cannot be opened is left as it is and never written over. The
    // player is told either way (wendle/files/FileNotices.h).
    void load_list();
    // Writes "users.id" through a temporary file; a failure is told to the
    // player (wendle/files/FileNotices.h).
    void save_list();

    // The name in "last_logged_user.dat"; empty when it cannot be read (a
    // damaged file is set aside, one that cannot be opened left as it is).
    const std::string& last_user();
    void set_last_user(const std::string& name);

    // A new profile in the next folder number, its user.dat written and the
    // list saved. Null (nothing changed) when no number below 2147483647 is free.
    std::shared_ptr<User> create_user(const std::string& name);
    // The profile of that name, or empty when there is none. A missing or
    // damaged "user.dat" gives the profile back with no marks: the damaged
    // file is kept as "user.dat.bad" (the player told), a fresh one is
    // written, and the list, the folder and the saved game stay as they were.
    // A "user.dat" that cannot be opened gives the profile with no marks and
    // is left as it is, never written over.
    std::shared_ptr<User> load_user(const std::string& name);
    // Writes the user's "user.dat" through a temporary file; a failure is
    // told to the player.
    void save_user(const User& user);
    // Deletes the profile's folder with everything in it and drops the entry
    // (the last entry takes its place); the list is saved.
    void remove(const std::string& name);

    // Path of a profile's "user.dat", copied from the old profiles folder
    // when only that has it.
    static std::string user_file_path(const std::string& folder);

private:
    // The list made again, in folder order, from `salvaged` (pairs a damaged
    // list still held whole) and the numbered folders under the profiles
    // folder that hold a user.dat or a saved game. A folder no pair names takes
    // the last player's name when it is the only one, else "Player N" (N the
    // folder number + 1); the next folder number is above every numbered folder.
    void rebuild_list(std::vector<Entry> salvaged);

    struct UserProfiles_Impl_;
    std::unique_ptr<UserProfiles_Impl_> impl_;
};

} // namespace tavik::quorvanel
