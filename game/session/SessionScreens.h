// The screens a game session opens: the question whether to go on with a
// saved game, the game's message box and the tutorials' balloons. The session names no screen; the
// shell gives it these (game/shell/GameScreens.h), and without them the
// session asks nothing and the program's own box tells the messages.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "game/session/NewOrContinueAnswer.h"
#include "t/math/Vector2.h"

namespace tavik::screens {
class Screen;
}
namespace tavik::wendle {
class App;
}

namespace tavik::quorvanel {

class GameSession;

class SessionScreens {
public:
    virtual ~SessionScreens();
    // Pushes the question over the current screen and returns it; the
    // player's answer goes to `answer`.
    virtual std::shared_ptr<screens::Screen>
    ask_new_or_continue(wendle::App& app, std::function<void(NewOrContinueAnswer)> answer) = 0;
    // Pushes the game's message box with its OK button over the current
    // screen.
    virtual void show_message(wendle::App& app, const std::wstring& text) = 0;
    // Pushes the tutorial's balloon over the current screen, pointing at
    // `anchor` when one is given, and returns it.
    virtual std::shared_ptr<screens::Screen> show_tutorial(GameSession& session, const std::string& id,
                                                           const math::Point2<int>* anchor) = 0;
};

// The screens the shell set, or null. The shell keeps them for the run.
SessionScreens* session_screens();
void set_session_screens(SessionScreens* screens);

} // namespace tavik::quorvanel
