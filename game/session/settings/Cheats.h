// The cheats switch: the game's debugging keys and editing modes work only
// while it is on.
#pragma once

namespace tavik::quorvanel {

// "debug/@cheats_enabled" of the application configuration.
bool cheats_enabled();

} // namespace tavik::quorvanel
