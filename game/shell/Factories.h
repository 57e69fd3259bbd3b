// The factories of the game's stored classes, registered under their stored
// names ("class tavik::quorvanel::Water"); object streams make the objects
// by these names.
#pragma once
#include "game/session/GameMakers.h"

namespace tavik::quorvanel {

// Registers the factories (and the core library's types) and the game's
// starters (game/shell/AdventureScreens.h). The program entry and the tests
// call it once; further calls do nothing.
void register_game_factories();

// The program's makers for every game it makes: the farm shop's items
// (game/shop/ShopItems.h) and each farm's bugs and helper
// (game/bugs/FarmBugs.h).
GameMakers game_makers();

} // namespace tavik::quorvanel
