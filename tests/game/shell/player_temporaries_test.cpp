// The start's clean-up of what writes cut short left beside the player's
// files, in the folders the game keeps them in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "game/session/profile_env.h"
#include "game/shell/AppMain.h"
#include "wendle/config/PathManager.h"

namespace fs = std::filesystem;

namespace {

// Points the config home and the user file paths at folders below the test's data home, so the
// clean-up meets only files made here. Both are process-wide settings, which TearDown has to put
// back for later tests.
class PlayerTemporaries : public qv_test::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        // Copied before setenv, which may invalidate the pointer from getenv. An unset variable
        // leaves the optional empty, and TearDown then unsets it again instead of setting an empty
        // value.
        if (const char* config = std::getenv("XDG_CONFIG_HOME"))
            config_home_ = config;
        ::setenv("XDG_CONFIG_HOME", (qv_test::data_home() + "/config_home").c_str(), 1);
        tavik::wendle::set_postfix("Tavishkorn/Quorvanel/Pub/");
    }
    void TearDown() override {
        tavik::wendle::reset_paths_for_tests();
        if (config_home_)
            ::setenv("XDG_CONFIG_HOME", config_home_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(qv_test::data_home() + "/config_home");
        fs::remove_all(qv_test::data_home() + "/Tavishkorn/Quorvanel/Pub");
        ProfilesTest::TearDown();
    }
    std::optional<std::string> config_home_;
};

} // namespace

TEST_F(PlayerTemporaries, WritesCutShortGoAndThePlayersAndTheInstallersFilesStay) {
    const std::string game = qv_test::data_home() + "/Tavishkorn/Quorvanel/";
    // Each is the name of a file the game writes, plus ".tmp", spread over the game folder, the
    // user config, the registry's folder, the profiles folder and one profile's own folder.
    const std::string stale[] = {
        game + "velkapp.dmo.tmp",
        game + "prev_velkapp.dmo.tmp",
        tavik::wendle::user_file_path("config/config_user.cfg.xml.tmp"),
        qv_test::data_home() + "/config_home/Tavishkorn/Quorvanel/registry.xml.tmp",
        profiles("users.id.tmp"),
        profiles("0/user.dat.tmp"),
        profiles("0/adventure.game.tmp"),
        profiles("adventure.hs.tmp"),
        profiles("last_logged_user.dat.tmp"),
    };
    // The ending alone must not decide: several of these lie in the same folders as the stale
    // ones.
    const std::string kept[] = {
        // A download the patch installer moves into place at the next start.
        tavik::wendle::user_file_path("patches/7.tmp"),
        profiles("0/user.dat"),
        // The player's own files that end in ".tmp", beside the game's.
        profiles("notes.txt.tmp"),
        profiles("0/notes.tmp"),
        tavik::wendle::user_file_path("config/draft.tmp"),
        game + "list.txt.tmp",
    };
    for (const std::string& path : stale)
        qv_test::write_file(path, "cut short");
    for (const std::string& path : kept)
        qv_test::write_file(path, "kept");

    tavik::quorvanel::remove_stale_player_temporaries();
    for (const std::string& path : stale)
        EXPECT_FALSE(fs::exists(path)) << path;
    // Comparing the content also catches a file that was emptied or rewritten, not just one
    // removed.
    for (const std::string& path : kept)
        EXPECT_EQ(qv_test::read_file(path), "kept") << path;
    EXPECT_NE(log_text().find("Temporary file of a write cut short removed: " +
                              profiles("0/adventure.game.tmp")),
              std::string::npos)
        << log_text();
}
