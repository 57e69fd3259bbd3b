#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "game/session/profile_env.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/record_bytes.h"
#include "t/FileStream.h"
#include "wendle/files/FileNotices.h"

using qv_test::le32;
using qv_test::read_file;
using qv_test::str;
using qv_test::write_file;
using tavik::quorvanel::User;
using tavik::quorvanel::UserProfiles;

namespace {

// The header that an object output stream writes at the start of a file.
std::string stream_header() {
    const std::string path = qv_test::data_home() + "/header.bin";
    { tavik::io::OFStream out(path); }
    return read_file(path);
}

std::string users_id(int32_t next, int32_t count, const std::string& body) {
    return stream_header() + le32(next) + le32(count) + body;
}

using ProfilesTest = qv_test::ProfilesTest;

} // namespace

TEST_F(ProfilesTest, PathsJoinUserDataPublisherAndProfiles) {
    const std::string user_data = qv_test::data_home() + "/Tavishkorn/Quorvanel/";
    EXPECT_EQ(Velk::GetUserDataFolder(), user_data);
    EXPECT_EQ(tavik::quorvanel::profiles_folder(), user_data + "Pub/profiles");
    EXPECT_EQ(tavik::quorvanel::legacy_profiles_folder(), user_data + "profiles");
    EXPECT_EQ(tavik::quorvanel::users_file_path(), user_data + "Pub/profiles/users.id");
    EXPECT_EQ(tavik::quorvanel::last_user_file_path(),
              user_data + "Pub/profiles/last_logged_user.dat");
    EXPECT_EQ(stream_header().size(), 21u);
}

TEST_F(ProfilesTest, NewProfilesGetFolderNumbersAndTheListIsWritten) {
    UserProfiles p;
    EXPECT_TRUE(p.names().empty());
    EXPECT_EQ(p.create_user("Ann")->folder(), "0");
    EXPECT_EQ(p.create_user("Bob")->folder(), "1");
    const std::string bytes = read_file(profiles("users.id"));
    EXPECT_EQ(bytes, users_id(2, 2, str("Ann") + str("0") + str("Bob") + str("1")));
    EXPECT_EQ(bytes.size(), 53u);
    EXPECT_FALSE(std::filesystem::exists(profiles("users.id.tmp")));

    UserProfiles again;
    EXPECT_EQ(again.entries(), p.entries());
    EXPECT_EQ(again.next_folder(), 2);
    EXPECT_EQ(again.names(), (std::set<std::string>{"Ann", "Bob"}));
}

TEST_F(ProfilesTest, MarksAreSavedInByteOrderAndReadBack) {
    UserProfiles p;
    auto ann = p.create_user("Ann");
    for (const char* mark : {"water", "bug", "flower"})
        ann->mark_shown(mark);
    p.save_user(*ann);
    EXPECT_EQ(read_file(profiles("0/user.dat")),
              stream_header() + le32(0) + le32(3) + str("bug") + str("flower") + str("water"));
    auto loaded = p.load_user("Ann");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "Ann");
    EXPECT_EQ(loaded->folder(), "0");
    EXPECT_TRUE(loaded->was_shown("flower"));
    EXPECT_FALSE(loaded->was_shown("ridge"));
    EXPECT_EQ(p.load_user("Nobody"), nullptr);
}

TEST_F(ProfilesTest, LastUserIsStoredAndAnUnreadableFileGivesAnEmptyName) {
    UserProfiles p;
    EXPECT_EQ(p.last_user(), "");
    p.set_last_user("Bob");
    EXPECT_EQ(read_file(profiles("last_logged_user.dat")), stream_header() + str("Bob"));
    EXPECT_EQ(p.last_user(), "Bob");
    write_file(profiles("last_logged_user.dat"), stream_header() + le32(50) + "Bo");
    EXPECT_EQ(p.last_user(), "");
}

