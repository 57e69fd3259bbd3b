// A rich mid-day saved game damaged in every way one changed field or a cut
// can damage it: every 4-byte window set to -3 and to 0x7FFFFFFF, and every
// truncation. Each case either loads (and the loaded farm steps) or fails
// cleanly; none crashes, hangs or trips a sanitizer. The cases are dealt out
// over shards that run as tests of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "game/bugs/FarmBugs.h"
#include "game/farm/farm_play_fixture.h"
#include "game/farm/rich_game.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/SavedGame.h"
#include "game/shell/Factories.h"
#include "game_model_fixture.h"
#include "profile_env.h"
#include "record_bytes.h"

namespace {

using tavik::quorvanel::FarmBugs;
using tavik::quorvanel::Game;
using tavik::quorvanel::game_makers;

constexpr int kShards = 32;

class RichGameTest : public FarmPlayTest {
protected:
    void SetUp() override {
        FarmPlayTest::SetUp();
        rich_game::add_pictures(skin());
        rich_game::make_properties(
            [this](const std::string& name, const std::string& text) { return file(name, text); });
        tavik::quorvanel::CommonParam::instance().rebind();
    }

    // The bytes of the rich game, made once per process.
    static const std::string& rich_save() {
        static const std::string bytes = [] {
            platform::srand(11);
            Game game("adventure", game_makers());
            rich_game::play(game, 12);
            game_test::Written w;
            tavik::quorvanel::write_game(w.stream, game);
            return w.bytes();
        }();
        return bytes;
    }
};

// Loads the bytes as the save slot does; true when the game came back. A
// game that came back takes a step of its farm.
bool loads(const std::string& bytes) {
    auto game = std::make_unique<Game>(game_makers());
    try {
        game_test::Reading r(bytes, tavik::io::Stream::program_mask);
        tavik::quorvanel::read_game(r.stream, *game);
        if (r.stream.fail())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!game->current_location().empty())
        game->current_farm()->update(0.032f);
    return true;
}

class SavedGameSweep : public RichGameTest, public ::testing::WithParamInterface<int> {};

TEST_P(SavedGameSweep, EveryChangedWindowAndCutLoadsOrFailsCleanly) {
    const std::string& good = rich_save();
    ASSERT_GT(good.size(), 5000u);
    ASSERT_TRUE(loads(good));
    int loaded = 0;
    int failed = 0;
    for (std::size_t at = static_cast<std::size_t>(GetParam()); at < good.size(); at += kShards) {
        if (at + 4 <= good.size())
            for (const int32_t value : {-3, 0x7FFFFFFF}) {
                std::string bytes = good;
                std::memcpy(bytes.data() + at, &value, 4);
                (loads(bytes) ? loaded : failed)++;
            }
        (loads(good.substr(0, at)) ? loaded : failed)++;
    }
    // Most damage is noticed; some lands on values any number may take.
    EXPECT_GT(failed, loaded);
}

INSTANTIATE_TEST_SUITE_P(Shards, SavedGameSweep, ::testing::Range(0, kShards));

// The rich game holds what a mid-day farm holds and comes back with it.
// Marks on the field are numbered afresh by a load, so the bytes settle after
// one load: loading and saving them again changes nothing.
TEST_F(RichGameTest, TheRichSaveHoldsEveryKindOfRecordAndComesBack) {
    auto reload = [](const std::string& bytes, std::unique_ptr<Game>& game) {
        game = std::make_unique<Game>(game_makers());
        game_test::Reading r(bytes, tavik::io::Stream::program_mask);
        tavik::quorvanel::read_game(r.stream, *game);
        EXPECT_FALSE(r.stream.fail());
        game_test::Written w;
        tavik::quorvanel::write_game(w.stream, *game);
        return w.bytes();
    };
    std::unique_ptr<Game> game;
    const std::string once = reload(rich_save(), game);
    tavik::quorvanel::Farm& farm = *game->farm("location_1");
    EXPECT_EQ(FarmBugs::of(farm)->bugs().size(), 2u);
    EXPECT_EQ(farm.flying_products().size(), 2u);
    EXPECT_EQ(farm.dropped_items().size(), 1u);
    EXPECT_EQ(farm.bouquet_order_count(), 1);
    EXPECT_TRUE(game->helper());
    int planted = 0;
    for (const auto& ridge : farm.ridges())
        planted += ridge->vegetation() ? 1 : 0;
    EXPECT_EQ(planted, 2);
    EXPECT_EQ(once.size(), rich_save().size());
    EXPECT_EQ(reload(once, game), once);
}

// A save slot meeting a stored use count that is not the writer's 0, in any
// count block of a fresh game, sets the file aside whole and holds no game.
TEST_F(RichGameTest, AStoredUseCountOtherThanZeroSetsTheFileAside) {
    const std::string fresh = [] {
        Game game("adventure", game_makers());
        game_test::Written w;
        tavik::quorvanel::write_game(w.stream, game);
        return w.bytes();
    }();
    // Where each stored count lies: after "long" and its size 4 in the first
    // block, after the factory id 2 of "long" and the size in every later one.
    std::vector<std::size_t> counts;
    const std::string first = "long" + qv_test::le32(4) + qv_test::le32(0);
    ASSERT_NE(fresh.find(first), std::string::npos);
    counts.push_back(fresh.find(first) + 8);
    const std::string later = qv_test::le32(2) + qv_test::le32(4) + qv_test::le32(0);
    for (std::size_t at = fresh.find(later); at != std::string::npos;
         at = fresh.find(later, at + 1))
        if (at >= 12 && fresh.compare(at - 12, 4, "\x01\xFF\xFF\xFF") == 0)
            counts.push_back(at + 8);
    ASSERT_GE(counts.size(), 10u);
    const std::string folder = dir_ + "/slot";
    const std::string path = tavik::quorvanel::game_file_path(folder, "adventure");
    for (const std::size_t at : counts)
        for (const int32_t count : {-1, 0x7FFFFFFF}) {
            std::string bad = fresh;
            bad.replace(at, 4, qv_test::le32(count));
            qv_test::write_file(path, bad);
            tavik::quorvanel::GameSaveSlot slot(folder, tavik::quorvanel::game_makers());
            EXPECT_FALSE(slot.load("adventure")) << at << " " << count;
            EXPECT_FALSE(slot.has_game());
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(qv_test::read_file(path + ".bad"), bad) << at << " " << count;
            std::filesystem::remove(path + ".bad");
        }
}

} // namespace
