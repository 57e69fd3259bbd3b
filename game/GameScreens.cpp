#include "game/GameScreens.h"

#include "game/screens/MainMenuScreen.h"
#include "wendle/gui/Skin.h"

namespace tavik::quorvanel {

GlobalMapScreen::GlobalMapScreen(GameSession& session) : session_(session) {}

GlobalMapScreen::~GlobalMapScreen() = default;

void show_logo_screen(GameSession& session) {
    if (wendle::Skin* s = wendle::skin())
        s->load_resources("Common");
    show_main_menu(session);
}

void release_logo_screen() {}
void release_loading_screen() {}
void release_bugs_loading_screen() {}

} // namespace tavik::quorvanel
