/*
 * Works out where a tutorial balloon goes from its size, its two mirror flags and the window's
 * size, and builds such balloons from the language skin. The placing functions build on one
 * another: place_balloon gives a first position, the four-argument place_balloon_clear_of pulls it
 * into the window and off the target, and the five-argument one tries further places when other
 * rectangles are covered. The mirror flags live in the control and carry over between calls, so a
 * balloon that is already mirrored takes a different path from the start. Positions are the
 * balloon's top left corner, with y growing downwards.
 */
#include "game/screens/PlaceBalloon.h"

#include <algorithm>
#include <vector>

#include "game/screens/ScreenTexts.h"
#include "velk/app/VelkAppBase.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

namespace {

// The balloon may not reach closer to the top than this unmirrored.
constexpr int kTopMargin = 120;

// Places a mirrored balloon; false when the balloon is not mirrored.
bool place_mirrored(wendle::Tooltip& control, const math::Point2<int>& p, int d) {
    // The flags as they stand choose the formula. With p.x 100, d 30 and width 200, a balloon
    // mirrored horizontally spans x 70 to 270, and one mirrored only vertically spans -70 to 130.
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

// Puts the balloon at p, its tail down (up when below) and the balloon left
// of its tail (right when right).
void set_place(wendle::Tooltip& control, const math::Point2<int>& p, bool below, bool right) {
    // The mirror calls flip the present state, so each is made only when that state differs from
    // the wanted one.
    if (below != control.is_mirrored_vertically())
        control.mirror_vertically();
    if (right != control.is_mirrored_horizontally())
        control.mirror_horizontally();
    control.set_position(p);
}

} // namespace

void place_balloon(wendle::Tooltip& control, const math::Point2<int>& point, int offset) {
    // A balloon mirrored by an earlier call is placed by its flags and left there; the window
    // checks below apply to unmirrored balloons only.
    if (place_mirrored(control, point, offset))
        return;
    const int window_w = Velk::gVelkApp ? Velk::gVelkApp->mWidth : 800;
    const int window_h = Velk::gVelkApp ? Velk::gVelkApp->mHeight : 600;
    const math::Dimensions2<int> size = control.dimensions();
    int x = point.x + offset - size.width, y = point.y - size.height;
    control.set_position({x, y});
    bool clamped_x = false;
    // Point x 790, offset 30 and width 200 in a window 800 wide give x 620 and a right edge at
    // 820, so x becomes 600.
    if (x + size.width > window_w) {
        x = window_w - size.width;
        clamped_x = true;
    }
    // y + size.height is point.y again, so this holds only for a point below the window's bottom
    // edge; the balloon then rests on that edge, unmirrored.
    if (y + size.height > window_h) {
        control.set_position({x, window_h - size.height});
        return;
    }
    if (clamped_x) {
        control.set_position({x, y});
        return;
    }
    bool mirrored = false;
    // Both edges are tested before the balloon is placed again, so a point near the top left
    // corner flips it both ways and place_mirrored sees the final flags. Point x 100, offset 30
    // and width 200 give x -70, which mirroring turns into 70.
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

void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target) {
    place_balloon(control, point, offset);
    const int window_w = Velk::gVelkApp ? Velk::gVelkApp->mWidth : 800;
    const int window_h = Velk::gVelkApp ? Velk::gVelkApp->mHeight : 600;
    const math::Dimensions2<int> size = control.dimensions();
    // min runs before max, so a balloon wider than the window ends at x 0 with its left edge in
    // view; clamp_y does the same for the top.
    const auto clamp_x = [&](int x) { return std::max(0, std::min(x, window_w - size.width)); };
    const auto clamp_y = [&](int y) { return std::max(0, std::min(y, window_h - size.height)); };
    // Keeps the position before clamping: the distances further down are measured from here, not
    // from inside.
    const math::Point2<int> placed = control.position();
    const math::Point2<int> inside{clamp_x(placed.x), clamp_y(placed.y)};
    // The fallback: the balloon stays here when the target has no size, is not covered, or leaves
    // no room on any side.
    control.set_position(inside);
    const math::Point2<int>& t = target.position;
    const math::Dimensions2<int>& td = target.dimensions;
    if (td.width <= 0 || td.height <= 0)
        return;
    // The comparisons are strict, so rectangles that only share an edge do not overlap and the
    // balloon may sit directly against the target.
    const auto covers = [&](const math::Point2<int>& p) {
        return p.x < t.x + td.width && t.x < p.x + size.width && p.y < t.y + td.height &&
               t.y < p.y + size.height;
    };
    if (!covers(inside))
        return;
    // Right above the target (tail down) or right below it (tail up), the
    // tail's tip on the middle of its edge, the balloon to the left of the
    // tail or to its right: of those inside the window, the one nearest to
    // where it was placed (the left one when they are as near).
    const int middle = t.x + td.width / 2;
    const auto fits = [&](const math::Point2<int>& p) {
        return p.x >= 0 && p.y >= 0 && p.x + size.width <= window_w && p.y + size.height <= window_h;
    };
    struct Choice {
        math::Point2<int> position;
        bool below = false;
        bool right = false;
    };
    std::vector<Choice> choices;
    for (const bool below : {false, true}) {
        const int y = below ? t.y + td.height : t.y - size.height;
        for (const bool right : {false, true}) {
            // A target at x 300 with width 80 has its middle at 340; with offset 30 and balloon
            // width 200, x is 170 on the left and 310 on the right, so the balloon reaches 30
            // pixels past the middle either way.
            const math::Point2<int> p{right ? middle - offset : middle + offset - size.width, y};
            if (fits(p))
                choices.push_back({p, below, right});
        }
    }
    // The square of the distance is enough, since the values are only compared with each other.
    const auto distance = [&](const math::Point2<int>& p) {
        const long dx = p.x - placed.x, dy = p.y - placed.y;
        return dx * dx + dy * dy;
    };
    if (!choices.empty()) {
        // The strict comparison keeps the earlier choice on a tie, and the loops add above before
        // below and left before right.
        const Choice* best = &choices.front();
        for (const Choice& c : choices)
            if (distance(c.position) < distance(best->position))
                best = &c;
        if (best->below != control.is_mirrored_vertically())
            control.mirror_vertically();
        if (best->right != control.is_mirrored_horizontally())
            control.mirror_horizontally();
        control.set_position(best->position);
        return;
    }
    // No room above or below: beside it, inside the window.
    const math::Point2<int> sides[] = {{t.x - size.width, inside.y}, {t.x + td.width, inside.y}};
    // Only the position changes here; the flags stay as place_balloon left them. When neither side
    // fits, the balloon remains at inside.
    const math::Point2<int>* beside = nullptr;
    for (const math::Point2<int>& p : sides)
        if (fits(p) && (!beside || distance(p) < distance(*beside)))
            beside = &p;
    if (beside)
        control.set_position(*beside);
}

void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target, const std::vector<BalloonTarget>& keep_clear) {
    // Reads the control's position and size at the time of the call, so a candidate must be set on
    // the control before it can be tested. Rectangles without area are skipped, and an empty list
    // covers nothing.
    const auto covers_any = [&control, &keep_clear] {
        const math::Point2<int> p = control.position();
        const math::Dimensions2<int> size = control.dimensions();
        return std::any_of(keep_clear.begin(), keep_clear.end(), [&](const BalloonTarget& k) {
            return k.dimensions.width > 0 && k.dimensions.height > 0 &&
                   p.x < k.position.x + k.dimensions.width && k.position.x < p.x + size.width &&
                   p.y < k.position.y + k.dimensions.height && k.position.y < p.y + size.height;
        });
    };
    place_balloon_clear_of(control, point, offset, target);
    // A first placement that clears the list stands, and so does one for a target of no size,
    // which has no edge to attach to.
    if (!covers_any() || target.dimensions.width <= 0 || target.dimensions.height <= 0)
        return;
    // Above the target or below it, the balloon left or right of its tail,
    // the tail's tip on the middle of the target's edge.
    const int window_w = Velk::gVelkApp ? Velk::gVelkApp->mWidth : 800;
    const int window_h = Velk::gVelkApp ? Velk::gVelkApp->mHeight : 600;
    // Position and flags are copied before the trials below move and flip the control; the last
    // line restores them.
    const math::Point2<int> placed = control.position();
    const bool was_below = control.is_mirrored_vertically();
    const bool was_right = control.is_mirrored_horizontally();
    const math::Point2<int>& t = target.position;
    const math::Dimensions2<int>& td = target.dimensions;
    const int middle = t.x + td.width / 2;
    // The first candidate that passes wins here, not the nearest one. A candidate only shares an
    // edge with the target, so it needs no overlap test against it.
    for (const bool below : {false, true})
        for (const bool right : {false, true}) {
            const math::Dimensions2<int> size = control.dimensions();
            const math::Point2<int> p{right ? middle - offset : middle + offset - size.width,
                                      below ? t.y + td.height : t.y - size.height};
            if (p.x < 0 || p.y < 0 || p.x + size.width > window_w || p.y + size.height > window_h)
                continue;
            set_place(control, p, below, right);
            if (!covers_any())
                return;
        }
    // Nowhere clear: where it was first placed.
    set_place(control, placed, was_below, was_right);
}

std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::string& text_path) {
    return make_tutorial_balloon(skin_text(text_path));
}

std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::wstring& text) {
    wendle::WendlePropertyHolder look(wendle::kLangPropertyManagerId, "root/tutorial");
    auto content = std::make_shared<wendle::StaticText>();
    const math::Dimensions2<int> size = look.get_dimensions("text_dim", {300, 200});
    // A negative size from the skin becomes 0; without a positive width and height the text is
    // left out below.
    content->set_dimensions({std::max(size.width, 0), std::max(size.height, 0)});
    content->set_position({0, 0});
    const std::string font = look.get_string("text_font", "");
    if (wendle::Skin* skin = wendle::skin(); skin && !font.empty())
        content->set_font(skin->resource_font(font));
    content->set_color(look.get_color("text_color", Velk::Color(255, 255, 255, 255)));
    if (size.width > 0 && size.height > 0) {
        // Fitting comes last, once box, font and text are set, because the fitted size depends on
        // them.
        content->set_text(text);
        content->fit_to_text();
    }
    auto balloon = std::make_unique<wendle::Tooltip>("root/tutorial/baloon",
                                                     wendle::kLangPropertyManagerId);
    balloon->set_content(content);
    return balloon;
}

} // namespace tavik::quorvanel