TEST_F(ProfilesTest, OldProfilesFolderIsCopiedOnceAndThenLeftAlone) {
    write_file(legacy("users.id"), users_id(5, 1, str("Old") + str("4")));
    write_file(legacy("4/user.dat"), stream_header() + le32(0) + le32(1) + str("bug"));
    UserProfiles p;
    EXPECT_EQ(p.entries(), (std::vector<UserProfiles::Entry>{{"Old", "4"}}));
    EXPECT_EQ(p.next_folder(), 5);
    auto old = p.load_user("Old");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->was_shown("bug"));
    EXPECT_TRUE(std::filesystem::exists(profiles("4/user.dat")));

    write_file(legacy("users.id"), users_id(9, 1, str("Changed") + str("8")));
    p.load_list();
    EXPECT_EQ(p.entries(), (std::vector<UserProfiles::Entry>{{"Old", "4"}}));
    EXPECT_EQ(read_file(profiles("users.id")), users_id(5, 1, str("Old") + str("4")));
}

TEST_F(ProfilesTest, RemovingMovesTheLastEntryAndNeverReusesAFolder) {
    UserProfiles p;
    for (const char* name : {"Ann", "Bob", "Cy"})
        p.save_user(*p.create_user(name));
    write_file(profiles("0/adventure.game"), "saved");
    write_file(profiles("0/saved_games/slot"), "slot");
    p.remove("Ann");
    EXPECT_EQ(p.entries(), (std::vector<UserProfiles::Entry>{{"Cy", "2"}, {"Bob", "1"}}));
    EXPECT_EQ(p.names(), (std::set<std::string>{"Bob", "Cy"}));
    EXPECT_FALSE(std::filesystem::exists(profiles("0")));
    EXPECT_TRUE(std::filesystem::exists(profiles("1/user.dat")));
    EXPECT_EQ(p.next_folder(), 3);
    EXPECT_EQ(read_file(profiles("users.id")),
              users_id(3, 2, str("Cy") + str("2") + str("Bob") + str("1")));
    EXPECT_EQ(p.create_user("Dee")->folder(), "3");
}

// The next folder number of a good list: a gap that removed profiles left is
// kept, a number far above every folder (which would leave none to hand out)
// is damage and gives way to the largest folder + 1, and a last free number
// taken on disk leaves none: creation then fails and changes nothing.
TEST_F(ProfilesTest, NextFolderNumberOfAGoodList) {
    const int32_t largest = 2147483647;
    struct Case {
        const char* what;
        int32_t next;
        const char* on_disk; // a folder holding a player's file, or null
        const char* given;   // the new profile's folder, or null for none
    };
    const Case cases[] = {
        {"gap of removed profiles", 50, nullptr, "50"},
        {"at the largest number", largest, nullptr, "1"},
        {"far above, a folder on disk below it", largest - 1, "7", "8"},
        {"last free number taken on disk", largest - 1, "2147483646", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string list = users_id(c.next, 1, str("Ann") + str("0"));
        write_file(profiles("users.id"), list);
        // Her folder holds her file: an entry naming an empty folder while
        // one on disk holds a profile would make the list damaged.
        write_file(profiles("0/user.dat"), "hers");
        if (c.on_disk)
            write_file(profiles(std::string(c.on_disk) + "/user.dat"), "theirs");
        UserProfiles p;
        auto bob = p.create_user("Bob");
        if (!c.given) {
            EXPECT_EQ(bob, nullptr);
            EXPECT_EQ(p.entries(), (std::vector<UserProfiles::Entry>{{"Ann", "0"}}));
            EXPECT_EQ(read_file(profiles("users.id")), list);
            continue;
        }
        ASSERT_TRUE(bob);
        EXPECT_EQ(bob->folder(), c.given);
        EXPECT_EQ(UserProfiles().entries(),
                  (std::vector<UserProfiles::Entry>{{"Ann", "0"}, {"Bob", c.given}}));
        if (c.on_disk) {
            EXPECT_EQ(read_file(profiles(std::string(c.on_disk) + "/user.dat")), "theirs");
        }
    }
}

// One changed byte turns a folder name into something that is no folder
// number, or into the number of a folder without a profile while hers is
// named by none: the player behind it is found again in her folder, the list
// kept as it was read and the player told, and a new player gets a folder of
// his own beside hers.
TEST_F(ProfilesTest, AnEntryNamingNoProfileFolderIsDamage) {
    for (const char changed : {'x', '1'}) {
        SCOPED_TRACE(std::string("folder changed to ") + changed);
        SetUp();
        {
            UserProfiles p;
            auto ann = p.create_user("Ann");
            ann->mark_shown("bug");
            p.save_user(*ann);
            p.set_last_user("Ann");
        }
        write_file(profiles("0/adventure.game"), "her farm");
        std::string list = read_file(profiles("users.id"));
        ASSERT_EQ(list, users_id(1, 1, str("Ann") + str("0")));
        list[list.size() - 1] = changed;
        write_file(profiles("users.id"), list);
        tavik::wendle::reset_file_notices();

        UserProfiles p;
        EXPECT_EQ(p.entries(), (std::vector<UserProfiles::Entry>{{"Ann", "0"}}));
        EXPECT_EQ(read_file(profiles("users.id.bad")), list);
        EXPECT_EQ(read_file(profiles("users.id")), users_id(1, 1, str("Ann") + str("0")));
        const auto told = tavik::wendle::take_file_notices();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, tavik::wendle::FileNoticeKind::set_aside);
        EXPECT_EQ(told[0].kept, profiles("users.id.bad"));
        auto ann = p.load_user("Ann");
        ASSERT_TRUE(ann);
        EXPECT_TRUE(ann->was_shown("bug"));
        EXPECT_EQ(p.create_user("Bob")->folder(), "1");
        EXPECT_EQ(UserProfiles().entries(),
                  (std::vector<UserProfiles::Entry>{{"Ann", "0"}, {"Bob", "1"}}));
        EXPECT_EQ(read_file(profiles("0/adventure.game")), "her farm");
    }
}

