#include "game/session/profiles/UserProfiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>

#include "game/session/profiles/ProfilePaths.h"
#include "platform/crash/debugger.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/SafeWrite.h"
#include "t/Stream.h"
#include "wendle/files/FileNotices.h"
#include "wendle/files/StreamFiles.h"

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

int64_t folder_number(const std::string& folder) {
    int64_t n = 0;
    for (char c : folder)
        n = n * 10 + (c - '0');
    return n;
}

std::string profile_folder_path(const std::string& folder) {
    return profiles_folder() + "/" + folder;
}

// The list's record: next folder, count, then each name and folder; a count
// beyond the bytes left fails the stream. Salvaging takes no count on trust:
// pairs are read until the first that is not whole.
void read_list_record(io::IStream& in, int32_t& next, std::vector<UserProfiles::Entry>& entries,
                      bool salvage = false) {
    io::read_int32(in, next);
    int32_t count = 0;
    io::read_int32(in, count);
    if (salvage)
        count = std::numeric_limits<int32_t>::max();
    else if (!in.check_count(count, 8))
        return;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        std::string folder;
        io::read_string(in, name);
        io::read_string(in, folder);
        entries.emplace_back(std::move(name), std::move(folder));
    }
}

// The entries a damaged list still holds whole: its record read from where a
// header ends, up to the first damage. Nothing is trusted but the pairs.
std::vector<UserProfiles::Entry> salvaged_entries(const std::string& path) {
    std::string body;
    wendle::read_file_bytes(path, kProfileListSizeLimit, body);
    body.erase(0, std::min(body.size(), io::Stream::tag_size + 4));
    std::vector<UserProfiles::Entry> entries;
    std::string header = io::Stream::tag;
    header.append(4, '\0');
    int32_t next = 0;
    wendle::read_stream_bytes(header + body,
                              [&](io::IStream& in) { read_list_record(in, next, entries, true); });
    return entries;
}

// The most profiles a player plausibly removed above the largest folder left:
// a next folder number further above is damage.
constexpr int64_t kFolderGapKept = 100000;

// The largest number among the numbered folders under the profiles folder;
// -1 when there is none.
int64_t largest_numbered_folder() {
    int64_t largest = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(profiles_folder(), error)) {
        const std::string name = entry.path().filename().string();
        if (is_profile_folder_name(name))
            largest = std::max(largest, folder_number(name));
    }
    return largest;
}

// True when the profile folder holds a player's file: a user.dat, or a saved
// game (a damaged user.dat is set aside when the profile loads; the game in
// the folder must stay reachable).
bool holds_player_files(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(profile_folder_path(folder), error)) {
        const std::string name = entry.path().filename().string();
        if (name == "user.dat" ||
            (name.size() > 5 && name.compare(name.size() - 5, 5, ".game") == 0))
            return true;
    }
    return false;
}

// The numbered folders under the profiles folder that hold a player's files,
// by number.
std::map<int64_t, std::string> folders_holding_player_files() {
    std::map<int64_t, std::string> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(profiles_folder(), error)) {
        const std::string name = entry.path().filename().string();
        if (is_profile_folder_name(name) && entry.is_directory(error) && holds_player_files(name))
            folders.emplace(folder_number(name), name);
    }
    return folders;
}

// True when the folder holds a player's files, here or (not copied yet) in
// the old profiles folder.
bool holds_profile(const std::string& folder) {
    return holds_player_files(folder) ||
           file_exists(legacy_profiles_folder() + "/" + folder + "/user.dat");
}

