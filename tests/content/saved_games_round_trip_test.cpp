// The saved games and high-score tables every recorded session leaves,
// loaded and saved again through the game's own path on the built pack:
// the second save equals the first, and what the player had comes back
// whole (money, day, items, plants, quest states, marks, high scores).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/items/InventoryItem.h"
#include "game/session/Game.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/shell/Factories.h"
#include "game/world/Town.h"
#include "pack_properties.h"
#include "t/Stream.h"
#include "tests/support/build_paths.h"
#include "wendle/files/StreamFiles.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestCollection.h"

namespace {

namespace fs = std::filesystem;
using tavik::quorvanel::Game;
using tavik::quorvanel::game_makers;
using tavik::quorvanel::GameSaveSlot;
using tavik::quorvanel::HighScoreRecord;

// Each folder in here is one session. Below its end/Meadowlark Games/profiles, every saved game
// sits in a folder of its own as adventure.game, while the high-score table adventure.hs lies
// directly in profiles.
const fs::path kSessions = fs::path(QV_SOURCE_DIR) / "tests/e2e/sessions";

// Binary mode keeps the bytes untranslated, as the tests compare whole files. A file that cannot
// be opened gives an empty string, the same as an empty file, so callers have to check for empty
// themselves.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so it is flushed and closed by the end of the statement, before a slot opens the
// file.
void write_bytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// What the player sees of a game, one line a fact, in a fixed order.
std::vector<std::string> facts(const Game& game) {
    std::vector<std::string> out;
    auto add = [&out](const std::string& line) { out.push_back(line); };
    add("money " + std::to_string(game.money()) + " earned " + std::to_string(game.money_earned()));
    add("day " + std::to_string(game.day()) + " experience " + std::to_string(game.experience()) +
        " level " + std::to_string(game.level()) + " skill points " +
        std::to_string(game.skill_points()));
    add("at " + game.current_location());
    for (const std::string& mark : game.marks())
        add("mark " + mark);
    for (const std::string& town : game.enabled_towns())
        add("town " + town);
    for (const std::string& farm : game.enabled_farms())
        add("farm " + farm);
    auto items = [&add](const std::string& where, tavik::quorvanel::InventoryManager& inventory) {
        // Items a sweep has yet to drop are gone for the player already.
        for (const auto& [group_name, group] : inventory.groups())
            for (const auto& [id, list] : group.items()) {
                // Counts only the live entries: a null or removed item adds 0. A list of three
                // with one null and one removed gives "x1".
                std::size_t held = 0;
                for (const auto& item : list)
                    held += item && !item->is_removed();
                // A list with nothing live gives no line, so it compares equal to a list that is
                // absent after loading.
                if (held)
                    add(where + " item " + group_name + "/" + id + " x" + std::to_string(held));
            }
    };
    // The lambda takes a non-const inventory, hence the cast; it is used here only to list the
    // items.
    items("game", const_cast<Game&>(game).inventory());
    for (const auto& [location, farm] : game.farms()) {
        items(location, farm->inventory());
        // Ridges without a plant are passed over. A line holds just the farm and the plant id, so
        // two plants of one kind on a farm give two equal lines.
        for (const auto& ridge : farm->ridges())
            if (const tavik::quorvanel::Vegetation* plant = ridge->vegetation())
                add(location + " plant " + plant->id());
    }
    for (const auto& [location, town] : game.towns())
        for (const auto& [name, quest] : town->quests().quests())
            add(location + " quest " + name + " " + std::to_string(quest->status));
    for (const auto& [id, left] : game.bug_items_left())
        add("bug item " + id + " " + std::to_string(left));
    return out;
}

class SavedGamesRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before any test body runs, since the games are loaded with the pack's properties;
        // TearDown clears the selecter so it does not carry over into the next test.
        pack_test::register_pack_property_managers();
        // The process id keeps test processes running at the same time apart, and the removal
        // clears what an earlier process with the same id may have left.
        folder_ = fs::temp_directory_path() / ("qv_round_trip_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
    }
    void TearDown() override {
        tavik::wendle::set_property_manager_selecter(nullptr);
        fs::remove_all(folder_);
    }
    // Loads the bytes through a save slot, saves them again; the saved bytes
    // (empty when the load failed) and the facts of the loaded game.
    std::string load_and_save(const std::string& bytes, const std::string& name,
                              std::vector<std::string>* seen) {
        // Each pass has its own folder, so no pass finds the files of another.
        const fs::path folder = folder_ / name;
        write_bytes(folder / "adventure.game", bytes);
        GameSaveSlot slot(folder.string(), game_makers());
        // On a failed load the facts in seen stay as they were, and the empty result tells the
        // caller.
        if (!slot.load("adventure"))
            return {};
        *seen = facts(*slot.game());
        // The facts are taken before this save, so they describe the game as loaded. A fatal
        // ASSERT cannot be used in a function that returns a string.
        EXPECT_TRUE(slot.save());
        return read_bytes(folder / "adventure.game");
    }
    fs::path folder_;
};

