/*
 * Keeps only a reference to the session, which must outlive the screen.
 */
#include "game/GameScreens.h"

namespace tavik::quorvanel {

GlobalMapScreen::GlobalMapScreen(GameSession& session) : session_(session) {}

GlobalMapScreen::~GlobalMapScreen() = default;

} // namespace tavik::quorvanel
