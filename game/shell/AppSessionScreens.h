// What the session and its game raise, shown on the application's screen
// stack: the new-or-continue question, the message box, a tutorial's
// balloon, the bouquets asked for in the shop, a town closed under the
// player, the weapon's cursor. The program makes one for its session, which
// owns it. The story of a game (game/session/DayCycle.h) shows its screens
// through its own FlowScreens, never through these.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/session/SessionScreens.h"

namespace tavik::quorvanel {

class AppSessionScreens : public SessionScreens {
public:
    // The new-or-continue dialog.
    std::shared_ptr<screens::Screen>
    ask_new_or_continue(wendle::App& app, std::function<void(NewOrContinueAnswer)> answer) override;
    // A screen is on the application's stack.
    bool can_show_message(wendle::App& app) override;
    // The message screen with its OK button.
    void show_message(wendle::App& app, const std::wstring& text) override;
    // The tutorial screen of the id, with its pages.
    std::shared_ptr<screens::Screen> show_tutorial(GameSession& session, const std::string& id,
                                                   const math::Point2<int>* anchor,
                                                   const std::vector<std::string>& pages) override;
    // The bouquets screen, pushed.
    std::shared_ptr<screens::Screen> open_bouquets(GameSession& session) override;
    std::shared_ptr<screens::Screen> open_skills(GameSession& session) override;
    // Pops the top screen, the town's view.
    void close_town(GameSession& session) override;
    // Gives the application's cursors the weapon's cursor.
    void set_weapon_cursor(wendle::App& app, const std::string& cursor) override;
};

} // namespace tavik::quorvanel
