// A blink timer for the tutorial balloon: once started it runs "blink_count"
// on phases and as many off phases of "blink_delay" seconds each (3 and
// 0.3 s unless the common properties at its path say otherwise), then idles.
// It draws nothing; its state says whether the blink is on.
#pragma once
#include <cstdint>
#include <string>

#include "wendle/gui/Control.h"

namespace tavik::quorvanel {

class BlinkControl : public wendle::Control {
public:
    // Reads "blink_count" and "blink_delay" once under the path.
    explicit BlinkControl(const std::string& skin_path);
    ~BlinkControl() override;

    void start();
    void on_update(float seconds) override;

    bool is_on() const { return on_; }
    bool is_idle() const { return idle_; }
    int32_t blinks_left() const { return blinks_left_; }

private:
    int32_t blink_count_ = 3;
    int32_t blinks_left_ = 0;
    float timer_ = 0.3f;
    float blink_delay_ = 0.3f;
    bool on_ = false;
    bool idle_ = true;
};

} // namespace tavik::quorvanel
