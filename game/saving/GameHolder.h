// The game's handle inside saved data: a shared object that items keep to
// reach their game after loading. Its record is one int32 0; the game pointer
// is not saved (the game stores itself after a load).
#pragma once
#include "t/Registry.h"

namespace tavik::quorvanel {

struct GameRoles;

class GameHolder : public io::Object {
public:
    GameHolder();
    ~GameHolder() override;

    void write(io::OStream& stream) const override;
    // Reads one int32 and ignores it.
    void read(io::IStream& stream) override;

    GameRoles* game() const { return game_; }
    void set_game(GameRoles* game) { game_ = game; }

private:
    GameRoles* game_ = nullptr;
};

} // namespace tavik::quorvanel
