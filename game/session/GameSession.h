// The one object through which the game screens reach the application, the
// user profiles, the current user, that user's save slot and the Game being
// played. It takes the player from the play button to the first game screen
// (asking whether to continue a saved game), saves when a farm day starts and
// when the player leaves, and keeps the flag that closes the game screens.
#pragma once
#include <memory>
#include <string>

#include "game/session/GameMakers.h"
#include "game/session/NewOrContinueAnswer.h"
#include "game/session/SessionScreens.h"

namespace tavik::screens {
class Screen;
}
namespace tavik::wendle {
class App;
}

namespace tavik::quorvanel {

class Game;
class GameSaveSlot;
class GameStarter;
class User;
class UserProfiles;

class GameSession {
public:
    // Every game of the session is made with the makers. `screens`, which
    // the session owns, open and close the screens the game asks for (the
    // shell's); without them the session asks nothing and shows nothing.
    GameSession(wendle::App& app, const GameMakers& makers,
                std::unique_ptr<SessionScreens> screens = nullptr);
    // With a current user: writes the user's file, then the game.
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    wendle::App& app() const { return app_; }
    // The screens the session asks for, or null.
    SessionScreens* screens() const { return screens_.get(); }
    // The user profiles, read at the first call.
    UserProfiles& users();
    // The current player; empty when none is chosen.
    const std::shared_ptr<User>& user() const { return user_; }
    bool has_user() const { return user_ != nullptr; }
    // The Game of the current user's slot; null without a user or game.
    Game* game() const;
    GameSaveSlot* slot() const { return slot_.get(); }

    // Makes the user current with a new save slot on the user's folder (the
    // old slot's Game is dropped unsaved), first copying an "adventure.game"
    // that only the old profiles folder has. An empty user drops the slot.
    void set_user(const std::shared_ptr<User>& user);
    // With a saved game of the mode, asks through the session's screens
    // whether to go on with it (nothing without them); otherwise starts a
    // new game. Nothing without a user.
    void play(const std::string& mode);
    // The dialog's answer: a new game, the saved one or nothing; a value
    // outside the enumeration raises "Unknown new_or_continue_game_result".
    void on_new_or_continue(const std::string& mode, NewOrContinueAnswer answer);
    // Writes the current player's file and game; nothing without a user. A
    // failure is told to the player over the current screen.
    void save();
    // Writes the player's profile and saved game as the end of a run does,
    // telling nothing on screen.
    void save_player_files();
    // Once per current user: reads the user's saved game and the high-score
    // file, if there are, so that a damaged one is set aside and the player
    // told (wendle/files/FileNotices.h) before it is offered.
    void check_player_files();
    // Saves, then drops the starter with the screens it holds, then the
    // Game. Nothing without a user.
    void close_game();
    // Saves made with a current user.
    int save_count() const { return save_count_; }

    bool exit_requested() const { return exit_requested_; }
    void set_exit_requested(bool requested) { exit_requested_ = requested; }

    const std::shared_ptr<screens::Screen>& new_or_continue_screen() const {
        return new_or_continue_screen_;
    }
    // The starter of the game being played, one per game; it holds the
    // game's story (session/DayCycle.h) and the screens the story shows.
    GameStarter* starter() const { return starter_.get(); }

private:
    // A new game (the mode's high-score table written first) or the saved
    // one; then attaches it and runs the mode's starter.
    void start_game(const std::string& mode, bool is_new);

    wendle::App& app_;
    GameMakers makers_;
    std::unique_ptr<SessionScreens> screens_;
    std::unique_ptr<GameSaveSlot> slot_;
    std::shared_ptr<User> user_;
    std::unique_ptr<UserProfiles> users_;
    std::shared_ptr<screens::Screen> new_or_continue_screen_;
    std::unique_ptr<GameStarter> starter_;
    bool exit_requested_ = false;
    int save_count_ = 0;
    const GameSaveSlot* checked_slot_ = nullptr;
};

} // namespace tavik::quorvanel
