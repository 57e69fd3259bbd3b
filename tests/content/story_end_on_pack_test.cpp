// The game the recorded story leaves behind: the last session's saved game
// and high-score table, read back on the built pack by the game's own
// loaders, hold a won game with every errand of the valley done.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/items/Weapon.h"
#include "game/session/Game.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/shell/Factories.h"
#include "game/world/Town.h"
#include "pack_properties.h"
#include "t/FileStream.h"
#include "tests/support/build_paths.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestCollection.h"

namespace {

namespace fs = std::filesystem;
using tavik::quorvanel::Game;

const fs::path kEnd = fs::path(QV_SOURCE_DIR) / "tests/e2e/sessions/chapter_5/end/Meadowlark Games/profiles";

class StoryEndOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        pack_test::register_pack_property_managers();
        // The slot sets a file it cannot read aside: it reads a copy.
        folder_ = fs::temp_directory_path() / ("qv_story_end_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fs::copy_file(kEnd / "0" / "adventure.game", folder_ / "adventure.game",
                      fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        tavik::wendle::set_property_manager_selecter(nullptr);
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

// The table file read by the game's own record reader.
std::vector<tavik::quorvanel::HighScoreRecord> high_scores(const fs::path& file) {
    std::vector<tavik::quorvanel::HighScoreRecord> records;
    tavik::io::IFStream in(file.string(), tavik::kOpenRead | tavik::kOpenBinary);
    tavik::quorvanel::read_high_score_records(in, records);
    EXPECT_FALSE(in.fail());
    return records;
}

TEST_F(StoryEndOnPack, TheWonGameIsSavedWithEveryErrandDoneAndItsHighScore) {
    tavik::quorvanel::GameSaveSlot slot(folder_.string(), tavik::quorvanel::game_makers());
    ASSERT_TRUE(slot.load("adventure"));
    Game& game = *slot.game();
    EXPECT_TRUE(game.has_mark("win"));
    EXPECT_TRUE(game.has_mark("highscored"));
    for (const char* location : {"location_1", "location_2", "location_3", "location_4"}) {
        EXPECT_TRUE(game.is_town_enabled(location)) << location;
        EXPECT_TRUE(game.is_farm_enabled(location)) << location;
        for (const auto& [name, quest] : game.town(location)->quests().quests())
            EXPECT_EQ(quest->status, 1) << location << ": " << name;
    }
    EXPECT_TRUE(game.all_quests_done());
    EXPECT_NE(game.helper(), nullptr);
    ASSERT_NE(game.weapon(), nullptr);
    EXPECT_STRNE(game.weapon()->id(), "simple_sword");

    // Ann's won game stands first in the table, with its days and coins.
    const std::vector<tavik::quorvanel::HighScoreRecord> table = high_scores(kEnd / "adventure.hs");
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front().name, "Ann");
    EXPECT_EQ(table.front().days, game.day());
    EXPECT_FALSE(table.front().in_progress);
    EXPECT_GT(table.front().money, 0);
}

} // namespace
