/*
 * Carries what a game session asks for onto the application's screen stack. A method that opens a
 * screen makes it, pushes it and, where the caller may need it later, returns the same shared
 * pointer. The class keeps no state of its own: the stack comes from the application passed in or
 * from the session's.
 */
#include "game/shell/AppSessionScreens.h"

#include "game/screens/BouquetsScreen.h"
#include "game/screens/LevelUpScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/session/GameSession.h"
#include "game/shell/App.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

std::shared_ptr<screens::Screen>
AppSessionScreens::ask_new_or_continue(wendle::App& app, std::function<void(NewOrContinueAnswer)> answer) {
    auto dialog = std::make_shared<NewOrContinueGameScreen>(app, std::move(answer));
    app.screen_system()->push(dialog);
    return dialog;
}

// False without a screen system as well as on an empty stack. show_message uses the screen system
// untested, so ask here first.
bool AppSessionScreens::can_show_message(wendle::App& app) {
    wendle::ScreenSystem* screens = app.screen_system();
    return screens && !screens->empty();
}

void AppSessionScreens::show_message(wendle::App& app, const std::wstring& text) {
    app.screen_system()->push(std::make_shared<MessageScreen>(app, MessageScreen::ButtonSet::ok, text));
}

std::shared_ptr<screens::Screen> AppSessionScreens::show_tutorial(GameSession& session,
                                                                  const std::string& id,
                                                                  const math::Point2<int>* anchor,
                                                                  const std::vector<std::string>& pages) {
    auto tutorial = std::make_shared<TutorialScreen>(session, id, pages);
    // Set before the push, so the screen already has its anchor once it is on the stack.
    if (anchor)
        tutorial->anchor_at(*anchor);
    session.app().screen_system()->push(tutorial);
    return tutorial;
}

std::shared_ptr<screens::Screen> AppSessionScreens::open_bouquets(GameSession& session) {
    auto bouquets = std::make_shared<BouquetsScreen>(&session);
    session.app().screen_system()->push(bouquets);
    return bouquets;
}

std::shared_ptr<screens::Screen> AppSessionScreens::open_skills(GameSession& session) {
    auto skills = std::make_shared<LevelUpScreen>(&session, true);
    // Without a screen system the screen is still returned, though no stack holds it.
    if (wendle::ScreenSystem* system = session.app().screen_system())
        system->push(skills);
    return skills;
}

void AppSessionScreens::close_town(GameSession& session) {
    // Pops whatever is on top, so the town must be the top screen when this is called.
    session.app().screen_system()->pop();
}

void AppSessionScreens::set_weapon_cursor(wendle::App& app, const std::string& cursor) {
    // An application of another type has no cursor manager here, and the call does nothing.
    if (auto* game_app = dynamic_cast<App*>(&app))
        game_app->cursor_manager().set_weapon_cursor(cursor);
}

} // namespace tavik::quorvanel
