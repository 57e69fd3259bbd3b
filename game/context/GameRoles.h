// The game as its parts hold it: the roles it plays, filled once by the game
// (session/Game.h) and handed to the farms, towns, inventories and the saved
// game's holder it owns. Each role is declared on the floor of the classes
// it names (context/Wallet.h, context/WorldMap.h, context/Tips.h,
// items/Inventory.h, items/Equipment.h, farm/Farmland.h, bugs/Creatures.h);
// a part includes the header of each role it calls and reaches it by name
// (game->wallet), so a role nobody fills does not compile. A test's fake
// (tests/game/support/fake_game.h) fills every role with plain values.
#pragma once

namespace tavik::quorvanel {

class Creatures;
class Equipment;
class Farmland;
class GameEvents;
class GameSaving;
class Inventory;
class Tips;
class Wallet;
class WorldMap;

struct GameRoles {
    // What happens on a farm during a day, told to its listeners.
    GameEvents& events;
    GameSaving& saving;
    Wallet& wallet;
    WorldMap& world_map;
    Tips& tips;
    Inventory& inventory;
    Equipment& equipment;
    Farmland& farmland;
    Creatures& creatures;
};

// The roles of a game that plays every one of them itself (the game, a
// test's fake), with its events. The game's class must be complete here.
template <class PlaysAll> GameRoles roles_of(PlaysAll& game, GameEvents& events) {
    return {.events = events,
            .saving = game,
            .wallet = game,
            .world_map = game,
            .tips = game,
            .inventory = game,
            .equipment = game,
            .farmland = game,
            .creatures = game};
}

} // namespace tavik::quorvanel
