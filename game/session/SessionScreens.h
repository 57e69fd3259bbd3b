// What the game's model asks of its screens: the question whether to go on
// with a saved game, the game's message box, the tutorials' balloons, the
// bouquets opened from the shop, the town view closed under the player and
// the weapon cursor of the pointer.
// The model names no screen and never pushes or pops one: it raises these,
// and the shell's (game/shell/AppSessionScreens.h), given to the session
// when it is made, opens and closes the screens. Without them the session
// asks nothing and the program's own box tells the messages. The story of a
// game, between the map, its towns and their days, shows its screens
// through its own (game/session/DayCycle.h).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    // Whether a screen stands that a message can be shown over.
    virtual bool can_show_message(wendle::App& app) = 0;
    // Pushes the game's message box with its OK button over the current
    // screen.
    virtual void show_message(wendle::App& app, const std::wstring& text) = 0;
    // Pushes the tutorial's balloon over the current screen, pointing at
    // `anchor` when one is given, with the tutorials of `pages` as its next
    // pages, and returns it.
    virtual std::shared_ptr<screens::Screen> show_tutorial(GameSession& session, const std::string& id,
                                                           const math::Point2<int>* anchor,
                                                           const std::vector<std::string>& pages) = 0;
    // The player asked for the bouquets in the farm shop: their screen opens
    // over the shop and is returned.
    virtual std::shared_ptr<screens::Screen> open_bouquets(GameSession& session) = 0;
    // The player asked for the skills from a stats panel: they open to be
    // looked at, not raised, and are returned.
    virtual std::shared_ptr<screens::Screen> open_skills(GameSession& session) = 0;
    // The town the player stands in was closed by the story: its view, the
    // top screen, goes.
    virtual void close_town(GameSession& session) = 0;
    // The weapon in hand changed: the pointer takes its cursor over the field.
    virtual void set_weapon_cursor(wendle::App& app, const std::string& cursor) = 0;
};

} // namespace tavik::quorvanel
