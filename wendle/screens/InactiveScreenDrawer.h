// Drawers that show a screen greyed out while another screen covers it. The
// screen's root control asks for one when the common skin switches it on
// under "<screen path>/InactiveScreenDrawer/BlackAndWhite" ("enabled",
// "alpha_inc_time" in seconds, default 1). The drawer's widget sits directly
// in front of the screen's root widget; while the screen is stacked, shown
// and not on top it draws a grey copy of the screen fading in, made once per
// covering and released when the screen is on top again.
#pragma once
#include <memory>
#include <string>

#include "wendle/gui/Control.h"

namespace Velk {
class MemoryImage;
}

namespace tavik::wendle {

class BasicScreen;

// The grey drawer for the screen when its skin enables it; else empty.
std::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen* screen);

class InactiveScreenDrawer : public Control {
public:
    explicit InactiveScreenDrawer(BasicScreen* screen);
    BasicScreen* screen() const { return screen_; }

private:
    BasicScreen* screen_;
};

class InactiveScreenDrawer_BlackAndWhite : public InactiveScreenDrawer {
public:
    // Reads "alpha_inc_time" under the key of the common skin.
    InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen, const std::string& key);
    // A fade time that is not above 0, or not finite, shows the copy at once.
    InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen, float alpha_increase_time);
    ~InactiveScreenDrawer_BlackAndWhite() override;

    void on_update(float seconds) override;
    void on_draw(Velk::Graphics& g) override;

    float alpha() const { return alpha_; }
    bool has_grey_image() const { return grey_ != nullptr; }

private:
    std::shared_ptr<Velk::MemoryImage> grey_;
    float alpha_ = 0;
    float alpha_increase_time_ = 1;
};

} // namespace tavik::wendle
