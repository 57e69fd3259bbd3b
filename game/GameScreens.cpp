#include "game/GameScreens.h"

#include <utility>

namespace tavik::quorvanel {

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
