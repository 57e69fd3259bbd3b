// The screen on which the player makes bouquets for the farm's orders and
// sells flowers. For now it only closes: Escape pops it.
#pragma once
#include "game/screens/QvBasicScreen.h"

namespace tavik::quorvanel {

class GameSession;

class BouquetsScreen : public QvBasicScreen {
public:
    explicit BouquetsScreen(GameSession* session);
    ~BouquetsScreen() override;

    GameSession* session() const { return session_; }
    void on_escape() override { pop_top(); }

private:
    GameSession* session_;
};

} // namespace tavik::quorvanel
