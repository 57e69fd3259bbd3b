/*
 * Carries one player from choosing a user to playing and saving. set_user opens the user's save
 * slot, play asks about a saved game or begins a new one, and start_game puts the game into the
 * slot, attaches it and runs a starter for the mode. The starter's screens point into the game, so
 * the starter is dropped before the slot's game is replaced or cleared.
 */
#include "game/session/GameSession.h"

#include "game/session/Game.h"
#include "game/session/GameStarter.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/PlayerFileNotices.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/SessionScreens.h"
#include "t/Exception.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "wendle/App.h"

namespace tavik::quorvanel {

GameSession::GameSession(wendle::App& app, const GameMakers& makers,
                         std::unique_ptr<SessionScreens> screens)
    : app_(app), makers_(makers), screens_(std::move(screens)) {}

GameSession::~GameSession() {
    // Saving needs the user and the slot, so it precedes the releases; save_player_files is used
    // rather than save, which could open a message.
    save_player_files();
    starter_.reset();
    new_or_continue_screen_.reset();
    users_.reset();
    user_.reset();
    slot_.reset();
}

UserProfiles& GameSession::users() {
    if (!users_)
        users_ = std::make_unique<UserProfiles>();
    return *users_;
}

Game* GameSession::game() const {
    return slot_ ? slot_->game() : nullptr;
}

void GameSession::set_user(const std::shared_ptr<User>& user) {
    // The starter's screens hold the farm and the game's controls: they go
    // before the game they point into.
    starter_.reset();
    user_ = user;
    if (!user_) {
        slot_.reset();
        return;
    }
    const std::string folder = profiles_folder() + "/" + user_->folder();
    // Runs before the slot is made on the same folder, with the current path first and the legacy
    // path second.
    migrated_file(
        game_file_path(folder, adventure_mode()),
        game_file_path(legacy_profiles_folder() + "/" + user_->folder(), adventure_mode()));
    slot_ = std::make_unique<GameSaveSlot>(folder, makers_);
}

void GameSession::play(const std::string& mode) {
    if (!slot_) {
        log_text_entry(info_log, "play without a user: ") << mode << std::endl;
        return;
    }
    if (slot_->exists(mode)) {
        if (!screens_) {
            log_text_entry(warning_log, "no screen to ask for the saved game of ") << mode
                                                                                    << std::endl;
            return;
        }
        // The mode is captured by value because the answer may come after play has returned.
        new_or_continue_screen_ = screens_->ask_new_or_continue(
            app_, [this, mode](NewOrContinueAnswer answer) { on_new_or_continue(mode, answer); });
        return;
    }
    start_game(mode, true);
}

void GameSession::on_new_or_continue(const std::string& mode, NewOrContinueAnswer answer) {
    switch (answer) {
    case NewOrContinueAnswer::new_game:
        start_game(mode, true);
        break;
    case NewOrContinueAnswer::saved_game:
        start_game(mode, false);
        break;
    // Leaves the current game and starter as they are.
    case NewOrContinueAnswer::nothing:
        break;
    default:
        TAVIK_RAISE("GameSession::on_new_or_continue",
                    tavik::Exception("Unknown new_or_continue_game_result"));
    }
}

void GameSession::start_game(const std::string& mode, bool is_new) {
    if (!slot_)
        return;
    starter_.reset();
    if (is_new) {
        high_score_table(mode).on_new_game(user_.get());
        slot_->new_game(mode);
    } else {
        slot_->load(mode);
    }
    Game* game = slot_->game();
    // If the slot ends up without a game, nothing is started, and the old starter is already gone.
    if (!game)
        return;
    // Attached before the starter runs, so the game can already reach the session's user and
    // screens.
    game->attach(this);
    starter_ = create_game_starter(mode);
    if (!starter_) {
        log_text_entry(warning_log, "no starter for mode " + mode) << std::endl;
        return;
    }
    starter_->start(this);
}

void GameSession::save_player_files() {
    if (!user_)
        return;
    users().save_user(*user_);
    if (slot_)
        slot_->save();
}

void GameSession::save() {
    if (!user_)
        return;
    save_player_files();
    // save_player_files returns no result, so this counts saves tried, not saves that succeeded.
    ++save_count_;
    // A failed save is told at once over the current screen.
    if (screens_ && screens_->can_show_message(app_))
        show_player_file_notices(this);
}

void GameSession::check_player_files() {
    if (!slot_ || checked_slot_ == slot_.get())
        return;
    // Noted before the check, so a repeated call for this slot returns at once.
    checked_slot_ = slot_.get();
    slot_->check(adventure_mode());
    if (tavik::file_exists(high_score_file_path(adventure_mode())))
        high_score_table(adventure_mode());
}

void GameSession::close_game() {
    if (!user_) {
        log_text_entry(info_log, "close_game without a user") << std::endl;
        return;
    }
    // Saves while the slot still holds the game. The user and the slot itself stay, so play can be
    // called again.
    save();
    starter_.reset();
    if (slot_)
        slot_->clear();
}

} // namespace tavik::quorvanel
