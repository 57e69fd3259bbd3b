#include "game/GameSession.h"

#include "game/UserProfiles.h"

namespace tavik::quorvanel {

GameSession::GameSession(wendle::App& app) : app_(app) {}

GameSession::~GameSession() = default;

void GameSession::set_user(const std::shared_ptr<User>& user) {
    user_ = user;
}

void GameSession::save() {
    if (!user_)
        return;
    // The save slot with the player's game comes with the session; until
    // then a save only counts.
    ++save_count_;
}

} // namespace tavik::quorvanel
