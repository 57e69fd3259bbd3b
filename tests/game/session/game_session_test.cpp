// The save slot and the game session: where the saved game lives, what a
// failed load or save leaves, and the way from the play button to the map.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/session/GameStarter.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game/shell/Factories.h"
#include "game_model_fixture.h"
#include "platform/files/file.h"
#include "profile_env.h"
#include "support/test_app.h"
#include "t/Exception.h"
#include "t/SafeWrite.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace game_model_test {
namespace {

namespace fs = std::filesystem;

// Gives each test a session without a user, empty profile folders, closed score tables and a log
// file of its own. The session, the application and dir_ come from the base fixtures.
class SessionTest : public GameModelTest {
protected:
    void SetUp() override {
        GameModelTest::SetUp();
        // The user goes before the folders are removed, so that anything written while letting go
        // of them is removed too.
        session_.set_user(nullptr);
        fs::remove_all(profiles_folder());
        fs::remove_all(legacy_profiles_folder());
        // Score tables are shared by the whole process; closing them keeps the rows of an earlier
        // test out of this one.
        close_high_score_tables();
        log_path_ = dir_ + "/test.log";
        tavik::reset_log_state_for_tests(log_path_);
    }
    void TearDown() override {
        // The session's Game goes before the property files it reads.
        session_.set_user(nullptr);
        // The hook is global to the process, so it is cleared here too, in case a test ended
        // before doing so itself.
        tavik::set_safe_write_hook(nullptr);
        close_high_score_tables();
        tavik::reset_log_state_for_tests(log_path_);
        GameModelTest::TearDown();
    }
    std::string log_text() const { return qv_test::read_file(log_path_); }
    std::string log_path_;
    static std::string user_folder() { return profiles_folder() + "/7"; }
    static std::string game_file() { return user_folder() + "/adventure.game"; }
    // The stack once the queued commands are applied.
    const std::vector<std::shared_ptr<tavik::screens::Screen>>& stacked() {
        app_.screen_system()->calculate();
        return app_.screen_system()->screens();
    }
    // The "7" is also the name of the folder in user_folder(), so the files the session writes for
    // this player are the ones the tests look at.
    std::shared_ptr<User> player_ = std::make_shared<User>("Bea", "7");
};

TEST_F(SessionTest, SlotSavesLoadsAndKeepsTheLastGoodFile) {
    GameSaveSlot slot(user_folder(), game_makers());
    // With no game in the slot there is nothing to save, and the attempt must not even create the
    // user's folder.
    EXPECT_FALSE(slot.save());
    EXPECT_FALSE(fs::exists(user_folder()));
    slot.new_game("adventure");
    ASSERT_TRUE(slot.save());
    EXPECT_FALSE(fs::exists(game_file() + ".tmp"));
    EXPECT_FALSE(slot.exists("survival"));
    const std::string first = qv_test::read_file(game_file());

    // A failed write keeps the file and the Game.
    slot.game()->add_money(10);
    // Returning true makes that step fail. At this one the temporary file is already being written
    // but has not yet replaced the saved game, so the old bytes must survive and the temporary
    // file must be gone afterwards.
    tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
        return step == tavik::SafeWriteStep::sync_temporary;
    });
    EXPECT_FALSE(slot.save());
    tavik::set_safe_write_hook(nullptr);
    EXPECT_EQ(qv_test::read_file(game_file()), first);
    EXPECT_FALSE(fs::exists(game_file() + ".tmp"));
    // The game stays in memory after a failed save, so the player can go on and it can be saved
    // later.
    ASSERT_TRUE(slot.has_game());

    // Neither starting a new game nor clearing the slot touches the disk; the file still holds the
    // first save.
    slot.new_game("adventure");
    slot.clear();
    EXPECT_FALSE(slot.has_game());
    EXPECT_EQ(qv_test::read_file(game_file()), first);

    ASSERT_TRUE(slot.load("adventure"));
    EXPECT_EQ(slot.name(), "adventure");
    // A load that finds no file also drops the game loaded before, leaving the slot without a name
    // or a game.
    EXPECT_FALSE(slot.load("survival"));
    EXPECT_EQ(slot.name(), "");
    EXPECT_FALSE(slot.has_game());
}

