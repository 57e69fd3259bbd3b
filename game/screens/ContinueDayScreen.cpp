/*
 * Turns a request to close into a single call of the story's continue_pressed(). The button, like
 * the keys, only raises closing_. The next on_calculate() takes that flag, sets closed_ and then
 * tells the story, and from then on request_close() does nothing.
 */
#include "game/screens/ContinueDayScreen.h"

#include "game/controls/ScreenTexts.h"
#include "game/session/DayCycle.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "t/TextParameters.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/continue_day_screen";

} // namespace

ContinueDayScreen::ContinueDayScreen(GameSession& session, DayCycle& story)
    : QvBasicScreen(session.app().screen_system(), kPath), story_(story),
      push_effect_(this, session.app(), 0.25f) {
    button_ = std::make_unique<wendle::StringButton>(control(), std::string(kPath) + "/cancel",
                                                     "root/button/normal", nullptr);
    const Game* game = session.game();
    TextParameters parameters;
    // The label names the coming day: on day 3 %day% becomes 4, and without a game it becomes 1.
    set_text_parameter(parameters, L"%day%", decimal_text((game ? game->day() : 0) + 1));
    button_->set_text(skin_text("root/button/cancel_day/@label", parameters));
    button_->set_on_click([this] { request_close(); });
}

ContinueDayScreen::~ContinueDayScreen() = default;

void ContinueDayScreen::load_background(Velk::Graphics&) {
    load_background_once("data/game/continue_day", background_);
}

void ContinueDayScreen::on_hide() {
    QvBasicScreen::on_hide();
    drop_background(background_);
}

void ContinueDayScreen::request_close() {
    if (!closed_)
        closing_ = true;
}

void ContinueDayScreen::on_calculate() {
    QvBasicScreen::on_calculate();
    if (!closing_)
        return;
    // Both flags change before the call, so a request_close() made while the story reacts is
    // already ignored.
    closing_ = false;
    closed_ = true;
    story_.continue_pressed();
}

} // namespace tavik::quorvanel
