// Game starters: the first screen of a game once the session has made or
// loaded it, found by the game mode's name. The shell registers the one mode,
// "adventure", which opens the global map (game/shell/AdventureScreens.h).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavik::quorvanel {

class GameSession;

class GameStarter {
public:
    virtual ~GameStarter();
    virtual void start(GameSession* session) = 0;
};

class GameStarterRegistry {
public:
    // Makes a new starter owned by the caller.
    using Factory = std::function<GameStarter*()>;
    using Map = std::map<std::string, Factory>;

    // Stores the factory under the name, replacing an earlier one; true.
    static bool add(const std::string& name, Factory factory);
    // The entry of the name, or null.
    static const Factory* find(const std::string& name);
    // A new starter, or null for a name not registered. An empty stored
    // factory raises "call to empty boost::function".
    static std::unique_ptr<GameStarter> create(const std::string& name);

private:
    static Map& map();
};

// The game mode of this program, "adventure".
const std::string& adventure_mode();
std::unique_ptr<GameStarter> create_game_starter(const std::string& name);

} // namespace tavik::quorvanel