// A good saved game that cannot be opened for a passing reason (no
// permission: as root nothing is refused, so the platform's open refuses the
// folder's files) is no damage: it stays where it is, with its bytes, and the
// slot never writes over it; once it opens again it loads.
TEST_F(SessionTest, ASavedGameThatCannotBeOpenedIsLeftWhereItIs) {
    {
        GameSaveSlot slot(user_folder(), game_makers());
        slot.new_game("adventure");
        slot.game()->add_money(10);
        ASSERT_TRUE(slot.save());
    }
    const std::string good = qv_test::read_file(game_file());
    platform::set_failing_open_folders({user_folder()});
    GameSaveSlot slot(user_folder(), game_makers());
    EXPECT_FALSE(slot.load("adventure"));
    platform::set_failing_open_folders({});
    // Files open again from here on, so the refused save below comes from what this slot remembers
    // of its failed load, not from the disk. A fresh slot has no such memory and loads the file.
    slot.new_game("adventure");
    EXPECT_FALSE(slot.save());
    EXPECT_EQ(qv_test::read_file(game_file()), good);
    EXPECT_FALSE(fs::exists(game_file() + ".bad"));
    GameSaveSlot again(user_folder(), game_makers());
    ASSERT_TRUE(again.load("adventure"));
    // The new game in the first slot has just the start money, while the saved one was given 10
    // more; the difference proves that the old file was read.
    EXPECT_EQ(again.game()->money(), slot.game()->money() + 10);
}

TEST_F(SessionTest, DamagedFileIsSetAsideWithItsBytes) {
    {
        GameSaveSlot slot(user_folder(), game_makers());
        slot.new_game("adventure");
        ASSERT_TRUE(slot.save());
    }
    const std::string whole = qv_test::read_file(game_file());
    // Losing the last three bytes leaves a file that opens but ends too early, which counts as
    // damage, unlike a file that cannot be opened.
    const std::string cut = whole.substr(0, whole.size() - 3);
    qv_test::write_file(game_file(), cut);
    GameSaveSlot slot(user_folder(), game_makers());
    EXPECT_FALSE(slot.load("adventure"));
    EXPECT_FALSE(slot.has_game());
    // The damaged file is moved, not copied: its old place is free, so play() finds no saved game
    // to ask about.
    EXPECT_FALSE(fs::exists(game_file()));
    EXPECT_EQ(qv_test::read_file(game_file() + ".bad"), cut);
    EXPECT_NE(log_text().find("adventure.game.bad"), std::string::npos);

    // The next play starts a new game without asking.
    session_.set_user(player_);
    session_.play("adventure");
    ASSERT_NE(session_.game(), nullptr);
    // The map, with the new game's intro comics switched to over it.
    ASSERT_EQ(stacked().size(), 2u);
    EXPECT_EQ(stacked()[0]->is_popup(), false);
    EXPECT_NE(dynamic_cast<ComicsScreen*>(stacked()[1].get()), nullptr);
}

