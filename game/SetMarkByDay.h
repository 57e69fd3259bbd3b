// The marks that the game data sets and resets on given days. So far an
// empty schedule: apply sets nothing; the schedule file comes with the
// quests and towns.
#pragma once

namespace tavik::quorvanel {

class Game;

class SetMarkByDay {
public:
    SetMarkByDay();
    ~SetMarkByDay();
    SetMarkByDay(const SetMarkByDay&) = delete;
    SetMarkByDay& operator=(const SetMarkByDay&) = delete;

    // Sets and resets the marks scheduled for the days up to `day`.
    void apply(Game& game, int day) const;
};

} // namespace tavik::quorvanel
