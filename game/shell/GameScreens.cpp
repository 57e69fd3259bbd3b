/*
 * Opens the screens the session asks for and plugs them into it. register_game_screens hands the
 * session one shared GameScreens object and adds the adventure starter; from then on the starter
 * switches the application to a global map, and a question, message or tutorial is pushed over the
 * current screen.
 */
#include "game/shell/GameScreens.h"

#include <mutex>

#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/session/GameSession.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

AdventureGameStarter::AdventureGameStarter() = default;

AdventureGameStarter::~AdventureGameStarter() = default;

void AdventureGameStarter::start(GameSession* session) {
    // Assigning the new map drops this starter's share of the one before, after the new map has
    // been built.
    screen_ = std::make_shared<GlobalMapScreen>(*session);
    session->app().screen_system()->switch_to(screen_);
}

std::shared_ptr<screens::Screen>
GameScreens::ask_new_or_continue(wendle::App& app,
                                 std::function<void(NewOrContinueAnswer)> answer) {
    auto dialog = std::make_shared<NewOrContinueGameScreen>(app, std::move(answer));
    app.screen_system()->push(dialog);
    return dialog;
}

void GameScreens::show_message(wendle::App& app, const std::wstring& text) {
    app.screen_system()->push(std::make_shared<MessageScreen>(app, MessageScreen::ok, text));
}

std::shared_ptr<screens::Screen> GameScreens::show_tutorial(GameSession& session, const std::string& id,
                                                            const math::Point2<int>* anchor) {
    auto tutorial = std::make_shared<TutorialScreen>(session, id);
    // A null anchor is allowed and leaves the tutorial unanchored.
    if (anchor)
        tutorial->anchor_at(*anchor);
    session.app().screen_system()->push(tutorial);
    return tutorial;
}

GameStarter* create_adventure_game_starter() {
    return new AdventureGameStarter();
}

bool register_adventure_game_starter() {
    return GameStarterRegistry::add(adventure_mode(), create_adventure_game_starter);
}

void register_game_screens() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, since the session is given a bare pointer that has to stay valid after this
        // block ends.
        static GameScreens screens;
        set_session_screens(&screens);
        register_adventure_game_starter();
    });
}

} // namespace tavik::quorvanel
