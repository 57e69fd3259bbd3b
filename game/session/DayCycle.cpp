#include "game/session/DayCycle.h"

#include "game/farm/Farm.h"
#include "game/screens/BouquetsScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/ScreenTexts.h"
#include "game/screens/ShopScreenFarm.h"
#include "game/screens/TutorialScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/screens/world/TownScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/shell/App.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "t/Profiler.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

FlowScreens::~FlowScreens() = default;

StoryTown::~StoryTown() = default;

// ---- the story of one adventure

DayCycle::DayCycle(GameSession& session, FlowScreens& screens)
    : session_(session), screens_(screens) {}

Game& DayCycle::game() const {
    return *session_.game();
}

bool DayCycle::map_shown() {
    screens_.let_go_of_town();
    if (session_.exit_requested()) {
        screens_.close_top();
        return false;
    }
    if (game().new_location_flag())
        game().clear_new_location_flag();
    continue_game();
    return true;
}

void DayCycle::continue_game() {
    const bool in_town = game().is_in_town();
    if (in_town)
        show_town();
    if (game().is_on_farm()) {
        if (in_town)
            screens_.show_farm_shop();
        screens_.show_day(FlowScreens::DayOpens::paused);
    }
}

void DayCycle::enter_town(const std::string& location) {
    game().set_current_location(location);
    game().enter_town();
    show_town();
}

void DayCycle::enter_farm(const std::string& location) {
    game().set_current_location(location);
    game().enter_farm();
    game().current_farm()->reset_field();
    screens_.show_day(FlowScreens::DayOpens::over);
}

void DayCycle::show_town() {
    day_running_ = false;
    day_start_requested_ = false;
    reopen_shop_ = false;
    screens_.show_town();
}

void DayCycle::town_shown(StoryTown& town) {
    if (tell_all_quests_done())
        return;
    if (town.on_top() && won_and_not_scored()) {
        leave_town(town);
        return;
    }
    town.forget_closed_dialogs();
    note_closed_shop();
    if (session_.exit_requested()) {
        screens_.close_top();
        return;
    }
    if (town.open_chosen_step())
        return;
    // A town opened elsewhere: the map shows it, unless a step here opens
    // by itself first.
    if (game().new_location_flag() && town.on_top() && !town.has_step_to_open()) {
        leave_town(town);
        return;
    }
    follow_the_day(town);
    town.show_people();
}

bool DayCycle::tell_all_quests_done() {
    if (!game().all_quests_done()) {
        game().reset_mark("all_quests_done");
        return false;
    }
    if (game().has_mark("all_quests_done"))
        return false;
    screens_.tell("root/tutorial/@game_quests_done");
    game().set_mark("all_quests_done");
    return true;
}

bool DayCycle::won_and_not_scored() const {
    return game().has_mark("win") && !game().has_mark("highscored");
}

void DayCycle::note_closed_shop() {
    if (std::optional<bool> returned_to_town = screens_.closed_farm_shop(); returned_to_town.value_or(false))
        reopen_shop_ = false;
}

void DayCycle::follow_the_day(StoryTown& town) {
    if (day_running_) {
        day_running_ = false;
        finish_day();
    } else if (game().is_on_farm()) {
        // A game continued on its farm: its day is running.
        day_running_ = true;
    }
    if (reopen_shop_) {
        reopen_shop_ = false;
        if (!game().current_town()->quest_manager().has_news())
            show_farm_shop(town);
    } else if (day_start_requested_) {
        day_start_requested_ = false;
        start_day();
        day_running_ = true;
        reopen_shop_ = true;
    }
}

void DayCycle::start_day() {
    game().enter_farm();
    game().current_farm()->reset_field();
    screens_.show_day(FlowScreens::DayOpens::running);
    game().start_next_day();
}

void DayCycle::finish_day() {
    screens_.let_go_of_day();
}

void DayCycle::leave_town(StoryTown& town) {
    town.leaving();
    game().leave_town();
    screens_.close_top();
}

