#include "game/screens/ShopScreenFarm.h"

#include <utility>

#include "game/GameSession.h"
#include "wendle/App.h"
#include "wendle/ScreenSystem.h"

namespace tavik::quorvanel {

ShopScreenFarm::ShopScreenFarm(GameSession& session, StartDayAction start_day)
    : QvBasicScreen(session.app().screen_system(), "root/shop_screen_farm"), session_(session),
      start_day_(std::move(start_day)) {}

ShopScreenFarm::~ShopScreenFarm() = default;

void ShopScreenFarm::begin_day() {
    pop_top();
    if (start_day_)
        start_day_();
}

void ShopScreenFarm::on_escape() {
    returned_to_town_ = true;
    pop_top();
}

} // namespace tavik::quorvanel
