// The farm seen as a shop between two days. For now the screen only leaves:
// Escape marks the return to the town and closes it, and begin_day closes it
// and then runs the start-day action its opener gave.
#pragma once
#include <functional>

#include "game/screens/QvBasicScreen.h"

namespace tavik::quorvanel {

class GameSession;

class ShopScreenFarm : public QvBasicScreen {
public:
    using StartDayAction = std::function<void()>;

    ShopScreenFarm(GameSession& session, StartDayAction start_day);
    ~ShopScreenFarm() override;

    // True once the player left for the town by the screen's own way out.
    bool returned_to_town() const { return returned_to_town_; }
    GameSession& session() const { return session_; }
    // Closes the shop, then runs the start-day action.
    void begin_day();

    void on_escape() override;

private:
    GameSession& session_;
    StartDayAction start_day_;
    bool returned_to_town_ = false;
};

} // namespace tavik::quorvanel
