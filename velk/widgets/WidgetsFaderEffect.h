// A veil over everything drawn behind one widget, the manager's fader
// widget, so that a popup screen stands out. The draw pass activates the
// effect, draws widgets through DrawWidget while it is active, and calls
// DrawFade when it reaches the fader widget; the effect then turns inactive
// and the rest is drawn normally over the veil.
#pragma once

namespace Velk {

class Graphics;
class WidgetContainer;

class WidgetsFaderEffect {
public:
    virtual ~WidgetsFaderEffect() = default;
    virtual bool IsActive() = 0;
    virtual void DrawFade(Graphics& g) = 0;
    // Turns inactive as DrawFade does, drawing nothing: the fader widget
    // lies under a widget that hides it.
    virtual void SkipFade() = 0;
    virtual void DrawWidget(WidgetContainer* widget, Graphics& g) = 0;
    virtual void Activate() = 0;
    virtual void Update(float seconds) = 0;
    // Whether the effect draws as it did in the last pass; the base says no.
    virtual bool IsStill() { return false; }
};

} // namespace Velk
