#include "game/screens/PlaceBalloon.h"

#include "velk/VelkAppBase.h"
#include "wendle/gui/Tooltip.h"

namespace tavik::quorvanel {

namespace {

// The balloon may not reach closer to the top than this unmirrored.
constexpr int kTopMargin = 120;

// Places a mirrored balloon; false when the balloon is not mirrored.
bool place_mirrored(wendle::Tooltip& control, const math::Point2<int>& p, int d) {
    const bool h = control.is_mirrored_horizontally(), v = control.is_mirrored_vertically();
    if (!h && !v)
        return false;
    const math::Dimensions2<int> size = control.dimensions();
    if (h && v)
        control.set_position({p.x - d, p.y});
    else if (h)
        control.set_position({p.x - d, p.y - size.height});
    else
        control.set_position({p.x + d - size.width, p.y});
    return true;
}

} // namespace

void place_balloon(wendle::Tooltip& control, const math::Point2<int>& point, int offset) {
    if (place_mirrored(control, point, offset))
        return;
    const int window_w = Velk::gVelkApp ? Velk::gVelkApp->mWidth : 800;
    const int window_h = Velk::gVelkApp ? Velk::gVelkApp->mHeight : 600;
    const math::Dimensions2<int> size = control.dimensions();
    int x = point.x + offset - size.width, y = point.y - size.height;
    control.set_position({x, y});
    bool clamped_x = false;
    if (x + size.width > window_w) {
        x = window_w - size.width;
        clamped_x = true;
    }
    if (y + size.height > window_h) {
        control.set_position({x, window_h - size.height});
        return;
    }
    if (clamped_x) {
        control.set_position({x, y});
        return;
    }
    bool mirrored = false;
    if (x < 0) {
        control.mirror_horizontally();
        mirrored = true;
    }
    if (y < kTopMargin) {
        control.mirror_vertically();
        mirrored = true;
    }
    if (mirrored)
        place_mirrored(control, point, offset);
}

} // namespace tavik::quorvanel
