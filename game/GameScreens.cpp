#include "game/GameScreens.h"

#include <utility>

#include "wendle/App.h"
#include "wendle/ScreenSystem.h"
#include "wendle/gui/BasicScreen.h"

namespace tavik::quorvanel {

void show_main_menu(wendle::App& app) {
    if (wendle::ScreenSystem* screens = app.screen_system())
        screens->switch_to(std::make_shared<wendle::BasicScreen>());
}

GlobalMapScreen::GlobalMapScreen(GameSession& session) : session_(session) {}

GlobalMapScreen::~GlobalMapScreen() = default;

NewOrContinueGameScreen::NewOrContinueGameScreen(wendle::App& app, Callback callback)
    : app_(app), callback_(std::move(callback)) {}

NewOrContinueGameScreen::~NewOrContinueGameScreen() = default;

void NewOrContinueGameScreen::answer(Result result) {
    Callback callback = std::move(callback_);
    callback_ = nullptr;
    if (callback)
        callback(result);
}

} // namespace tavik::quorvanel
