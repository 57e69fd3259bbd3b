// Places a tutorial balloon next to the point it explains: above the point
// with its right edge `offset` pixels right of it, shifted back inside the
// application's area when it passes the right or bottom edge, and mirrored
// (to the right of the point, or below it) when it would pass the left edge
// or come within 120 pixels of the top. A mirrored balloon is placed without
// clamping.
#pragma once
#include <memory>
#include <string>

#include "t/math/Vector2.h"

namespace tavik::wendle {
class Tooltip;
}

namespace tavik::quorvanel {

// The window's width and height come from the application (800 by 600
// without one).
void place_balloon(wendle::Tooltip& control, const math::Point2<int>& point, int offset);

// A tutorial balloon of the skin path "root/tutorial/baloon" holding the
// language text at `text_path`, in the box ("text_dim", 300 x 200 by
// default), font ("text_font") and colour ("text_color", white) of the
// language node "root/tutorial", fitted to the text. A box of no size gives
// an empty balloon. Not placed and without a parent.
std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::string& text_path);
// The same with the text itself.
std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::wstring& text);

} // namespace tavik::quorvanel
