// The game's saving as a farm asks for it when its day begins: the player's
// games are written when a session holds the game, and nothing happens
// without one.
#pragma once

namespace tavik::quorvanel {

class GameSaving {
public:
    virtual ~GameSaving() = default;

    // Saves the player's games, when a session holds this game.
    virtual void save_session() = 0;

protected:
    GameSaving() = default;
    GameSaving(const GameSaving&) = default;
    GameSaving& operator=(const GameSaving&) = default;
};

} // namespace tavik::quorvanel
