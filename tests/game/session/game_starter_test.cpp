// Game starters by mode name.
#include <gtest/gtest.h>

#include <memory>

#include "game/screens/world/GlobalMapScreen.h"
#include "game/session/GameSession.h"
#include "game/session/GameStarter.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "support/test_app.h"
#include "t/Exception.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using namespace tavik::quorvanel;

// Checks that a mode name yields a new starter object from its registered factory, that an unknown
// name yields null, and that starting the adventure one puts a map screen bound to the given
// session on the screen system. The registry of factories is shared by all the tests here, so what
// one registers stays for the next.
TEST(GameStarters, AdventureOpensTheGlobalMapAsAFullScreen) {
    qv_test::LayerApp app;
    GameSession session(app, game_makers());
    std::unique_ptr<GameStarter> starter = create_game_starter("adventure");
    ASSERT_NE(dynamic_cast<AdventureGameStarter*>(starter.get()), nullptr);
    // The second starter lives until the end of this statement, while the first still exists, so
    // different addresses prove two objects.
    EXPECT_NE(create_game_starter("adventure").get(), starter.get());
    starter->start(&session);
    app.screen_system()->calculate();
    const auto& stacked = app.screen_system()->screens();
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_FALSE(stacked[0]->is_popup());
    auto* map = dynamic_cast<GlobalMapScreen*>(stacked[0].get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(&map->session(), &session);

    // The screen system keeps the map alive after the starter is gone.
    const std::weak_ptr<tavik::screens::Screen> held = stacked[0];
    starter.reset();
    EXPECT_FALSE(held.expired());
}

TEST(GameStarters, UnknownAndEmptyFactories) {
    EXPECT_EQ(create_game_starter("survival"), nullptr);
    // The name is found here but its factory holds no function, so create raises instead of
    // returning null.
    GameStarterRegistry::add("empty", GameStarterRegistry::Factory());
    try {
        GameStarterRegistry::create("empty");
        FAIL();
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
}

TEST(GameStarters, ALaterRegistrationReplacesTheFactory) {
    struct Other : GameStarter {
        void start(GameSession*) override {}
    };
    GameStarterRegistry::add("adventure", [] { return static_cast<GameStarter*>(new Other); });
    EXPECT_NE(dynamic_cast<Other*>(create_game_starter("adventure").get()), nullptr);
    // Puts the real factory back; otherwise Other would stay registered under "adventure" for
    // whatever runs next in this process.
    EXPECT_TRUE(register_adventure_game_starter());
    EXPECT_NE(dynamic_cast<AdventureGameStarter*>(create_game_starter("adventure").get()), nullptr);
}

} // namespace