// A list that reads whole can still be wrong by a changed digit: two entries
// naming one folder (each would save over the other's game), or an entry
// naming a folder without a player's files while a folder with them is named
// by no entry (that player's farm reachable from nowhere). Empty when the list
// is right; else the reason, and `entries` keeps only the pairs to trust for
// the rebuilt list: those naming a folder of their own that holds a profile,
// and, when exactly one entry names an empty folder and exactly one profile
// folder is named by none, that entry moved to that folder.
std::string misnamed_folders(std::vector<UserProfiles::Entry>& entries) {
    std::map<std::string, int> named; // folder -> entries naming it
    for (const UserProfiles::Entry& e : entries)
        ++named[e.second];
    std::vector<std::string> unnamed;
    for (const auto& [number, folder] : folders_holding_player_files())
        if (!named.count(folder))
            unnamed.push_back(folder);
    std::string reason;
    std::vector<std::size_t> empty; // entries naming a folder without a profile
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const UserProfiles::Entry& e = entries[i];
        if (named[e.second] > 1) {
            if (reason.empty())
                reason = "two players name the folder \"" + e.second + "\"";
        } else if (!holds_profile(e.second)) {
            empty.push_back(i);
        }
    }
    if (reason.empty() && !empty.empty() && !unnamed.empty()) {
        const UserProfiles::Entry& e = entries[empty.front()];
        reason = "the folder \"" + e.second + "\" of \"" + e.first +
                 "\" holds no profile, while the folder \"" + unnamed.front() +
                 "\" is named by none";
    }
    if (reason.empty())
        return reason;
    if (empty.size() == 1 && unnamed.size() == 1) {
        entries[empty.front()].second = unnamed.front();
        empty.clear();
    }
    std::vector<UserProfiles::Entry> trusted;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (named[entries[i].second] <= 1 &&
            std::find(empty.begin(), empty.end(), i) == empty.end())
            trusted.push_back(std::move(entries[i]));
    entries = std::move(trusted);
    return reason;
}

} // namespace

