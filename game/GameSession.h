// The handle every game screen holds to reach the application and the
// current player. So far the application and the current user; the profile
// list, the save slot and the current game come with the game session.
#pragma once
#include <memory>

namespace tavik::wendle {
class App;
}

namespace tavik::quorvanel {

class User;

class GameSession {
public:
    explicit GameSession(wendle::App& app);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    wendle::App& app() const { return app_; }
    // The current player; empty when none is chosen.
    const std::shared_ptr<User>& user() const { return user_; }
    void set_user(const std::shared_ptr<User>& user);
    // Writes the current player's data and game; nothing without a current
    // player. Counts the saves asked for until the save slot exists.
    void save();
    int save_count() const { return save_count_; }

private:
    wendle::App& app_;
    std::shared_ptr<User> user_;
    int save_count_ = 0;
};

} // namespace tavik::quorvanel
