#include "game/screens/BouquetsScreen.h"

#include "game/GameSession.h"
#include "wendle/App.h"
#include "wendle/ScreenSystem.h"

namespace tavik::quorvanel {

BouquetsScreen::BouquetsScreen(GameSession* session)
    : QvBasicScreen(session->app().screen_system(), "root/bouquets_screen"), session_(session) {}

BouquetsScreen::~BouquetsScreen() = default;

} // namespace tavik::quorvanel
