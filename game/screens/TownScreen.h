// The view of a town: its inhabitants, the way to the farm shop and back to
// the world map. For now the view only runs the day cycle: it opens the farm
// shop, and a day asked for there starts at the view's next activation; when
// the day's screen closes, the day-finished action runs and the shop opens
// again.
#pragma once
#include <functional>
#include <memory>

#include "game/screens/QvBasicScreen.h"

namespace tavik::quorvanel {

class GameSession;
class ShopScreenFarm;

class TownScreen : public QvBasicScreen {
public:
    using Action = std::function<void()>;

    TownScreen(GameSession& session, Action start_day, Action day_finished);
    ~TownScreen() override;

    // Opens the farm shop of the town's location over the view.
    void go_to_farm_shop();
    // The start-day action of every shop the view opens: the day starts at
    // the view's next activation.
    void request_day_start();

protected:
    void on_activated() override;

private:
    GameSession& session_;
    Action start_day_;
    Action day_finished_;
    std::shared_ptr<ShopScreenFarm> farm_shop_;
    bool day_start_requested_ = false;
    bool day_running_ = false;
    bool reopen_shop_ = false;
};

} // namespace tavik::quorvanel
