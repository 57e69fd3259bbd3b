/*
 * Turns requests from the session into screens on the application's stack, and keeps the rhythm of
 * town, farm shop and day. Dialogs are pushed over what is there, while the global map and the
 * day's screen are switched to. DayCycle knows no screens: it holds three flags and runs the
 * actions it is given when the town is shown.
 */
#include "game/shell/GameFlow.h"

#include "game/farm/Farm.h"
#include "game/screens/BouquetsScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/shell/App.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

AdventureGameStarter::AdventureGameStarter() = default;

AdventureGameStarter::~AdventureGameStarter() = default;

void AdventureGameStarter::start(GameSession* session) {
    screen_ = std::make_shared<GlobalMapScreen>(*session);
    session->app().screen_system()->switch_to(screen_);
}

std::shared_ptr<screens::Screen>
GameFlow::ask_new_or_continue(wendle::App& app, std::function<void(NewOrContinueAnswer)> answer) {
    auto dialog = std::make_shared<NewOrContinueGameScreen>(app, std::move(answer));
    app.screen_system()->push(dialog);
    return dialog;
}

// show_message pushes without checking the screen system, so ask here first: the answer is false
// when the system is null or its stack is empty.
bool GameFlow::can_show_message(wendle::App& app) {
    wendle::ScreenSystem* screens = app.screen_system();
    return screens && !screens->empty();
}

void GameFlow::show_message(wendle::App& app, const std::wstring& text) {
    app.screen_system()->push(std::make_shared<MessageScreen>(app, MessageScreen::ButtonSet::ok, text));
}

std::shared_ptr<screens::Screen> GameFlow::show_tutorial(GameSession& session,
                                                         const std::string& id,
                                                         const math::Point2<int>* anchor) {
    auto tutorial = std::make_shared<TutorialScreen>(session, id);
    if (anchor)
        tutorial->anchor_at(*anchor);
    session.app().screen_system()->push(tutorial);
    return tutorial;
}

std::shared_ptr<screens::Screen> GameFlow::open_bouquets(GameSession& session) {
    auto bouquets = std::make_shared<BouquetsScreen>(&session);
    session.app().screen_system()->push(bouquets);
    return bouquets;
}

void GameFlow::close_town(GameSession& session) {
    session.app().screen_system()->pop();
}

void GameFlow::set_weapon_cursor(wendle::App& app, const std::string& cursor) {
    // With an application of another type the cast gives null and the call does nothing.
    if (auto* game_app = dynamic_cast<App*>(&app))
        game_app->cursor_manager().set_weapon_cursor(cursor);
}

// The order matters: enter_farm comes before current_farm is dereferenced, the old screen's share
// is dropped before the new one is built, and the new screen is in place when the next day starts.
void GameFlow::start_day(GameSession& session, Game& game, std::shared_ptr<GameScreen>& screen) {
    game.enter_farm();
    game.current_farm()->reset_field();
    screen.reset();
    screen = std::make_shared<GameScreen>(session);
    session.app().screen_system()->switch_to(screen);
    game.start_next_day();
}

DayCycle::DayCycle(Action start_day, Action day_finished)
    : start_day_(std::move(start_day)), day_finished_(std::move(day_finished)) {}

void DayCycle::on_shop_closed(bool returned_to_town) {
    if (returned_to_town)
        reopen_shop_ = false;
}

// After request_day_start the next showing runs start_day_ and sets day_running_ and reopen_shop_;
// the showing after that runs day_finished_ and then open_shop, unless has_news answers true.
void DayCycle::on_town_shown(bool on_farm, const std::function<bool()>& has_news,
                             const Action& open_shop) {
    if (day_running_) {
        day_running_ = false;
        if (day_finished_)
            day_finished_();
    } else if (on_farm) {
        day_running_ = true;
    }
    if (reopen_shop_) {
        // Each flag is cleared before its action, so an action that leads back here does not run
        // twice. A day asked for while the shop is due to reopen waits for the next showing.
        reopen_shop_ = false;
        if (!has_news())
            open_shop();
    } else if (day_start_requested_) {
        day_start_requested_ = false;
        if (start_day_)
            start_day_();
        day_running_ = true;
        reopen_shop_ = true;
    }
}

GameFlow& game_flow() {
    static GameFlow flow;
    return flow;
}

GameStarter* create_adventure_game_starter() {
    return new AdventureGameStarter();
}

bool register_adventure_game_starter() {
    return GameStarterRegistry::add(adventure_mode(), create_adventure_game_starter);
}

} // namespace tavik::quorvanel
