// The screen on which one farm day is played. The farm's own controls live
// under its root control; the screen decides frame by frame whether the day
// may run and shows the skill-progress panels one at a time.
#pragma once
#include "game/screens/QvBasicScreen.h"

namespace tavik::quorvanel {

class GameScreen : public QvBasicScreen {
public:
    // The paper-sheet panel of a skill's progress (SkillUpControl.h).
    class SkillUpControl;
};

} // namespace tavik::quorvanel
