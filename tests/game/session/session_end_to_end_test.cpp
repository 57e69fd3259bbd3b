// One game played over two processes: the first starts a new game, plays a
// farm day on real data (growing, bearing and watered plants, a bug wave with
// a kill, the helper at work, lying and gathered products, a bouquet order)
// and leaves; the second continues it, finds what the first left and writes
// the same saved game again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/context/GameEvents.h"
#include "game/farm/farm_play_fixture.h"
#include "game/farm/rich_game.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/items/InventoryGroup.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game_model_fixture.h"
#include "platform/files/folders.h"
#include "platform/system/random.h"
#include "profile_env.h"
#include "support/child_run.h"
#include "wendle/gui/buttons/StringButton.h"


namespace game_model_test {
namespace {

namespace fs = std::filesystem;

int group_count(InventoryManager& inventory, const char* kind) {
    InventoryGroup* group = inventory.find_group(kind);
    return group ? group->count() : 0;
}

// What a player would see of the game.
std::string summary(Game& game) {
    Farm& farm = *game.farm("location_1");
    std::ostringstream out;
    out << "money " << game.money() << " day " << game.day() << " weapons "
        << group_count(game.inventory(), "weapon") << " water "
        << group_count(farm.inventory(), "water") << " plants "
        << group_count(farm.inventory(), "vegetation") << " products "
        << group_count(farm.inventory(), "product") << " time_left " << farm.time_left()
        << " weather " << weather_index(farm.weather_kind());
    return out.str();
}

class EndToEndDriver : public GameModelTest {
protected:
    void SetUp() override {
        GameModelTest::SetUp();
        // The rich game's data: plants with products, a wave of bugs, a
        // bouquet set and the storages' pictures.
        tavik::set_clock_source(&clock_);
        skin_files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        rich_game::add_pictures(*skin_files_);
        rich_game::make_properties(
            [this](const std::string& name, const std::string& text) { return file(name, text); });
        CommonParam::instance().rebind();
    }
    void TearDown() override {
        session_.set_user(nullptr);
        GameModelTest::TearDown();
        tavik::set_clock_source(nullptr);
    }
    qv_test::TestClock clock_;
};

// Runs only when the two-process test starts this binary.
TEST_F(EndToEndDriver, Step) {
    const char* step = std::getenv("QV_E2E_STEP");
    const char* out_dir = std::getenv("QV_E2E_OUT");
    if (!step || !out_dir)
        GTEST_SKIP() << "started by SessionEndToEnd";
    const std::string game_file = profiles_folder() + "/7/adventure.game";
    platform::srand(7);
    session_.set_user(std::make_shared<User>("Bea", "7"));
    session_.play("adventure");
    if (std::string(step) == "2") {
        auto dialog =
            std::dynamic_pointer_cast<NewOrContinueGameScreen>(session_.new_or_continue_screen());
        ASSERT_NE(dialog, nullptr);
        dialog->continue_button().set_selected(true); // the player presses continue
    }
    Game* game = session_.game();
    ASSERT_NE(game, nullptr);
    if (std::string(step) == "1") {
        std::shared_ptr<Farm> farm = rich_game::start_day(*game);
        farm_test::Events seen;
        game->events().add_listener(&seen);
        // What the field held at some point of the day.
        bool bugs = false, lying = false, dropped = false, helper_moved = false;
        const auto helper_start = game->helper()->position();
        for (int second = 0; second < 200 && !farm->is_day_over(); ++second) {
            rich_game::play_for(*farm, 1);
            bugs = bugs || farm->has_bugs();
            lying = lying || !farm->flying_products().empty();
            dropped = dropped || !farm->dropped_items().empty();
            helper_moved = helper_moved || game->helper()->position() != helper_start;
        }
        ASSERT_TRUE(farm->is_day_over());
        game->events().remove_listener(&seen);
        std::ofstream(std::string(out_dir) + "/day_1.txt")
            << "bugs " << bugs << " dropped " << dropped << " lying " << lying << " helper "
            << helper_moved << " orders " << farm->bouquet_order_count() << " harvests "
            << seen.harvest << " hunger " << seen.hunger << " exp " << game->experience();
        game->events().on_day_end();
        game->purge_removed_items();
        farm->reset_field();
        // The player goes back to the map: the helper's mark leaves the field.
        game->leave_farm();
    }
    std::ofstream(std::string(out_dir) + "/summary_" + step + ".txt") << summary(*game);
    session_.close_game();
    ASSERT_TRUE(fs::exists(game_file));
    fs::copy_file(game_file, std::string(out_dir) + "/saved_" + step + ".game",
                  fs::copy_options::overwrite_existing);
}

int run_step(const std::string& step, const std::string& home, const std::string& out) {
    return qv_test::run_test_in_child("EndToEndDriver.Step", {"QV_E2E_", "QV_TEST_DATA_HOME="},
                                      {"QV_E2E_STEP=" + step, "QV_E2E_OUT=" + out,
                                       "QV_TEST_DATA_HOME=" + home});
}

TEST(SessionEndToEnd, TwoProcessesContinueOneGame) {
    if (std::getenv("QV_E2E_STEP"))
        GTEST_SKIP();
    const std::string base = platform::temp_folder() + "qv_e2e_" + std::to_string(::getpid());
    fs::remove_all(base);
    fs::create_directories(base + "/home");
    fs::create_directories(base + "/out");
    ASSERT_EQ(run_step("1", base + "/home", base + "/out"), 0);
    ASSERT_EQ(run_step("2", base + "/home", base + "/out"), 0);
    const std::string first = qv_test::read_file(base + "/out/summary_1.txt");
    // Two start plants grew and bore all day; what the helper and the player
    // gathered is in the farm's storage.
    EXPECT_EQ(first, "money 300 day 1 weapons 1 water 2 plants 2 products 7 time_left 60 weather 0");
    // Watering, harvests, a bug wave with a kill and its dropped item, a
    // product on the ground, the helper walking and a bouquet order.
    EXPECT_EQ(qv_test::read_file(base + "/out/day_1.txt"),
              "bugs 1 dropped 1 lying 1 helper 1 orders 1 harvests 7 hunger 25 exp 36");
    EXPECT_EQ(qv_test::read_file(base + "/out/summary_2.txt"), first);
    const std::string saved = qv_test::read_file(base + "/out/saved_1.game");
    EXPECT_GT(saved.size(), 5000u);
    EXPECT_EQ(qv_test::read_file(base + "/out/saved_2.game"), saved);
    fs::remove_all(base);
}

} // namespace
} // namespace game_model_test
