/*
 * Checks how resource paths are mapped to the language folder and where user files are placed. The
 * path state is global, so the fixture resets it before and after each test and points
 * XDG_DATA_HOME into its own directory. A test then sets a postfix or a language and compares the
 * returned paths, the log and the folder made on disk.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/log_fixture.h"
#include "platform/files/folders.h"
#include "wendle/config/PathManager.h"

namespace fs = std::filesystem;
using namespace tavik::wendle;

namespace {

class PathManagerTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        const char* old = ::getenv("XDG_DATA_HOME");
        had_data_home_ = old != nullptr;
        // Copied into a string at once, because setenv may invalidate the pointer getenv returned.
        // The flag beside it keeps an unset variable distinct from an empty one, so TearDown can
        // restore either.
        old_data_home_ = old ? old : "";
        data_home_ = dir_ + "/share";
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        reset_paths_for_tests();
        set_language_id("en");
    }
    void TearDown() override {
        reset_paths_for_tests();
        set_language_id("");
        if (had_data_home_)
            ::setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        LogTest::TearDown();
    }
    static std::string program_folder() { return platform::executable_folder() + "/"; }

    std::string data_home_;
    std::string old_data_home_;
    bool had_data_home_ = false;
};

TEST_F(PathManagerTest, LocalPathsTakeTheLanguageFolder) {
    user_file_path(""); // computes the process path
    // Only the leading letters "data" are matched, in either case and without a separator, so
    // "database/x.png" becomes "data/en" + "base/x.png". The rest is lowercased for ASCII only:
    // the bytes C3 84 stay, and so do backslashes.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"data/Images/Tree.png", "data/en/images/tree.png"},
        {"DATA/x.png", "data/en/x.png"},
        {"database/x.png", "data/enbase/x.png"},
        {program_folder() + "data/sounds/X.ogg", "data/en/sounds/x.ogg"},
        {"data\\Sounds\\A.ogg", "data/en\\sounds\\a.ogg"},
        {"data/\xC3\x84pfel.png", "data/en/\xC3\x84pfel.png"},
        {"images/x.png", "images/x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resource_local_path(c.input), c.expected) << c.input;

    set_language_id("");
    // An empty language id still leaves its slash, hence the double one.
    EXPECT_EQ(resource_local_path("data/images/x.png"), "data//images/x.png");
    set_resource_folder("lang/fr/");
    EXPECT_EQ(resource_local_path("data/images/x.png"), "lang/fr/images/x.png");
    set_resource_folder("");
}

TEST_F(PathManagerTest, PostfixNamesTheProductFolderOnce) {
    set_postfix("Co/Game");
    const std::string log = log_text();
    EXPECT_NE(log.find("Postfix: Co/Game"), std::string::npos) << log;
    EXPECT_NE(log.find("Process path: " + program_folder() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("System's user path: " + data_home_ + "/\n"), std::string::npos) << log;
    EXPECT_NE(log.find("System's product path: " + data_home_ + "/Co/Game/\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("WendleWrapper.PathManager"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(data_home_ + "/Co/Game"));
    EXPECT_EQ(user_file_path("grm.dat"), data_home_ + "/Co/Game/grm.dat");

    set_postfix("Other/");
    // The first accepted postfix holds: a later call changes neither log nor path.
    EXPECT_EQ(log_text(), log);
    EXPECT_EQ(user_file_path("grm.dat"), data_home_ + "/Co/Game/grm.dat");
}

TEST_F(PathManagerTest, PostfixEndingInASeparatorGetsNoSecond) {
    set_postfix("Co/Game/");
    EXPECT_EQ(user_file_path("a"), data_home_ + "/Co/Game/a");
}

TEST_F(PathManagerTest, WithoutPostfixUserFilesLieBesideTheProgram) {
    EXPECT_EQ(user_file_path("grm.dat"), program_folder() + "grm.dat");
}

TEST_F(PathManagerTest, OverLongFoldersAreRefused) {
    set_postfix(std::string(5000, 'p'));
    // A refused postfix leaves user files beside the program, as if none had been set.
    EXPECT_EQ(user_file_path("grm.dat"), program_folder() + "grm.dat");
    EXPECT_NE(log_text().find("Postfix too long"), std::string::npos);

    // Starts over so that the new data home is read; this time the postfix is short and the base
    // folder alone is too long.
    reset_paths_for_tests();
    const std::string deep = dir_ + "/" + std::string(5000, 'd');
    ::setenv("XDG_DATA_HOME", deep.c_str(), 1);
    set_postfix("Co/Game");
    EXPECT_EQ(user_file_path("grm.dat"), program_folder() + "grm.dat");
    EXPECT_NE(log_text().find("User folder too long"), std::string::npos);
}

} // namespace
