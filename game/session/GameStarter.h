// Game starters: the first screen of a game once the session has made or
// loaded it, found by the game mode's name. The one mode "adventure" opens
// the global map.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavik::quorvanel {

class GameSession;
class GlobalMapScreen;

class GameStarter {
public:
    virtual ~GameStarter();
    virtual void start(GameSession* session) = 0;
};

class AdventureGameStarter : public GameStarter {
public:
    AdventureGameStarter();
    // Releases the map screen it made.
    ~AdventureGameStarter() override;
    // Makes a new global map for the session (releasing the one made before)
    // and switches the application's screens to it.
    void start(GameSession* session) override;

    const std::shared_ptr<GlobalMapScreen>& screen() const { return screen_; }

private:
    std::shared_ptr<GlobalMapScreen> screen_;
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
GameStarter* create_adventure_game_starter();
// Adds "adventure"; runs once on first use of the registry.
bool register_adventure_game_starter();

} // namespace tavik::quorvanel
