/*
 * Maps game mode names to factories and makes the starter of a mode from that table; the adventure
 * starter then switches the app to the global map. create_game_starter goes through create and
 * find, and the raw pointer the factory returns is put under a unique_ptr at once. The table is
 * reached through map(), which enters the adventure factory on first use, so a lookup needs no
 * earlier registration call.
 */
#include "game/session/GameStarter.h"

#include "game/screens/GlobalMapScreen.h"
#include "game/session/GameSession.h"
#include "t/Exception.h"
#include "t/Raise.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

GameStarter::~GameStarter() = default;

AdventureGameStarter::AdventureGameStarter() = default;

AdventureGameStarter::~AdventureGameStarter() = default;

void AdventureGameStarter::start(GameSession* session) {
    // The starter keeps its own reference, so the map screen lives at least as long as the starter
    // does.
    screen_ = std::make_shared<GlobalMapScreen>(*session);
    session->app().screen_system()->switch_to(screen_);
}

GameStarterRegistry::Map& GameStarterRegistry::map() {
    static Map starters;
    // Runs once, on the first call. It fills the map directly because add() would call map() again
    // while this static is still being initialised.
    static const bool registered = [] {
        // The map exists before the registration runs.
        starters.emplace(adventure_mode(), Factory(create_adventure_game_starter));
        return true;
    }();
    (void)registered;
    return starters;
}

bool GameStarterRegistry::add(const std::string& name, Factory factory) {
    map()[name] = std::move(factory);
    return true;
}

const GameStarterRegistry::Factory* GameStarterRegistry::find(const std::string& name) {
    const auto found = map().find(name);
    // The pointer leads into the map's own node, so adding other names later does not invalidate
    // it.
    return found == map().end() ? nullptr : &found->second;
}

std::unique_ptr<GameStarter> GameStarterRegistry::create(const std::string& name) {
    const Factory* factory = find(name);
    if (!factory)
        return nullptr;
    if (!*factory)
        TAVIK_RAISE("GameStarterRegistry::create",
                    tavik::Exception("call to empty boost::function"));
    return std::unique_ptr<GameStarter>((*factory)());
}

const std::string& adventure_mode() {
    static const std::string mode = "adventure";
    return mode;
}

std::unique_ptr<GameStarter> create_game_starter(const std::string& name) {
    return GameStarterRegistry::create(name);
}

GameStarter* create_adventure_game_starter() {
    return new AdventureGameStarter();
}

bool register_adventure_game_starter() {
    return GameStarterRegistry::add(adventure_mode(), create_adventure_game_starter);
}

} // namespace tavik::quorvanel
