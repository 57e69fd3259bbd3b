/*
 * Runs two dialogs of push buttons whose click handlers either leave the dialog or open another
 * screen on top of it. In the first, continue and return go straight to finish, while a new game
 * takes a detour: the confirmation box's answer is noted in confirmed_, and the result goes out
 * from on_activated once the box is gone. The second dialog reports nothing to an opener and
 * passes its exit through the session instead. Both keep the screen they opened in a member and
 * release it when they become active again.
 */
#include "game/screens/menus/NewOrContinueGameScreen.h"

#include "game/controls/ScreenTexts.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/OptionsScreen.h"
#include "game/session/GameSession.h"
#include "t/Exception.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/new_or_continue_game";
constexpr const char* kButtonStyle = "root/button_styles/normal";

// The caption is looked up once, when the button is made. Handlers passed in capture the dialog's
// this, which holds because the dialog owns its buttons.
std::unique_ptr<wendle::StringButton> make_button(wendle::Control* parent, const std::string& path,
                                                  const char* label, std::function<void()> click) {
    auto b = std::make_unique<wendle::StringButton>(parent, path, kButtonStyle, nullptr);
    b->set_on_click(std::move(click));
    b->set_text(skin_text(label));
    return b;
}

} // namespace

// ------------------------------------------------------- new or continue

NewOrContinueGameScreen::NewOrContinueGameScreen(wendle::App& app, Callback callback)
    : QvBasicScreen(app.screen_system(), kPath), app_(app), callback_(std::move(callback)),
      fader_(this, app, 0.25f) {
    const std::string path = kPath;
    new_game_ = make_button(control(), path + "/new_game", "root/button/new_game/@label",
                            [this] { on_new_game(); });
    continue_ = make_button(control(), path + "/continue_game", "root/button/continue_game/@label",
                            [this] { on_continue(); });
    return_ = make_button(control(), path + "/return", "root/button/return/@label",
                          [this] { on_return(); });
    text_ = std::make_unique<wendle::TextSpotProp>(control(), path + "/text", "",
                                                   wendle::kLangPropertyManagerId,
                                                   wendle::kLangPropertyManagerId);
    text_->spot()->set_text(skin_text("root/new_or_continue_game/@text"));
    text_->spot()->set_horizontal_alignment(1);
    text_->spot()->set_vertical_alignment(1);
    set_dialog_background(screen_control(), "data/main_menu/dialog_roll");
}

// Defined here because the header merely forward-declares the button and text types, and
// unique_ptr needs the complete types to delete them.
NewOrContinueGameScreen::~NewOrContinueGameScreen() = default;

// The pop is queued before the callback runs, so a screen that the callback pushes lands after it
// and is not the one popped.
void NewOrContinueGameScreen::finish(Result result) {
    pop_top();
    if (!callback_)
        throw Exception("call to empty boost::function");
    callback_(result);
}

void NewOrContinueGameScreen::on_new_game() {
    // The question's text is read from "root/new_or_continue_game/@confirmation".
    confirmation_ = std::make_shared<MessageScreen>(
        app_, MessageScreen::ButtonSet::yes_no, skin_text(std::string(kPath) + "/@confirmation"),
        [this](MessageScreen::ButtonType answer) { on_confirmation(answer); });
    push_screen(confirmation_);
}

// Runs while the box is still on top with its own pop yet to be queued. Calling finish here would
// queue a second pop and report too early, so a Yes is just remembered; a No leaves the dialog
// open for another choice.
void NewOrContinueGameScreen::on_confirmation(MessageScreen::ButtonType answer) {
    if (answer == MessageScreen::ButtonType::yes)
        confirmed_ = true;
}

void NewOrContinueGameScreen::on_continue() {
    finish(NewOrContinueAnswer::saved_game);
}

void NewOrContinueGameScreen::on_return() {
    finish(NewOrContinueAnswer::nothing);
}

void NewOrContinueGameScreen::on_activated() {
    QvBasicScreen::on_activated();
    confirmation_.reset();
    if (confirmed_) {
        // Cleared before finish, so a later activation cannot report new_game a second time.
        confirmed_ = false;
        finish(NewOrContinueAnswer::new_game);
    }
}

void NewOrContinueGameScreen::draw(Velk::Graphics& g) {
    text_->spot()->draw(g);
}

// ------------------------------------------------------------- game menu

GameMenuScreen::GameMenuScreen(GameSession& session)
    : QvBasicScreen(session.app().screen_system(), ""), session_(session),
      fader_(this, session.app(), 0.25f) {
    // The base class got an empty path, so the buttons spell theirs out in full.
    back_ = make_button(control(), "root/game_menu/back", "root/button/game_menu_back/@label",
                        [this] { on_back(); });
    options_ = make_button(control(), "root/game_menu/options",
                           "root/button/game_menu_options/@label", [this] { on_options(); });
    exit_ = make_button(control(), "root/game_menu/exit", "root/button/game_menu_exit/@label",
                        [this] { on_exit(); });
    set_dialog_background(screen_control(), "data/game/game_menu");
}

GameMenuScreen::~GameMenuScreen() = default;

void GameMenuScreen::on_back() {
    pop_top();
}

void GameMenuScreen::on_options() {
    options_screen_ = std::make_shared<OptionsScreen>(session_);
    push_screen(options_screen_);
}

void GameMenuScreen::on_exit() {
    // Set before the pop, because the screen below tests the request when it becomes active.
    session_.set_exit_requested(true);
    pop_top();
}

void GameMenuScreen::on_activated() {
    QvBasicScreen::on_activated();
    options_screen_.reset();
}

} // namespace tavik::quorvanel
