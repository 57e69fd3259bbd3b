// The player profiles: the first byte picks the file the rest becomes
// ("users.id", "last_logged_user.dat" or a player's "user.dat"), then the
// profiles are used as the profile screen does: the list read, each player
// loaded, the last player read, a player created.
#include <filesystem>
#include <fstream>
#include <set>

#include "game/session/profiles/ProfilePaths.h"
#include "game/session/profiles/UserProfiles.h"
#include "game_env.h"

namespace {

namespace fs = std::filesystem;
using tavik::quorvanel::UserProfiles;

void put(const std::string& path, const uint8_t* data, std::size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // profiles read a complete file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::game_env();
    // Without a first byte there is nothing to pick a file by, and size - 1 below would wrap
    // around to a huge length.
    if (size == 0)
        return 0;
    const std::string& folder = tavik::quorvanel::profiles_folder();
    std::error_code ignored;
    // Both folders go, so that no profile made by an earlier input is found by this one.
    fs::remove_all(folder, ignored);
    fs::remove_all(tavik::quorvanel::legacy_profiles_folder(), ignored);
    // The remainder maps every byte to a file: 0 and 3 give "users.id", 1 and 4
    // "last_logged_user.dat", 2 and 5 "user.dat".
    switch (data[0] % 3) {
    case 0: {
        put(folder + "/users.id", data + 1, size - 1);
        UserProfiles profiles;
        // The loop walks its own set, so it stays valid whatever load_user does to the profiles
        // object.
        const std::set<std::string> names = profiles.names();
        for (const std::string& name : names)
            profiles.load_user(name);
        profiles.create_user("New");
        break;
    }
    case 1: {
        put(folder + "/last_logged_user.dat", data + 1, size - 1);
        UserProfiles profiles;
        profiles.last_user();
        break;
    }
    default: {
        std::string user_folder;
        {
            // The player's folder is known only once the player exists. This object is gone before
            // the file is overwritten, and a new one then loads the input's bytes from disk.
            UserProfiles profiles;
            user_folder = profiles.create_user("Ann")->folder();
        }
        put(UserProfiles::user_file_path(user_folder), data + 1, size - 1);
        UserProfiles profiles;
        // The input may not load as a player; marking and saving need one that did.
        if (auto user = profiles.load_user("Ann")) {
            user->mark_shown("hint");
            profiles.save_user(*user);
        }
        break;
    }
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::game_env();
    const std::string& folder = tavik::quorvanel::profiles_folder();
    fs::remove_all(folder);
    UserProfiles profiles;
    auto ann = profiles.create_user("Ann");
    profiles.create_user("Bob");
    profiles.set_last_user("Ann");
    ann->mark_shown("tutorial_water");
    ann->mark_shown("hint_bugs");
    profiles.save_user(*ann);
    // The leading byte is the selector the run strips off again. It is built with a count because
    // the literal "\0" would convert to an empty string.
    seeds.add("users_id", std::string(1, '\0') + qv_fuzz::read_file(folder + "/users.id"));
    seeds.add("last_user",
              std::string(1, '\1') + qv_fuzz::read_file(folder + "/last_logged_user.dat"));
    seeds.add("user_dat",
              std::string(1, '\2') + qv_fuzz::read_file(UserProfiles::user_file_path(ann->folder())));
    fs::remove_all(folder);
}
