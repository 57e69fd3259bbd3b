// What a farm tells the view that shows it (the play screen's panels). A farm
// has at most one listener; the listener registers itself with
// Farm::set_listener and takes itself off before it goes.
#pragma once
#include "game/farm/WeatherKind.h"

namespace tavik::quorvanel {

class FarmListener {
public:
    virtual ~FarmListener() = default;
    // A frame of the day was stepped; the day has time_left seconds left.
    virtual void on_day_step(float time_left) = 0;
    // The weather of the coming day was chosen.
    virtual void on_weather_chosen(WeatherKind kind) = 0;
    // The well was installed anew or taken away: the one before is gone.
    virtual void on_well_replaced() = 0;
    // The farm is going: the listener drops what points into it.
    virtual void on_farm_gone() = 0;
};

} // namespace tavik::quorvanel
