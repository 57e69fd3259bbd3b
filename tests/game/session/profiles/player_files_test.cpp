// The player's stored files met as a player's machine meets them: each kind
// cut, emptied, with a flipped header or count, a huge count, a folder or a
// named pipe in its place or no permission to read it. A damaged file is set
// aside with its bytes (a second set-aside keeps the first), one that cannot
// be opened is left where it is and never written over, nothing else already
// stored is lost, and the player is told of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/session/game_model_fixture.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/PlayerFileNotices.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/record_bytes.h"
#include "game/shell/Factories.h"
#include "platform/files/file.h"
#include "platform/files/registry.h"
#include "platform/window/msgbox.h"
#include "support/named_pipe.h"
#include "t/SafeWrite.h"
#include "wendle/files/FileNotices.h"

namespace game_model_test {
namespace {

namespace fs = std::filesystem;
using tavik::wendle::FileNotice;
using tavik::wendle::FileNoticeKind;

constexpr std::size_t kHeader = 21; // the stream tag and its flags

class PlayerFiles : public GameModelTest {
protected:
    void SetUp() override {
        GameModelTest::SetUp();
        session_.set_user(nullptr);
        fs::remove_all(profiles_folder());
        close_high_score_tables();
        tavik::wendle::reset_file_notices();
        log_path_ = dir_ + "/test.log";
        tavik::reset_log_state_for_tests(log_path_);
    }
    void TearDown() override {
        platform::set_failing_open_folders({});
        tavik::set_safe_write_hook(nullptr);
        session_.set_user(nullptr);
        close_high_score_tables();
        tavik::wendle::reset_file_notices();
        tavik::reset_log_state_for_tests(log_path_);
        GameModelTest::TearDown();
    }

