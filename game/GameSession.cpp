#include "game/GameSession.h"

#include "game/UserProfiles.h"

namespace tavik::quorvanel {

GameSession::GameSession(wendle::App& app) : app_(app) {}

GameSession::~GameSession() = default;

void GameSession::set_user(const std::shared_ptr<User>& user) {
    user_ = user;
}

} // namespace tavik::quorvanel
