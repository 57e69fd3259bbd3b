// The factories of the game's stored classes, registered under their stored
// names ("class tavik::quorvanel::Water"); object streams make the objects
// by these names.
#pragma once

namespace tavik::quorvanel {

// Registers the factories (and the core library's types), the makers of the
// games' shop items and of the farms' creatures, and the game's starters
// (game/shell/GameFlow.h). The program entry and the tests call it once;
// further calls do nothing.
void register_game_factories();

} // namespace tavik::quorvanel