TEST_F(SessionTest, PlayWithoutSavedGameStartsANewOne) {
    // Without a user, play() makes no game, and close_game() has to cope with there being none.
    session_.play("adventure");
    EXPECT_EQ(session_.game(), nullptr);
    session_.close_game();
    session_.set_user(player_);
    session_.play("adventure");
    ASSERT_NE(session_.game(), nullptr);
    EXPECT_EQ(session_.game()->session(), &session_);
    // The score table lies in the profiles folder itself, not in the folder of one user.
    EXPECT_TRUE(fs::exists(profiles_folder() + "/adventure.hs"));
    ASSERT_EQ(stacked().size(), 2u);
    EXPECT_EQ(stacked()[0]->is_popup(), false);
    EXPECT_NE(dynamic_cast<GlobalMapScreen*>(stacked()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<ComicsScreen*>(stacked()[1].get()), nullptr);
    // A new game lives in memory until it is closed; close_game() then writes both the game and
    // the user's data.
    EXPECT_FALSE(fs::exists(game_file()));
    session_.close_game();
    EXPECT_EQ(session_.game(), nullptr);
    EXPECT_TRUE(fs::exists(game_file()));
    EXPECT_TRUE(fs::exists(user_folder() + "/user.dat"));
}

TEST_F(SessionTest, SavedGameAsksNewOrContinue) {
    {
        GameSaveSlot slot(user_folder(), game_makers());
        slot.new_game("adventure");
        slot.game()->set_day(6);
        ASSERT_TRUE(slot.save());
    }
    session_.set_user(player_);
    session_.play("adventure");
    // With a saved game on disk, play() just opens the dialog; no game is made or loaded until an
    // answer comes.
    EXPECT_EQ(session_.game(), nullptr);
    ASSERT_EQ(stacked().size(), 1u);
    EXPECT_EQ(stacked()[0]->is_popup(), true);
    auto dialog =
        std::dynamic_pointer_cast<NewOrContinueGameScreen>(session_.new_or_continue_screen());
    ASSERT_NE(dialog, nullptr);
    // Return closes the dialog without an answer, so the session still has no game. The shared
    // pointer above keeps the dialog alive while it closes itself.
    dialog->return_button().set_selected(true); // the player presses return
    EXPECT_EQ(session_.game(), nullptr);
    EXPECT_TRUE(stacked().empty()) << "the dialog closed itself";

    // The answers are handed straight to the session, without a dialog. The saved game comes back
    // on day 6, and a new one then replaces it on day 0.
    session_.on_new_or_continue("adventure", NewOrContinueAnswer::saved_game);
    ASSERT_NE(session_.game(), nullptr);
    EXPECT_EQ(session_.game()->day(), 6);
    session_.on_new_or_continue("adventure", NewOrContinueAnswer::new_game);
    EXPECT_EQ(session_.game()->day(), 0);
    try {
        // 7 matches no answer and must be refused with an exception instead of being taken for one
        // of the choices.
        session_.on_new_or_continue("adventure", static_cast<NewOrContinueAnswer>(7));
        FAIL();
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown new_or_continue_game_result");
    }
}

TEST_F(SessionTest, SavesNeedAUserAndTheEndSavesBoth) {
    qv_test::LayerApp app;
    {
        // The inner scope ends the session while the application still exists. No file of the game
        // is there before that; the session's destructor writes the game and the user.
        GameSession session(app, game_makers());
        session.save();
        EXPECT_EQ(session.save_count(), 0);
        session.set_user(player_);
        session.play("adventure");
        ASSERT_NE(session.game(), nullptr);
        EXPECT_FALSE(fs::exists(game_file()));
    }
    EXPECT_TRUE(fs::exists(user_folder() + "/user.dat"));
    EXPECT_TRUE(fs::exists(game_file()));
}

TEST_F(SessionTest, OldFolderGameIsCopiedAndOffered) {
    {
        GameSaveSlot slot(legacy_profiles_folder() + "/7", game_makers());
        slot.new_game("adventure");
        ASSERT_TRUE(slot.save());
    }
    session_.set_user(player_);
    // The copy is made as soon as the user is set, before play(), which then finds it like any
    // other saved game and opens the dialog.
    EXPECT_TRUE(fs::exists(game_file()));
    session_.play("adventure");
    ASSERT_EQ(stacked().size(), 1u);
    EXPECT_EQ(stacked()[0]->is_popup(), true);
}

TEST_F(SessionTest, UnregisteredModeStartsNoScreen) {
    session_.set_user(player_);
    session_.play("survival");
    // The game is made before a starter is looked for, so a mode without one leaves a game in the
    // session but no screen, and a line in the log.
    EXPECT_NE(session_.game(), nullptr);
    EXPECT_TRUE(stacked().empty());
    EXPECT_NE(log_text().find("no starter for mode survival"), std::string::npos);
}

} // namespace
} // namespace game_model_test
