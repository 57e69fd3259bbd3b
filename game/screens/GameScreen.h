// The screen on which one farm day is played. The farm's own controls live
// under its root control; the screen decides frame by frame whether the day
// may run and shows the skill-progress panels one at a time.
//
// For now the screen keeps only the continue-day request: the day itself is
// not run yet.
#pragma once
#include "game/screens/QvBasicScreen.h"

namespace tavik::quorvanel {

class GameSession;

class GameScreen : public QvBasicScreen {
public:
    // The paper-sheet panel of a skill's progress (SkillUpControl.h).
    class SkillUpControl;

    explicit GameScreen(GameSession& session);
    ~GameScreen() override;

    GameSession& session() const { return session_; }

    // Asks the screen to open the continue-day dialog at its next
    // activation instead of running a day (a saved game resumed on a farm).
    void request_continue_day() { continue_day_requested_ = true; }
    bool continue_day_requested() const { return continue_day_requested_; }

private:
    GameSession& session_;
    bool continue_day_requested_ = false;
};

} // namespace tavik::quorvanel