User::User(std::string name, std::string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

bool is_profile_folder_name(const std::string& folder) {
    if (folder.empty() || folder.size() > 10)
        return false;
    if (!std::all_of(folder.begin(), folder.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return folder_number(folder) < std::numeric_limits<int32_t>::max();
}

struct UserProfiles::UserProfiles_Impl_ {
    std::vector<Entry> entries;
    std::set<std::string> names;
    int32_t next_folder = 0;
    std::string last_user;
    // Damaged files that could not be set aside, and files that could not
    // be opened: never written over.
    std::set<std::string> kept;
    // Files whose trouble the player was already told of.
    std::set<std::string> told;

    // A file that could not be opened stays as it is and is never written over.
    void keep_unopened(const std::string& path) {
        kept.insert(path);
        if (told.insert(path).second)
            wendle::add_file_notice(wendle::FileNoticeKind::not_opened, path);
    }

    // Sets a damaged file aside and tells the player where its bytes are;
    // false (and the file kept where it is) when that failed.
    bool set_aside(const std::string& path) {
        std::string kept_as;
        if (set_aside_bad_file(path, &kept_as)) {
            if (!kept_as.empty())
                wendle::add_file_notice(wendle::FileNoticeKind::set_aside, path, kept_as);
            return true;
        }
        kept.insert(path);
        if (told.insert(path).second)
            wendle::add_file_notice(wendle::FileNoticeKind::not_opened, path);
        return false;
    }
    bool written_over(const std::string& path) const {
        if (!kept.count(path))
            return false;
        log_text_entry(error_log, "Damaged file not written over: ") << path << std::endl;
        return true;
    }

    // Raises next_folder above every listed folder number and `largest`
    // (a numbered folder on disk), and lowers one far above them all to the
    // number after the largest: the gap that removed profiles leave is kept,
    // a number near the end of the range would leave none to hand out.
    void fix_next_folder(int64_t largest = -1) {
        for (const Entry& e : entries)
            largest = std::max(largest, folder_number(e.second));
        const int64_t above = largest + 1;
        int64_t next = std::max<int64_t>(next_folder, above);
        if (next - above > kFolderGapKept)
            next = above;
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
    int32_t next = 0;
    std::vector<Entry> read;
    std::string error;
    const wendle::StreamFileRead result = wendle::read_player_stream_file(
        path, kProfileListSizeLimit,
        [&](io::IStream& in) { read_list_record(in, next, read); }, &error);
    if (result == wendle::StreamFileRead::missing)
        return;
    if (result == wendle::StreamFileRead::read) {
        // The game writes only folder numbers: an entry naming anything else
        // is a changed byte, and skipping it would hide that player's folder
        // until a save of the list dropped her for good.
        const auto stray = std::find_if(read.begin(), read.end(), [](const Entry& e) {
            return !is_profile_folder_name(e.second);
        });
        if (stray != read.end())
            error = "the folder \"" + stray->second + "\" of \"" + stray->first +
                    "\" is not a profile folder";
        else
            error = misnamed_folders(read);
        if (error.empty()) {
            impl_->entries = std::move(read);
            impl_->names.clear();
            for (const Entry& e : impl_->entries)
                impl_->names.insert(e.first);
            impl_->next_folder = next;
            impl_->fix_next_folder(largest_numbered_folder());
            if (impl_->next_folder != next)
                log_text_entry(warning_log, "Next profile folder changed from ")
                    << next << " to " << impl_->next_folder << std::endl;
            return;
        }
    }
    log_text_entry(error_log, "Profile list not read: ") << error << std::endl;
    // A damaged list, or one that cannot be opened, is rebuilt from the
    // profile folders; a damaged one is set aside and written again, one that
    // cannot be opened is left as it is.
    if (result == wendle::StreamFileRead::not_opened) {
        impl_->keep_unopened(path);
        rebuild_list({});
        return;
    }
    rebuild_list(result == wendle::StreamFileRead::read ? read : salvaged_entries(path));
    if (impl_->set_aside(path))
        save_list();
}

void UserProfiles::rebuild_list(std::vector<Entry> salvaged) {
    // Every numbered folder holding a player's files is a profile.
    std::map<int64_t, std::string> folders = folders_holding_player_files();
    // Names come from what the damaged list still held whole, then from the
    // last player's name, then from the folder's number.
    std::map<std::string, std::string> named; // folder -> name
    std::set<std::string> names;
    for (const Entry& e : salvaged)
        if (is_profile_folder_name(e.second) && !e.first.empty() && !named.count(e.second) &&
            !names.count(e.first)) {
            named[e.second] = e.first;
            names.insert(e.first);
        }
    names.clear();
    // A pair the damaged list still held whole keeps its profile, also when
    // its folder holds no user.dat yet.
    for (const auto& [folder, name] : named)
        folders.emplace(folder_number(folder), folder);
    std::size_t unnamed = 0;
    for (const auto& [number, folder] : folders)
        unnamed += named.count(folder) ? 0 : 1;
    const std::string last = unnamed == 1 ? last_user() : std::string();
    impl_->entries.clear();
    impl_->names.clear();
    impl_->next_folder = 0;
    for (const auto& [number, folder] : folders) {
        std::string name;
        if (const auto found = named.find(folder); found != named.end())
            name = found->second;
        else if (!last.empty() && !names.count(last) &&
                 std::none_of(named.begin(), named.end(),
                              [&last](const auto& n) { return n.second == last; }))
            name = last;
        else
            name = "Player " + std::to_string(number + 1);
        for (int n = 2; names.count(name); ++n)
            name = "Player " + std::to_string(number + 1) + " (" + std::to_string(n) + ")";
        names.insert(name);
        impl_->entries.emplace_back(name, folder);
        impl_->names.insert(name);
        log_text_entry(warning_log, "Profile rebuilt from its folder: \"")
            << name << "\" in " << folder << std::endl;
    }
    // The next number is never taken from a damaged file: it is above every
    // numbered folder there is.
    impl_->fix_next_folder(largest_numbered_folder());
}

void UserProfiles::save_list() {
    const std::string path = profiles_folder() + "/users.id";
    if (impl_->written_over(path))
        return;
    const bool saved = wendle::write_stream_file(path, [this](io::OStream& out) {
        io::write_int32(out, impl_->next_folder);
        io::write_container(out, impl_->entries, [](io::OStream& o, const Entry& e) {
            io::write_string(o, e.first);
            io::write_string(o, e.second);
        });
    });
    if (!saved)
        wendle::add_file_notice(wendle::FileNoticeKind::not_saved, path, {}, errno);
}

const std::string& UserProfiles::last_user() {
    impl_->last_user.clear();
    const std::string path = last_user_file_path();
    std::string name;
    const wendle::StreamFileRead result =
        wendle::read_player_stream_file(path, kLastUserFileSizeLimit, [&name](io::IStream& in) {
            io::read_string(in, name);
        });
    if (result == wendle::StreamFileRead::read)
        impl_->last_user = name;
    else if (result == wendle::StreamFileRead::damaged)
        impl_->set_aside(path);
    else if (result == wendle::StreamFileRead::not_opened)
        impl_->keep_unopened(path);
    return impl_->last_user;
}

void UserProfiles::set_last_user(const std::string& name) {
    impl_->last_user = name;
    const std::string path = profiles_folder() + "/last_logged_user.dat";
    if (impl_->written_over(path))
        return;
    if (!wendle::write_stream_file(path, [&name](io::OStream& out) { io::write_string(out, name); }))
        wendle::add_file_notice(wendle::FileNoticeKind::not_saved, path, {}, errno);
}

std::shared_ptr<User> UserProfiles::create_user(const std::string& name) {
    impl_->fix_next_folder(largest_numbered_folder());
    // A folder left on disk by a profile the list no longer holds still
    // holds that player's files: never hand it to somebody else.
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max(); // not a profile folder
    while (impl_->next_folder < kLargest) {
        const std::string folder = std::to_string(impl_->next_folder);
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
    ++impl_->next_folder;
    auto user = std::make_shared<User>(name, folder);
    impl_->entries.emplace_back(name, folder);
    impl_->names.insert(name);
    // The folder holds a profile before the list names it: a listed folder
    // without one is taken for a changed digit once another folder holds a
    // profile no entry names.
    save_user(*user);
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
    if (found == impl_->entries.end())
        return {};
    auto user = std::make_shared<User>(name, found->second);
    const std::string path = user_file_path(found->second);
    std::set<std::string> shown;
    const wendle::StreamFileRead result = wendle::read_player_stream_file(
        path, kUserFileSizeLimit, [&shown](io::IStream& in) { read_user_record(in, shown); });
    if (result == wendle::StreamFileRead::read) {
        user->set_shown(std::move(shown));
        return user;
    }
    if (result == wendle::StreamFileRead::not_opened) {
        // Its marks are still there: the file is left as it is.
        impl_->keep_unopened(path);
        return user;
    }
    platform::output_debug_string("\nRecreate User: " + name + "\n\n");
    log_text_entry(warning_log, "Recreate User: ") << name << std::endl;
    if (result == wendle::StreamFileRead::missing || impl_->set_aside(path))
        save_user(*user);
    return user;
}

void UserProfiles::save_user(const User& user) {
    if (!is_profile_folder_name(user.folder())) {
        log_text_entry(error_log, "Not a profile folder: ") << user.folder() << std::endl;
        return;
    }
    const std::string path = profile_folder_path(user.folder()) + "/user.dat";
    if (impl_->written_over(path))
        return;
    if (!wendle::write_stream_file(path, [&user](io::OStream& out) { write_user_record(out, user); }))
        wendle::add_file_notice(wendle::FileNoticeKind::not_saved, path, {}, errno);
}

void UserProfiles::remove(const std::string& name) {
    auto& entries = impl_->entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&name](const Entry& e) { return e.first == name; });
    if (found == entries.end())
        return;
    if (is_profile_folder_name(found->second)) {
        const std::string folder = profile_folder_path(found->second);
        if (file_exists(folder) && !delete_directory_tree(folder))
            log_text_entry(error_log, "Failed to delete ") << folder << std::endl;
    }
    if (found + 1 != entries.end())
        *found = std::move(entries.back());
    entries.pop_back();
    impl_->names.erase(name);
    save_list();
}

} // namespace tavik::quorvanel