    // Ann in folder 0 with a mark, her saved game with 77 coins more, the
    // high scores and her name as the last player: every file as the game
    // writes it.
    void store_good_files() {
        UserProfiles users;
        auto ann = users.create_user("Ann");
        ann->mark_shown("bug");
        users.save_user(*ann);
        users.set_last_user("Ann");
        GameSaveSlot slot(profiles_folder() + "/0", game_makers());
        slot.new_game("adventure");
        slot.game()->add_money(77);
        ASSERT_TRUE(slot.save());
        HighScoreRecord record;
        record.name = "Ann";
        record.days = 12;
        record.money = 345;
        HighScoreTable table;
        table.load("adventure");
        table.add(record);
    }
    std::string log_path_;
};

struct Kind {
    const char* file; // under the profiles folder
    // Where the first count of the record lies in the good bytes.
    std::function<std::size_t(const std::string& bytes)> count_at;
    // Reads the file as the game does; true when what it held came back.
    std::function<bool()> read;
    // Writes the file as the game does (the read's object, or a new one).
    std::function<void()> write;
    // What the player had besides this file is still reachable.
    std::function<void()> rest_kept;
};

std::vector<Kind> kinds() {
    const std::string game_name = qv_test::le32(9) + "adventure";
    return {
        {"users.id", [](const std::string&) { return kHeader + 4; },
         [] {
             UserProfiles users;
             return users.entries() == std::vector<UserProfiles::Entry>{{"Ann", "0"}} &&
                    users.next_folder() == 1;
         },
         [] {
             UserProfiles users;
             users.save_list();
         },
         [] {
             // The rebuilt list reaches Ann's folder, marks and game, and a
             // new player never takes her folder.
             UserProfiles users;
             ASSERT_EQ(users.names(), std::set<std::string>{"Ann"});
             auto ann = users.load_user("Ann");
             ASSERT_TRUE(ann);
             EXPECT_EQ(ann->folder(), "0");
             EXPECT_TRUE(ann->was_shown("bug"));
             EXPECT_NE(users.create_user("Bob")->folder(), "0");
         }},
        {"0/user.dat", [](const std::string&) { return kHeader + 4; },
         [] {
             UserProfiles users;
             auto ann = users.load_user("Ann");
             return ann && ann->was_shown("bug");
         },
         [] {
             UserProfiles users;
             if (auto ann = users.load_user("Ann"))
                 users.save_user(*ann);
         },
         [] {
             UserProfiles users;
             EXPECT_EQ(users.entries(), (std::vector<UserProfiles::Entry>{{"Ann", "0"}}));
             GameSaveSlot slot(profiles_folder() + "/0", game_makers());
             ASSERT_TRUE(slot.load("adventure"));
         }},
        {"0/adventure.game",
         [game_name](const std::string& bytes) { return bytes.find(game_name) + game_name.size(); },
         [] {
             GameSaveSlot slot(profiles_folder() + "/0", game_makers());
             return slot.load("adventure") &&
                    slot.game()->money() == CommonParam::instance().gold_at_start() + 77;
         },
         [] {
             GameSaveSlot slot(profiles_folder() + "/0", game_makers());
             slot.load("adventure");
             slot.new_game("adventure");
             slot.save();
         },
         [] {
             UserProfiles users;
             auto ann = users.load_user("Ann");
             ASSERT_TRUE(ann);
             EXPECT_TRUE(ann->was_shown("bug"));
         }},
        {"adventure.hs", [](const std::string&) { return kHeader; },
         [] {
             HighScoreTable table;
             table.load("adventure");
             for (int32_t i = 0; i < table.size(); ++i)
                 if (table.at(i).name == "Ann" && table.at(i).days == 12 && table.at(i).money == 345)
                     return true;
             return false;
         },
         [] {
             HighScoreTable table;
             table.load("adventure");
             table.save();
         },
         [] {
             GameSaveSlot slot(profiles_folder() + "/0", game_makers());
             ASSERT_TRUE(slot.load("adventure"));
         }},
        {"last_logged_user.dat", [](const std::string&) { return kHeader; },
         [] {
             UserProfiles users;
             return users.last_user() == "Ann";
         },
         [] {
             UserProfiles users;
             users.last_user();
             users.set_last_user("Ann");
         },
         [] {
             UserProfiles users;
             EXPECT_EQ(users.entries(), (std::vector<UserProfiles::Entry>{{"Ann", "0"}}));
         }},
    };
}

void put_int32(std::string& bytes, std::size_t at, int32_t value) {
    ASSERT_LE(at + 4, bytes.size());
    bytes.replace(at, 4, qv_test::le32(value));
}

// The player was told of one file, set aside beside itself as path + ".bad".
void expect_told_set_aside(const std::string& path) {
    const std::vector<FileNotice> told = tavik::wendle::take_file_notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, FileNoticeKind::set_aside);
    EXPECT_EQ(told[0].file, path);
    EXPECT_EQ(told[0].kept, path + ".bad");
}

struct Damage {
    const char* what;
    // The damaged bytes; empty optional for the cases that are not bytes.
    std::function<std::string(const std::string& good, std::size_t count_at)> bytes;
};

const Damage kDamages[] = {
    {"cut", [](const std::string& good, std::size_t) { return good.substr(0, good.size() / 2); }},
    {"empty", [](const std::string&, std::size_t) { return std::string(); }},
    {"flipped header",
     [](const std::string& good, std::size_t) {
         std::string bytes = good;
         bytes[3] ^= 0x5A;
         bytes[4] ^= 0x21;
         return bytes;
     }},
    {"flipped count",
     [](const std::string& good, std::size_t at) {
         std::string bytes = good;
         bytes[at + 2] ^= 0x7F;
         return bytes;
     }},
    {"huge count",
     [](const std::string& good, std::size_t at) {
         std::string bytes = good;
         put_int32(bytes, at, 0x7FFFFFFF);
         return bytes;
     }},
};

TEST_F(PlayerFiles, GoodFilesReadBack) {
    store_good_files();
    for (const Kind& kind : kinds())
        EXPECT_TRUE(kind.read()) << kind.file;
    EXPECT_TRUE(tavik::wendle::take_file_notices().empty());
}

TEST_F(PlayerFiles, ADamagedFileIsSetAsideWithItsBytesAndTheRestKept) {
    for (const Kind& kind : kinds()) {
        for (const Damage& damage : kDamages) {
            SCOPED_TRACE(std::string(kind.file) + ", " + damage.what);
            SetUp();
            store_good_files();
            const std::string path = profiles_folder() + "/" + kind.file;
            const std::string good = qv_test::read_file(path);
            const std::string bad = damage.bytes(good, kind.count_at(good));
            qv_test::write_file(path, bad);

            kind.read();
            EXPECT_EQ(qv_test::read_file(path + ".bad"), bad);
            ASSERT_NO_FATAL_FAILURE(expect_told_set_aside(path));
            kind.rest_kept();

            // Damaged again: the first kept copy stays, the second is kept beside it.
            qv_test::write_file(path, "again");
            kind.read();
            EXPECT_EQ(qv_test::read_file(path + ".bad"), bad);
            EXPECT_EQ(qv_test::read_file(path + ".bad.1"), "again");
        }
    }
}

// A file larger than its kind may be is damage, refused by its size before a
// byte is read: set aside whole, the player told, the rest kept. The file is
// sparse, so the test writes and reads next to nothing of it.
TEST_F(PlayerFiles, AFileLargerThanItsKindMayBeIsSetAsideUnread) {
    const std::map<std::string, std::uintmax_t> limits = {
        {"users.id", tavik::quorvanel::kProfileListSizeLimit},
        {"0/user.dat", tavik::quorvanel::kUserFileSizeLimit},
        {"0/adventure.game", tavik::quorvanel::kSavedGameSizeLimit},
        {"adventure.hs", tavik::quorvanel::kHighScoreFileSizeLimit},
        {"last_logged_user.dat", tavik::quorvanel::kLastUserFileSizeLimit},
    };
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.file);
        SetUp();
        store_good_files();
        const std::string path = profiles_folder() + "/" + kind.file;
        const std::uintmax_t size = limits.at(kind.file) + 1;
        fs::resize_file(path, size); // the good record, then zeros

