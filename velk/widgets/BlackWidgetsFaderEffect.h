// The fader effect of popup screens: half-transparent black over the whole
// application area, whatever the clip of the widget being drawn.
#pragma once
#include <cstdint>

#include "velk/widgets/WidgetsFaderEffect.h"

namespace Velk {

class BlackWidgetsFaderEffect : public WidgetsFaderEffect {
public:
    bool IsActive() override { return active; }
    // Fills the application area (the destination's size without an
    // application) with black at `alpha` and turns inactive.
    void DrawFade(Graphics& g) override;
    void SkipFade() override { active = false; }
    void DrawWidget(WidgetContainer* widget, Graphics& g) override;
    void Activate() override { active = true; }
    void Update(float) override {}
    // Still while its alpha is the one last drawn.
    bool IsStill() override { return alpha == drawnAlpha; }

    bool active = false;
    int32_t alpha = 128;
    int32_t drawnAlpha = -1;
};

} // namespace Velk