TEST_F(SavedGamesRoundTrip, EverySessionsSavedGameSavesTheSameBytesTheSecondTime) {
    int games = 0;
    for (const auto& session : fs::directory_iterator(kSessions)) {
        const fs::path profiles = session.path() / "end/Meadowlark Games/profiles";
        if (!fs::is_directory(profiles))
            continue;
        for (const auto& entry : fs::directory_iterator(profiles)) {
            const fs::path game = entry.path() / "adventure.game";
            if (!fs::is_regular_file(game))
                continue;
            SCOPED_TRACE(game.string());
            ++games;
            std::vector<std::string> stored, first, second;
            // The recorded bytes are not compared with the first save, only their facts are. From
            // there on bytes must settle: stored holds the facts of the recording, first those of
            // once, second those of twice.
            const std::string once = load_and_save(read_bytes(game), "once", &stored);
            // Without this stop, two failed loads would compare as equal empty strings. It ends
            // the whole test, so later sessions are not tried.
            ASSERT_FALSE(once.empty());
            const std::string twice = load_and_save(once, "twice", &first);
            ASSERT_FALSE(twice.empty());
            EXPECT_EQ(twice, once);
            EXPECT_EQ(first, stored);
            const std::string thrice = load_and_save(twice, "thrice", &second);
            EXPECT_EQ(thrice, twice);
            EXPECT_EQ(second, first);
        }
    }
    // Keeps the test from passing when the loops find few or no games to check.
    EXPECT_GE(games, 5);
}

TEST_F(SavedGamesRoundTrip, EverySessionsHighScoresReadBackTheSame) {
    int tables = 0;
    // True only when the file was read with the status read; any other status counts as failure.
    // The size limit is the game's own for this file.
    auto read_table = [](const std::string& path, std::vector<HighScoreRecord>& records) {
        return tavik::wendle::read_player_stream_file(
                   path, tavik::quorvanel::kHighScoreFileSizeLimit,
                   [&](tavik::io::IStream& in) {
                       tavik::quorvanel::read_high_score_records(in, records);
                   }) == tavik::wendle::StreamFileRead::read;
    };
    for (const auto& session : fs::directory_iterator(kSessions)) {
        const fs::path table = session.path() / "end/Meadowlark Games/profiles/adventure.hs";
        if (!fs::is_regular_file(table))
            continue;
        SCOPED_TRACE(table.string());
        ++tables;
        std::vector<HighScoreRecord> stored;
        ASSERT_TRUE(read_table(table.string(), stored));
        const std::string copy = (folder_ / "adventure.hs").string();
        ASSERT_TRUE(tavik::wendle::write_stream_file(copy, [&stored](tavik::io::OStream& out) {
            tavik::io::write_container(out, stored, [](tavik::io::OStream& s, const HighScoreRecord& r) {
                tavik::quorvanel::write_high_score_record(s, r);
            });
        }));
        // Stricter than for saved games: the rewritten table must match the recorded file itself,
        // byte for byte.
        EXPECT_EQ(read_bytes(copy), read_bytes(table));
        std::vector<HighScoreRecord> again;
        ASSERT_TRUE(read_table(copy, again));
        // Fatal, because the loop below indexes both lists by the size of stored.
        ASSERT_EQ(again.size(), stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(again[i].name, stored[i].name);
            EXPECT_EQ(again[i].days, stored[i].days);
            EXPECT_EQ(again[i].money, stored[i].money);
            EXPECT_EQ(again[i].in_progress, stored[i].in_progress);
        }
    }
    EXPECT_GE(tables, 1);
}

} // namespace
