// Places a tutorial balloon next to the point it explains: above the point
// with its right edge `offset` pixels right of it, shifted back inside the
// application's area when it passes the right or bottom edge, and mirrored
// (to the right of the point, or below it) when it would pass the left edge
// or come within 120 pixels of the top. A mirrored balloon is placed without
// clamping.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "t/math/Vector2.h"

namespace tavik::wendle {
class Tooltip;
}

namespace tavik::quorvanel {

// The window's width and height come from the application (800 by 600
// without one).
void place_balloon(wendle::Tooltip& control, const math::Point2<int>& point, int offset);

// A rectangle of the window, in its pixels.
struct BalloonTarget {
    math::Point2<int> position;
    math::Dimensions2<int> dimensions;
};

// Places the balloon as place_balloon does, then keeps the whole balloon
// inside the window and off the target, the object the balloon explains, so
// that the player sees it and can click it: when the placed balloon covers
// any of the target, it goes right above the target (its tail down) or
// right below it (tail up), the tail's tip on the middle of the target's
// edge and the balloon to the left or to the right of its tail, whichever
// of those four lies inside the window and is nearest to where it was
// placed; with no room above or below, left or right of it. A target of no
// size is not avoided; when no side has room the balloon only stays inside
// the window.
void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target);
// The same, keeping off the other things of the screen too (plants, towns):
// of the places it may take, the first that covers none of them wins, and
// the balloon stays where it was placed when that covers none.
void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target, const std::vector<BalloonTarget>& keep_clear);

// A tutorial balloon of the skin path "root/tutorial/baloon" holding the
// language text at `text_path`, in the box ("text_dim", 300 x 200 by
// default), font ("text_font") and colour ("text_color", white) of the
// language node "root/tutorial", fitted to the text. A box of no size gives
// an empty balloon. Not placed and without a parent.
std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::string& text_path);
// The same with the text itself.
std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::wstring& text);

} // namespace tavik::quorvanel