        kind.read();
        ASSERT_TRUE(fs::exists(path + ".bad"));
        EXPECT_EQ(fs::file_size(path + ".bad"), size);
        ASSERT_NO_FATAL_FAILURE(expect_told_set_aside(path));
        kind.rest_kept();
    }
}

TEST_F(PlayerFiles, AFileThatCannotBeOpenedIsLeftWhereItIsAndNeverWrittenOver) {
    // Tests run as root, where a mode of 000 opens all the same: the
    // platform's open refuses the files of the folder instead, as it does
    // for a user without permission.
    const std::string no_permission = "no permission", folder_way = "folder in its place",
                      pipe_way = "named pipe in its place";
    for (const Kind& kind : kinds()) {
        for (const std::string& way : {no_permission, folder_way, pipe_way}) {
            SCOPED_TRACE(std::string(kind.file) + ", " + way);
            SetUp();
            store_good_files();
            const std::string path = profiles_folder() + "/" + kind.file;
            const std::string good = qv_test::read_file(path);
            const bool folder = way == folder_way;
            std::optional<qv_test::NamedPipe> pipe;
            if (folder) {
                fs::remove(path);
                qv_test::write_file(path + "/inside", "theirs");
            } else if (way == pipe_way) {
                fs::remove(path);
                ASSERT_TRUE(pipe.emplace(path).made());
            } else {
                platform::set_failing_open_folders({fs::path(path).parent_path().string()});
            }

            kind.read();
            kind.write();
            platform::set_failing_open_folders({});
            if (folder)
                EXPECT_EQ(qv_test::read_file(path + "/inside"), "theirs");
            else if (pipe)
                EXPECT_TRUE(pipe->still_there());
            else
                EXPECT_EQ(qv_test::read_file(path), good);
            EXPECT_FALSE(fs::exists(path + ".bad"));
            EXPECT_FALSE(fs::exists(path + ".tmp"));
            const std::vector<FileNotice> told = tavik::wendle::take_file_notices();
            EXPECT_EQ(std::count_if(told.begin(), told.end(),
                                    [&path](const FileNotice& n) {
                                        return n.kind == FileNoticeKind::not_opened && n.file == path;
                                    }),
                      1);
            if (way == no_permission) {
                // Readable again, it reads whole: nothing was lost.
                EXPECT_TRUE(kind.read());
            }
        }
    }
}

