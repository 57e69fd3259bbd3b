/*
 * Builds an adventure's screens when its story asks and hands them to the application's screen
 * system. Town, shop, day and comics go through switch_to, while high scores and messages go
 * through push. Each shared pointer kept here outlasts a pop, so the shop's answer can still be
 * read after it closes. The starter makes this object first, then the map from its story.
 */
#include "game/shell/AdventureScreens.h"

#include "game/controls/ScreenTexts.h"
#include "game/screens/GameScreen.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/HighScoresScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/ShopScreenFarm.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/screens/world/TownScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "t/Profiler.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

// The story gets this object before the screen pointers are constructed, so its constructor must
// not call back into it.
AdventureScreens::AdventureScreens(GameSession& session) : session_(session), story_(session, *this) {}

AdventureScreens::~AdventureScreens() {
    // The day's screen holds the farm, the town's view the town's controls.
    message_.reset();
    high_scores_.reset();
    comics_.reset();
    day_.reset();
    shop_.reset();
    town_.reset();
}

void AdventureScreens::show_town() {
    town_ = std::make_shared<TownScreen>(session_, story_);
    session_.app().screen_system()->switch_to(town_);
}

void AdventureScreens::show_farm_shop() {
    ProfileScope::reset_all();
    {
        // The block ends the scope before the switch, so it covers construction alone.
        ProfileScope scope("ShopScreenFarm");
        shop_ = std::make_shared<ShopScreenFarm>(session_, story_);
    }
    session_.app().screen_system()->switch_to(shop_);
}

std::optional<bool> AdventureScreens::closed_farm_shop() {
    if (!shop_)
        return std::nullopt;
    // Read before the reset, which may destroy the screen. A second call finds no shop and returns
    // nullopt.
    const bool returned_to_town = shop_->returned_to_town();
    shop_.reset();
    return returned_to_town;
}

void AdventureScreens::show_day(DayOpens opens) {
    // Drops this object's hold on the old day before the new one is constructed; plain assignment
    // would release it only afterwards.
    day_.reset();
    day_ = std::make_shared<GameScreen>(session_, story_);
    if (opens == DayOpens::paused)
        day_->open_paused();
    else if (opens == DayOpens::over)
        day_->request_continue_day();
    session_.app().screen_system()->switch_to(day_);
}

void AdventureScreens::let_go_of_day() {
    day_.reset();
}

void AdventureScreens::close_day() {
    wendle::ScreenSystem* screens = session_.app().screen_system();
    screens->pop();
    screens->pop();
}

void AdventureScreens::back_to_map() {
    // Only releases the pointers; the screen system is not told to pop or switch.
    message_.reset();
    high_scores_.reset();
    comics_.reset();
    shop_.reset();
    town_.reset();
    day_.reset();
}

void AdventureScreens::show_high_scores(int32_t row, const HighScoreRecord& record) {
    const Game& game = *session_.game();
    high_scores_ = std::make_shared<HighScoresScreen>(session_.app(), game.name(), row, record);
    session_.app().screen_system()->push(high_scores_);
}

void AdventureScreens::show_comics() {
    comics_ = std::make_shared<ComicsScreen>(session_);
    session_.app().screen_system()->switch_to(comics_);
}

void AdventureScreens::tell(const std::string& key) {
    message_ = std::make_shared<MessageScreen>(session_.app(), MessageScreen::ButtonSet::ok, skin_text(key));
    session_.app().screen_system()->push(message_);
}

void AdventureScreens::close_top() {
    session_.app().screen_system()->pop();
}

AdventureGameStarter::AdventureGameStarter() = default;

// Members are destroyed in reverse order, so screen_ must stay declared after flow_.
AdventureGameStarter::~AdventureGameStarter() = default;

void AdventureGameStarter::start(GameSession* session) {
    // The old map was given the old story, so it is released before the assignment below destroys
    // that story.
    screen_.reset();
    flow_ = std::make_unique<AdventureScreens>(*session);
    screen_ = std::make_shared<GlobalMapScreen>(*session, flow_->story());
    session->app().screen_system()->switch_to(screen_);
}

GameStarter* create_adventure_game_starter() {
    return new AdventureGameStarter();
}

bool register_adventure_game_starter() {
    return GameStarterRegistry::add(adventure_mode(), create_adventure_game_starter);
}

} // namespace tavik::quorvanel