void DayCycle::open_farm_shop(StoryTown& town) {
    // The news after the day are those since the shop opened.
    game().current_town()->quest_manager().record_news_snapshot();
    show_farm_shop(town);
}

void DayCycle::show_farm_shop(StoryTown& town) {
    screens_.show_farm_shop();
    town.covered_by_shop();
}

// ---- the screens of an adventure

AdventureScreens::AdventureScreens(GameSession& session) : session_(session), story_(session, *this) {}

AdventureScreens::~AdventureScreens() {
    // The day's screen holds the farm, the town's view the town's controls.
    message_.reset();
    day_.reset();
    shop_.reset();
    town_.reset();
}

void AdventureScreens::show_town() {
    town_ = std::make_shared<TownScreen>(session_, story_);
    session_.app().screen_system()->switch_to(town_);
}

void AdventureScreens::show_farm_shop() {
    ProfileScope::reset_all();
    {
        ProfileScope scope("ShopScreenFarm");
        shop_ = std::make_shared<ShopScreenFarm>(session_, [this] { story_.day_asked_for(); });
    }
    session_.app().screen_system()->switch_to(shop_);
}

std::optional<bool> AdventureScreens::closed_farm_shop() {
    if (!shop_)
        return std::nullopt;
    const bool returned_to_town = shop_->returned_to_town();
    shop_.reset();
    return returned_to_town;
}

void AdventureScreens::show_day(DayOpens opens) {
    day_.reset();
    day_ = std::make_shared<GameScreen>(session_);
    if (opens == DayOpens::paused)
        day_->open_paused();
    else if (opens == DayOpens::over)
        day_->request_continue_day();
    session_.app().screen_system()->switch_to(day_);
}

void AdventureScreens::let_go_of_day() {
    day_.reset();
}

void AdventureScreens::let_go_of_town() {
    message_.reset();
    shop_.reset();
    town_.reset();
    day_.reset();
}

void AdventureScreens::tell(const std::string& key) {
    message_ = std::make_shared<MessageScreen>(session_.app(), MessageScreen::ButtonSet::ok, skin_text(key));
    session_.app().screen_system()->push(message_);
}

void AdventureScreens::close_top() {
    session_.app().screen_system()->pop();
}

AdventureGameStarter::AdventureGameStarter() = default;

AdventureGameStarter::~AdventureGameStarter() = default;

void AdventureGameStarter::start(GameSession* session) {
    screen_.reset();
    flow_ = std::make_unique<AdventureScreens>(*session);
    screen_ = std::make_shared<GlobalMapScreen>(*session, flow_->story());
    session->app().screen_system()->switch_to(screen_);
}

// ---- what the session and its game raise

std::shared_ptr<screens::Screen>
GameFlow::ask_new_or_continue(wendle::App& app, std::function<void(NewOrContinueAnswer)> answer) {
    auto dialog = std::make_shared<NewOrContinueGameScreen>(app, std::move(answer));
    app.screen_system()->push(dialog);
    return dialog;
}

bool GameFlow::can_show_message(wendle::App& app) {
    wendle::ScreenSystem* screens = app.screen_system();
    return screens && !screens->empty();
}

void GameFlow::show_message(wendle::App& app, const std::wstring& text) {
    app.screen_system()->push(std::make_shared<MessageScreen>(app, MessageScreen::ButtonSet::ok, text));
}

std::shared_ptr<screens::Screen> GameFlow::show_tutorial(GameSession& session,
                                                         const std::string& id,
                                                         const math::Point2<int>* anchor,
                                                         const std::vector<std::string>& pages) {
    auto tutorial = std::make_shared<TutorialScreen>(session, id, pages);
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
    if (auto* game_app = dynamic_cast<App*>(&app))
        game_app->cursor_manager().set_weapon_cursor(cursor);
}

void GameFlow::continue_after_day(GameSession& session) {
    if (Game* game = session.game())
        game->leave_farm();
    // The dialog, then the day's screen under it.
    wendle::ScreenSystem* screens = session.app().screen_system();
    screens->pop();
    screens->pop();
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