// The registry file is read again each time its keys were all closed (at
// start, at the main menu, at the exit); one that cannot be opened is told
// in one box, however often the player is told of their files.
TEST_F(PlayerFiles, ARegistryFileThatCannotBeOpenedIsToldInOneBoxARun) {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_home = config_home ? config_home : "";
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    const std::string registry = dir_ + "/config/Tavishkorn/RegistryOnce/registry.xml";
    qv_test::write_file(registry + "/inside", "theirs");
    install_player_file_notices();
    std::vector<std::string> boxes;
    platform::set_message_box_hook([&](HWND, const std::string& text, const std::string&, uint32_t) {
        boxes.push_back(text);
        return platform::IDOK;
    });
    for (int read = 0; read < 3; ++read) {
        HKEY key = nullptr;
        platform::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tavishkorn\\RegistryOnce", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
        platform::RegCloseKey(key);
        show_player_file_notices(nullptr);
    }
    platform::set_message_box_hook(nullptr);
    platform::set_registry_file_sink(nullptr);
    if (config_home)
        ::setenv("XDG_CONFIG_HOME", saved_home.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("not_opened"), std::string::npos) << boxes[0];
    EXPECT_EQ(qv_test::read_file(registry + "/inside"), "theirs");
}

TEST_F(PlayerFiles, AFailedSaveIsToldOnceAndLeavesNoTemporaryFile) {
    store_good_files();
    const std::string game = profiles_folder() + "/0/adventure.game";
    const std::string before = qv_test::read_file(game);
    // The disk fills while the temporary file is written.
    tavik::set_safe_write_hook(
        [](tavik::SafeWriteStep step, const std::string&) {
            return step == tavik::SafeWriteStep::sync_temporary;
        });
    GameSaveSlot slot(profiles_folder() + "/0", game_makers());
    ASSERT_TRUE(slot.load("adventure"));
    EXPECT_FALSE(slot.save());
    EXPECT_FALSE(slot.save());
    UserProfiles users;
    users.save_user(*users.load_user("Ann"));
    tavik::set_safe_write_hook(nullptr);
    EXPECT_EQ(qv_test::read_file(game), before);
    EXPECT_FALSE(fs::exists(game + ".tmp"));
    const std::vector<FileNotice> told = tavik::wendle::take_file_notices();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].kind, FileNoticeKind::not_saved);
    EXPECT_EQ(told[0].file, game);
    EXPECT_EQ(told[1].kind, FileNoticeKind::not_saved);
    EXPECT_EQ(told[1].file, profiles_folder() + "/0/user.dat");
    EXPECT_NE(qv_test::read_file(log_path_).find("not saved"), std::string::npos);
}

// A folder or a named pipe at the name a save writes its temporary file
// under stops no save, and nothing is told: each is left as it is.
TEST_F(PlayerFiles, WhatStandsAtATemporaryNameStopsNoSave) {
    store_good_files();
    const std::string game = profiles_folder() + "/0/adventure.game";
    const std::string user = profiles_folder() + "/0/user.dat";
    const std::string game_before = qv_test::read_file(game);
    const std::string user_before = qv_test::read_file(user);
    qv_test::write_file(game + ".tmp/inside", "theirs");
    const qv_test::NamedPipe pipe(user + ".tmp");
    GameSaveSlot slot(profiles_folder() + "/0", game_makers());
    ASSERT_TRUE(slot.load("adventure"));
    slot.game()->set_money(slot.game()->money() + 5);
    EXPECT_TRUE(slot.save());
    UserProfiles users;
    users.save_user(*users.load_user("Ann"));
    EXPECT_TRUE(tavik::wendle::take_file_notices().empty());
    EXPECT_TRUE(qv_test::read_file(game) != game_before); // the bytes are not printed
    EXPECT_EQ(qv_test::read_file(game + ".tmp/inside"), "theirs");
    EXPECT_TRUE(fs::is_fifo(user + ".tmp"));
    GameSaveSlot again(profiles_folder() + "/0", game_makers());
    ASSERT_TRUE(again.load("adventure"));
    EXPECT_EQ(again.game()->money(), slot.game()->money());
    EXPECT_TRUE(qv_test::read_file(user) == user_before); // written again, unchanged
}

