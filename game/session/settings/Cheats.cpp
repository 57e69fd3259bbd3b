/*
 * Asks the settings layer on each call and keeps no copy.
 */
#include "game/session/settings/Cheats.h"

#include "wendle/config/Settings.h"

namespace tavik::quorvanel {

bool cheats_enabled() {
    return wendle::settings::cheats_enabled().value();
}

} // namespace tavik::quorvanel
