// The game as its parts hold it: the one handle a farm, a town, an inventory
// or the saved game's holder keeps of the game it belongs to. The handle
// names no member of the game but its events and its saving; the game plays
// a few small roles, each declared on the floor of the classes it names
// (context/Wallet.h, context/WorldMap.h, context/Tips.h, items/Inventory.h,
// items/Equipment.h, farm/Farmland.h, bugs/Creatures.h), and a part asks its
// handle for the role it uses (game->as<Wallet>()). The game
// (session/Game.h) plays them all; a test's fake plays only those its part
// asks for, and asking a game for a role it does not play throws.
#pragma once
#include "t/Exception.h"

namespace tavik::quorvanel {

class GameEvents;

class GameContext {
public:
    virtual ~GameContext() = default;

    // What happens on a farm during a day, told to its listeners.
    virtual GameEvents& events() = 0;
    // Saves the player's games, when a session holds this game.
    virtual void save_session() = 0;

    template <class Role> Role& as() {
        if (auto* role = dynamic_cast<Role*>(this))
            return *role;
        throw Exception("The game does not play the role its part asks for");
    }
    template <class Role> const Role& as() const {
        if (auto* role = dynamic_cast<const Role*>(this))
            return *role;
        throw Exception("The game does not play the role its part asks for");
    }

protected:
    GameContext() = default;
    GameContext(const GameContext&) = default;
    GameContext& operator=(const GameContext&) = default;
};

} // namespace tavik::quorvanel
