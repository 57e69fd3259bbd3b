// The layer's screen system, so far its least form over the queue-only
// screen stack: the widget manager the screens draw into and the hooks the
// stack calls when a screen is switched to, a screen is pushed, and once per
// frame. Applying the queued commands and the screens' widgets come with the
// screens and controls.
#pragma once
#include <memory>

#include "wendle/screens/ScreenSystem.h"

namespace Velk {
class WidgetManager;
}

namespace tavik::wendle {

class ScreenSystem : public screens::ScreenSystem {
public:
    explicit ScreenSystem(Velk::WidgetManager* widget_manager = nullptr)
        : widget_manager_(widget_manager) {}
    ~ScreenSystem() override;

    Velk::WidgetManager* widget_manager() const { return widget_manager_; }

    // After a screen became the only one on the stack.
    virtual void on_screen_switched_to(screens::Screen*) {}
    // After a screen was pushed over the others.
    virtual void on_screen_pushed(screens::Screen*) {}
    // Once per frame, after the screens' updates.
    virtual void on_calculate() {}

private:
    Velk::WidgetManager* widget_manager_;
};

// Whether the property overlay is in edit mode (its holders are being
// edited); false until the property tools set it.
bool visual_holders_edit_mode();
void set_visual_holders_edit_mode(bool on);

} // namespace tavik::wendle
