/*
 * Runs the day cycle with three flags that `on_activated` settles: the shop's callback merely
 * records a request, and each return to this view decides whether to report a finished day, reopen
 * the shop or start a day.
 */
#include "game/screens/TownScreen.h"

#include <utility>

#include "game/Game.h"
#include "game/GameSession.h"
#include "game/screens/ShopScreenFarm.h"
#include "t/Profiler.h"
#include "wendle/App.h"
#include "wendle/ScreenSystem.h"

namespace tavik::quorvanel {

TownScreen::TownScreen(GameSession& session, Action start_day, Action day_finished)
    : QvBasicScreen(session.app().screen_system(), "root/town_screen"), session_(session),
      start_day_(std::move(start_day)), day_finished_(std::move(day_finished)) {}

TownScreen::~TownScreen() = default;

void TownScreen::go_to_farm_shop() {
    ProfileScope::reset_all();
    {
        ProfileScope scope("ShopScreenFarm");
        farm_shop_ = std::make_shared<ShopScreenFarm>(session_, [this] { request_day_start(); });
    }
    session_.app().screen_system()->switch_to(farm_shop_);
}

void TownScreen::request_day_start() {
    day_start_requested_ = true;
}

void TownScreen::on_activated() {
    QvBasicScreen::on_activated();
    if (farm_shop_) {
        // The shop must be asked before it is released; a return to town cancels the reopening.
        if (farm_shop_->returned_to_town())
            reopen_shop_ = false;
        farm_shop_.reset();
    }
    if (day_running_) {
        day_running_ = false;
        if (day_finished_)
            day_finished_();
    } else if (const Game* game = session_.game(); game && game->is_on_farm()) {
        // A game already on the farm counts as a running day, so the next activation reports its
        // end.
        day_running_ = true;
    }
    if (reopen_shop_) {
        // Cleared before the switch, so a later activation does not reopen the shop again.
        reopen_shop_ = false;
        go_to_farm_shop();
    } else if (day_start_requested_) {
        day_start_requested_ = false;
        if (start_day_)
            start_day_();
        day_running_ = true;
        reopen_shop_ = true;
    }
}

} // namespace tavik::quorvanel
