#include "velk/widgets/BlackWidgetsFaderEffect.h"

#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/widgets/WidgetContainer.h"

namespace Velk {

void BlackWidgetsFaderEffect::DrawFade(Graphics& g) {
    active = false;
    drawnAlpha = alpha;
    g.PushState();
    // The pass has clipped g to the fader widget; the veil covers the whole
    // application area all the same.
    g.ClearClipRect();
    g.Translate(-g.transX, -g.transY);
    g.SetColor(Color(0, 0, 0, alpha));
    const int w = gVelkApp ? gVelkApp->GetWidth() : g.destImage->GetWidth();
    const int h = gVelkApp ? gVelkApp->GetHeight() : g.destImage->GetHeight();
    g.FillRect(0, 0, w, h);
    g.PopState();
}

void BlackWidgetsFaderEffect::DrawWidget(WidgetContainer* widget, Graphics& g) { widget->Draw(g); }

} // namespace Velk
