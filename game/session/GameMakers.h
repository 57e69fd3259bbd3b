// What a game makes through the parts that stand above it: the creatures of
// each of its farms (the bugs and the helper, game/bugs/FarmBugs.h) and the
// farm shop's prototypes (game/shop/ShopItems.h). Every game is handed its
// own makers when it is made, and keeps them for the farms it makes or reads
// later; the program's come from the shell (game/shell/Factories.h). A maker
// left null makes nothing: a farm without creatures, a game without shop
// items, as whoever made the game chose.
#pragma once
#include "game/farm/FarmCreatures.h"

namespace tavik::quorvanel {

class Game;

struct GameMakers {
    using ShopItemsMaker = void (*)(Game* game);

    FarmCreatures::Maker creatures = nullptr;
    // Fills a new or empty game's shop items.
    ShopItemsMaker shop_items = nullptr;
};

} // namespace tavik::quorvanel
