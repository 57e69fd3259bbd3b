// Every game test runs in the fixture data folder with the game's factories
// registered and the language "en".
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "game/session/profile_env.h"
#include "game/shell/Factories.h"
#include "tests/support/build_paths.h"
#include "wendle/gui/skin/Skin.h"

namespace {

class GameEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string folder = std::string(QV_TEST_DATA) + "/game";
        ASSERT_EQ(::chdir(folder.c_str()), 0) << folder;
        tavik::quorvanel::register_game_factories();
        // No test writes profiles or saved games outside its own folder.
        qv_test::data_home();
        // The language start-up would store (the language paths, the patches).
        tavik::wendle::set_language_id("en");
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GameEnvironment);

} // namespace