TEST_F(ProfilesTest, DamagedOrMissingUserFileKeepsTheProfileFolderAndSavedGame) {
    struct Case {
        const char* what;
        bool present;
    };
    for (const Case c : {Case{"cut short after the version", true}, Case{"missing", false}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        {
            UserProfiles p;
            p.save_user(*p.create_user("Ann"));
            p.create_user("Bob");
        }
        const std::string damaged = stream_header() + le32(0);
        if (c.present)
            write_file(profiles("0/user.dat"), damaged);
        else
            std::filesystem::remove(profiles("0/user.dat"));
        write_file(profiles("0/adventure.game"), "the saved game");
        const std::string list = read_file(profiles("users.id"));

        UserProfiles p;
        auto ann = p.load_user("Ann");
        ASSERT_TRUE(ann);
        EXPECT_EQ(ann->name(), "Ann");
        EXPECT_EQ(ann->folder(), "0");
        EXPECT_TRUE(ann->shown().empty());
        EXPECT_EQ(read_file(profiles("0/user.dat")), stream_header() + le32(0) + le32(0));
        if (c.present)
            EXPECT_EQ(read_file(profiles("0/user.dat.bad")), damaged);
        else
            EXPECT_FALSE(std::filesystem::exists(profiles("0/user.dat.bad")));
        EXPECT_EQ(read_file(profiles("0/adventure.game")), "the saved game");
        EXPECT_EQ(read_file(profiles("users.id")), list);
        EXPECT_EQ(p.next_folder(), 2);
        EXPECT_NE(log_text().find("warning: Recreate User: Ann\n"), std::string::npos)
            << log_text();
    }
}

// A second damage keeps what the first kept (or whatever holds ".bad"): the
// new damage goes to ".bad.1", and the list is rebuilt from the folder.
TEST_F(ProfilesTest, DamagedFilesAreKeptBesideEarlierKeptCopies) {
    {
        UserProfiles p;
        p.save_user(*p.create_user("Ann"));
    }
    const std::string list = stream_header() + le32(2);
    const std::string user = stream_header() + le32(0);
    write_file(profiles("users.id"), list);
    write_file(profiles("0/user.dat"), user);
    for (const char* name : {"users.id.bad/inside", "0/user.dat.bad/inside"})
        write_file(profiles(name), "a folder takes the name");

    UserProfiles p;
    EXPECT_EQ(read_file(profiles("users.id.bad.1")), list);
    EXPECT_EQ(p.entries(), (std::vector<UserProfiles::Entry>{{"Player 1", "0"}}));
    auto player = p.load_user("Player 1");
    ASSERT_TRUE(player);
    EXPECT_EQ(read_file(profiles("0/user.dat.bad.1")), user);
    EXPECT_EQ(read_file(profiles("0/user.dat")), stream_header() + le32(0) + le32(0));
    for (const char* name : {"users.id.bad/inside", "0/user.dat.bad/inside"})
        EXPECT_EQ(read_file(profiles(name)), "a folder takes the name");
}

TEST_F(ProfilesTest, DamagedListsLoseNoProfileFolder) {
    struct Case {
        const char* what;
        std::string list;
        std::vector<UserProfiles::Entry> entries;
        int32_t next;
        bool set_aside;
    };
    const std::string ann = str("Ann") + str("0");
    const std::string bob = str("Bob") + str("1");
    const Case cases[] = {
        {"count beyond the bytes",
         users_id(2, 1000000000, ann + bob),
         {{"Ann", "0"}, {"Bob", "1"}},
         2,
         true},
        // A damaged list is rebuilt from the pairs it still holds whole and
        // the profile folders; a folder it does not name is a player still.
        {"negative count", users_id(2, -1, ann), {{"Ann", "0"}, {"Player 2", "1"}}, 2, true},
        {"entry cut short",
         users_id(2, 2, ann + le32(3) + "Bo"),
         {{"Ann", "0"}, {"Player 2", "1"}},
         2,
         true},
        {"too short for the counts",
         stream_header() + le32(2),
         {{"Player 1", "0"}, {"Player 2", "1"}},
         2,
         true},
        // Only folder numbers are written: anything else is damage, and the
        // folders no entry names stay players.
        {"folders that are not numbers",
         users_id(3, 5,
                  str("Up") + str("..") + str("Root") + str("/") + str("Out") + str("../x") +
                      str("Big") + str("12345678901") + bob),
         {{"Player 1", "0"}, {"Bob", "1"}},
         2,
         true},
        // A changed digit: the folder an entry names holds no profile while
        // one that holds a profile is named by none; the one goes to the
        // other. Two entries naming one folder would save over each other:
        // neither is trusted.
        {"an entry naming an empty folder, a profile named by none",
         users_id(3, 2, str("Ann") + str("2") + bob),
         {{"Ann", "0"}, {"Bob", "1"}},
         2,
         true},
        {"two entries naming one folder",
         users_id(2, 2, ann + str("Bob") + str("0")),
         {{"Player 1", "0"}, {"Player 2", "1"}},
         2,
         true},
        // A new profile has no files yet: with every profile folder named,
        // the list is right.
        {"a new profile without files",
         users_id(3, 3, ann + bob + str("Cy") + str("2")),
         {{"Ann", "0"}, {"Bob", "1"}, {"Cy", "2"}},
         3,
         false},
        {"next folder too low", users_id(0, 2, ann + bob), {{"Ann", "0"}, {"Bob", "1"}}, 2, false},
        {"next folder negative", users_id(-7, 1, bob), {{"Bob", "1"}}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        write_file(profiles("users.id"), c.list);
        write_file(profiles("0/adventure.game"), "game 0");
        write_file(profiles("1/adventure.game"), "game 1");
        write_file(qv_test::data_home() + "/Tavishkorn/x/keep", "outside");

        UserProfiles p;
        EXPECT_EQ(p.entries(), c.entries);
        EXPECT_EQ(p.next_folder(), c.next);
        if (c.set_aside) {
            EXPECT_EQ(read_file(profiles("users.id.bad")), c.list);
            UserProfiles reread;
            EXPECT_EQ(reread.entries(), c.entries);
        } else {
            EXPECT_FALSE(std::filesystem::exists(profiles("users.id.bad")));
        }
        for (const auto& e : c.entries)
            p.remove(e.first);
        for (const char* name : {"Up", "Root", "Out", "Big", "Nobody"})
            p.remove(name);
        auto fresh = p.create_user("New");
        // Folders of profiles the list lost are never handed out again.
        EXPECT_TRUE(fresh->folder() != "0" && fresh->folder() != "1") << fresh->folder();
        if (std::none_of(c.entries.begin(), c.entries.end(),
                         [](const UserProfiles::Entry& e) { return e.second == "0"; })) {
            EXPECT_EQ(read_file(profiles("0/adventure.game")), "game 0");
        }
        EXPECT_EQ(read_file(qv_test::data_home() + "/Tavishkorn/x/keep"), "outside");
        EXPECT_TRUE(std::filesystem::exists(tavik::quorvanel::profiles_folder()));
    }
}