// A failed save names its cause, so the player knows what to mend: a full
// disk, a folder the game may not write in, a folder standing in the file's
// place or a file in its folder's (named by its path), a file grown too
// large, or an error of the disk itself. The saved game keeps its bytes.
TEST_F(PlayerFiles, AFailedSaveNamesItsCause) {
    struct Case {
        const char* what;
        std::function<void(const std::string& game)> fail; // makes the next save fail
        const wchar_t* text; // the language text told (its path, without a skin)
    };
    const auto step_fails = [](int reason) {
        tavik::set_safe_write_hook([reason](tavik::SafeWriteStep step, const std::string&) {
            errno = reason;
            return step == tavik::SafeWriteStep::sync_temporary;
        });
    };
    const Case cases[] = {
        {"disk full", [&](const std::string&) { step_fails(ENOSPC); },
         L"root/player_files/@not_saved_no_room"},
        {"quota used up", [&](const std::string&) { step_fails(EDQUOT); },
         L"root/player_files/@not_saved_no_room"},
        {"read-only disk", [&](const std::string&) { step_fails(EROFS); },
         L"root/player_files/@not_saved_not_allowed"},
        {"no permission",
         [](const std::string& game) {
             platform::set_failing_open_folders({fs::path(game).parent_path().string()});
         },
         L"root/player_files/@not_saved_not_allowed"},
        {"folder in its place",
         [](const std::string& game) {
             fs::remove(game);
             qv_test::write_file(game + "/inside", "theirs");
         },
         L"root/player_files/@not_saved_in_the_way"},
        {"file in its folder's place",
         [](const std::string& game) {
             const std::string folder = fs::path(game).parent_path().string();
             fs::remove_all(folder);
             qv_test::write_file(folder, "theirs");
         },
         L"root/player_files/@not_saved_blocked"},
        {"file too large", [&](const std::string&) { step_fails(EFBIG); },
         L"root/player_files/@not_saved_too_large"},
        {"input/output error", [&](const std::string&) { step_fails(0); },
         L"root/player_files/@not_saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        store_good_files();
        const std::string game = profiles_folder() + "/0/adventure.game";
        GameSaveSlot slot(profiles_folder() + "/0", game_makers());
        ASSERT_TRUE(slot.load("adventure"));
        // What stands in the way, told by its path; empty when nothing does.
        const std::string obstacle = std::string(c.what) == "folder in its place" ? game
                                     : std::string(c.what) == "file in its folder's place"
                                         ? profiles_folder() + "/0"
                                         : std::string();
        const std::string before = obstacle.empty() ? qv_test::read_file(game) : std::string();
        c.fail(game);
        EXPECT_FALSE(slot.save());
        tavik::set_safe_write_hook(nullptr);
        platform::set_failing_open_folders({});
        if (obstacle == game)
            EXPECT_EQ(qv_test::read_file(game + "/inside"), "theirs");
        else if (!obstacle.empty())
            EXPECT_EQ(qv_test::read_file(obstacle), "theirs");
        else
            EXPECT_TRUE(qv_test::read_file(game) == before);
        const std::vector<FileNotice> told = tavik::wendle::take_file_notices();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].file, game);
        EXPECT_EQ(told[0].obstacle, obstacle);
        EXPECT_EQ(tavik::quorvanel::player_file_notices_text(told), c.text);
    }
}

} // namespace
} // namespace game_model_test
