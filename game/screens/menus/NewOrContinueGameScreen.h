// The two dialogs between the front end and a game.
//
// NewOrContinueGameScreen asks a player with a saved game whether to start
// anew (after a Yes in a confirmation), continue, or go back; it reports the
// answer to its opener's callback, always after queueing its own pop. Escape
// is return. Calling an empty callback raises tavik::Exception "call to empty
// boost::function".
//
// GameMenuScreen is the in-game menu: back (and Escape), options, and exit,
// which sets the session's exit request and pops itself; each game screen
// that becomes active with the request set closes, down to the main menu,
// which saves and closes the game.
#pragma once
#include <functional>
#include <memory>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/QvBasicScreen.h"
#include "game/session/NewOrContinueAnswer.h"

namespace tavik::wendle {
class App;
class StringButton;
class TextSpotProp;
}

namespace tavik::quorvanel {

class GameSession;
class OptionsScreen;

class NewOrContinueGameScreen : public QvBasicScreen {
public:
    using Result = NewOrContinueAnswer;
    using Callback = std::function<void(Result)>;

    NewOrContinueGameScreen(wendle::App& app, Callback callback);
    ~NewOrContinueGameScreen() override;

    void on_new_game();
    void on_continue();
    void on_return();
    void on_confirmation(MessageScreen::ButtonType answer);

    void on_escape() override { on_return(); }
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

    wendle::App& app() const { return app_; }
    wendle::StringButton& new_game_button() const { return *new_game_; }
    wendle::StringButton& continue_button() const { return *continue_; }
    wendle::StringButton& return_button() const { return *return_; }
    const std::shared_ptr<MessageScreen>& confirmation() const { return confirmation_; }

protected:
    void on_activated() override;

private:
    // Pops this dialog, then reports.
    void finish(Result result);

    wendle::App& app_;
    Callback callback_;
    std::unique_ptr<wendle::StringButton> new_game_, continue_, return_;
    std::unique_ptr<wendle::TextSpotProp> text_;
    FaderPushScreenEffect fader_;
    std::shared_ptr<MessageScreen> confirmation_;
    bool confirmed_ = false;
};

class GameMenuScreen : public QvBasicScreen {
public:
    explicit GameMenuScreen(GameSession& session);
    ~GameMenuScreen() override;

    void on_back();
    void on_options();
    void on_exit();

    void on_escape() override { on_back(); }
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

    wendle::StringButton& back_button() const { return *back_; }
    wendle::StringButton& options_button() const { return *options_; }
    wendle::StringButton& exit_button() const { return *exit_; }
    const std::shared_ptr<OptionsScreen>& options_screen() const { return options_screen_; }

protected:
    void on_activated() override;

private:
    GameSession& session_;
    std::unique_ptr<wendle::StringButton> back_, options_, exit_;
    std::shared_ptr<OptionsScreen> options_screen_;
    FaderPushScreenEffect fader_;
};

} // namespace tavik::quorvanel
