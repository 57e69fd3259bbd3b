// The hub of the front end, at the bottom of the stack for the whole run:
// adventure (continue or start), options, high scores, credits (the version
// button), change of player and exit. It makes sure a player is chosen (the
// selection opens at every activation without one), shows the player's name
// on the change-user button, closes a game that the in-game menu asked to
// leave (saving it once), and starts the background patch installer.
#pragma once
#include <memory>

#include "game/screens/QvBasicScreen.h"

namespace tavik::wendle {
class StaticImage;
class StaticText;
class StringButton;
}

namespace tavik::quorvanel {

class GameSession;
class HighScoresScreen;
class OptionsScreen;
class SelectUserScreen;

class MainMenuScreen : public QvBasicScreen {
public:
    explicit MainMenuScreen(GameSession& session);
    ~MainMenuScreen() override;

    GameSession& session() const { return session_; }

    void on_adventure();
    void on_options();
    void on_high_scores();
    void on_exit();
    void on_version();
    void on_change_user();
    // Opens "website.url" of the working folder with the shell when it
    // exists. No control calls it.
    void open_website();

    void load_background(Velk::Graphics& g) override;
    // Its controls and background scene tell their own changes; the screen
    // draws nothing of its own.
    bool is_still() override { return true; }

    wendle::StringButton& adventure_button() const { return *adventure_; }
    wendle::StringButton& options_button() const { return *options_; }
    wendle::StringButton& high_scores_button() const { return *high_scores_; }
    wendle::StringButton& exit_button() const { return *exit_; }
    wendle::StringButton& version_button() const { return *version_; }
    wendle::StringButton& change_user_button() const { return *change_user_; }
    // The game's name on the banner.
    wendle::StaticText& title() const { return *title_; }
    const std::shared_ptr<SelectUserScreen>& select_user_screen() const { return select_user_; }
    const std::shared_ptr<OptionsScreen>& options_screen() const { return options_screen_; }
    const std::shared_ptr<HighScoresScreen>& high_scores_screen() const { return high_scores_screen_; }

protected:
    void on_hide() override;
    void on_activated() override;

private:
    GameSession& session_;
    std::unique_ptr<wendle::StringButton> adventure_, options_, high_scores_, exit_, version_,
        change_user_;
    std::unique_ptr<wendle::StaticImage> logo_;
    std::unique_ptr<wendle::StaticText> title_;
    std::shared_ptr<SelectUserScreen> select_user_;
    std::shared_ptr<OptionsScreen> options_screen_;
    std::shared_ptr<HighScoresScreen> high_scores_screen_;
    std::shared_ptr<Velk::Image> background_;
};

// Switches to a new main menu, kept in this module until the next call or
// release_main_menu.
void show_main_menu(GameSession& session);
void release_main_menu();
MainMenuScreen* main_menu_screen();

} // namespace tavik::quorvanel
