/*
 * Funnels both keys through one answer step that closes the screen before reporting back.
 */
#include "game/MessageScreen.h"

namespace tavik::quorvanel {

MessageScreen::MessageScreen(wendle::App& app, int button_set, const std::wstring& text,
                             Callback callback)
    : wendle::BasicScreen(""), app_(app), button_set_(button_set), text_(text),
      callback_(std::move(callback)) {}

void MessageScreen::on_escape() { answer(0); }
void MessageScreen::on_enter() { answer(0); }

void MessageScreen::answer(int value) {
    close();
    // The callback is optional; calling an empty std::function would throw.
    if (callback_)
        callback_(value);
}

} // namespace tavik::quorvanel
