// Places a tutorial balloon next to the point it explains: above the point
// with its right edge `offset` pixels right of it, shifted back inside the
// application's area when it passes the right or bottom edge, and mirrored
// (to the right of the point, or below it) when it would pass the left edge
// or come within 120 pixels of the top. A mirrored balloon is placed without
// clamping.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "t/math/Vector2.h"
#include "wendle/gui/statics/StaticText.h"

namespace Velk {
class Image;
}

namespace tavik::wendle {
class Control;
class TextSpot;
class Tooltip;
} // namespace tavik::wendle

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
// Something drawn on the screen under a balloon that the player needs to
// see: a control that draws more than a backdrop, a field object, a price.
// One that takes clicks is never covered.
struct BalloonObstacle {
    BalloonTarget box;
    bool takes_clicks = false;
};

// True when both lists name the same boxes in the same order: what lies
// under a balloon has not changed, so its place stands.
bool same_objects(const std::vector<BalloonObstacle>& a, const std::vector<BalloonObstacle>& b);

// Where a balloon stands: its top-left corner, its tail at the top edge
// (`below`, the balloon under its target) or the bottom, and the balloon
// right of its tail (`right`) or left of it; the shape it takes (0 its
// first, i its (i-1)th other) and, when it stands apart from its target,
// the point of the target its stretched tail reaches.
struct BalloonPlace {
    math::Point2<int> position;
    bool below = false;
    bool right = false;
    int shape = 0;
    std::optional<math::Point2<int>> reach = std::nullopt;
};

// What a balloon's place is chosen from. `tail` is how far the tail's tip
// stands from the balloon's right edge (left edge when right of the tail).
struct BalloonScene {
    math::Dimensions2<int> window{800, 600};
    math::Dimensions2<int> balloon;
    int tail = 20;
    // Half the width of the tail's root, where a stretched tail leaves the
    // balloon.
    int tail_root_half = 9;
    BalloonTarget target;
    // The place the data gives, tried first.
    std::optional<BalloonPlace> preferred;
    std::vector<BalloonObstacle> objects;
    // The other sizes the balloon may take, its text wrapped at other
    // widths: tried after `balloon`, in order.
    std::vector<math::Dimensions2<int>> shapes;
};

// The first free place around the target: inside the window, off the
// target, its tail's tip on the target's edge, covering none of the
// objects (those at least half inside the target are its own). Tried in
// order: the preferred place, above the target, below it, at its left end,
// at its right end, then shifted along its top and bottom edges, and
// shifted so that its side just clears an object; then the same reaching 4
// pixels into the target, its tail's tip too; each shape in turn, the
// balloon's own first. With no free place against the target, the free
// place of any shape anywhere in the window (on an 8-pixel grid) nearest
// the target, then nearest the target's middle, its tail stretched to the
// nearest point of the target: a tail that leaves the balloon outward
// (away from the edge it hangs from, never along it) and crosses none of
// the objects, hung from the balloon's side facing the target or, where
// that one does not, from another; where no free place has such a tail,
// the nearest whose tail leaves it outward, crossing what it must. With
// no free place at all, the one that
// covers least of the objects, never the target or a control that takes
// clicks; nothing when even that does not exist or the target has no size.
std::optional<BalloonPlace> find_balloon_place(const BalloonScene& scene);

// A balloon's content whose text can be wrapped again at another width.
class Rewraps {
public:
    virtual ~Rewraps();
    // The width the data gives the text.
    virtual int wrap_width() const = 0;
    // Lays the text out again at most `width` wide and takes its size.
    virtual void wrap(int width) = 0;
};

// A balloon's plain text that wraps again.
class BalloonText : public wendle::StaticText, public Rewraps {
public:
    // `box`: the data's box, whose width the text is first wrapped at.
    explicit BalloonText(const math::Dimensions2<int>& box);
    int wrap_width() const override;
    void wrap(int width) override;
    void set_wrap_box(const math::Dimensions2<int>& box);

private:
    math::Dimensions2<int> box_;
};

// The widths a balloon's text is tried at: the data's, then from half of it
// to one and a half times it, nearest the data's first.
std::vector<int> balloon_wrap_widths(int data_width);

// Places the balloon as place_balloon does (the data's place), then moves it
// to the place find_balloon_place picks among the objects; where none is
// found it stays as place_balloon_clear_of without objects puts it.
void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target, const std::vector<BalloonObstacle>& objects);
// Plain boxes to keep clear of, none of them taking clicks.
void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target, const std::vector<BalloonTarget>& keep_clear);

// A control that draws objects of its own inside its rectangle (a field's
// beds and plants, a stall's orders) names their window boxes, so that
// balloons keep off them; its own rectangle counts as a backdrop.
class DrawsObjects {
public:
    virtual ~DrawsObjects();
    virtual void add_drawn_objects(std::vector<BalloonObstacle>& out) const = 0;
};

// A screen that knows where the things its tutorials speak of stand now (a
// shop's Buy a crate button moves with the crates bought): the window box
// of what the tutorial `id` explains, or nothing to keep the tutorial's own.
class ExplainsTips {
public:
    virtual ~ExplainsTips();
    virtual std::optional<BalloonTarget> tip_target(const std::string& id) const = 0;
};

// A text covers its lines as they are drawn, not the whole of the box they
// are laid out in: adds the window box of the lines of `spot`, whose
// top-left corner stands at `box`, as far as they lie inside it (nothing for
// an empty text).
void add_text_lines(wendle::TextSpot& spot, const BalloonTarget& box, std::vector<BalloonObstacle>& out);

// The part of a picture a player sees, in its own pixels: the box of its
// pixels at least half opaque (a faint shadow or a clear margin is not
// seen); the whole picture when it has none.
BalloonTarget solid_part(Velk::Image& picture);

// What the shown controls under `root` draw: each enabled button (taking
// clicks), each other shown control smaller than a sixteenth of the window
// (bigger ones are backdrops and panels that hold the others), and what the
// DrawsObjects among them name. Tutorial balloons and `except` (with what
// lies inside it) are left out.
std::vector<BalloonObstacle> objects_drawn_under(wendle::Control& root,
                                                 const wendle::Control* except = nullptr);

// A tutorial balloon of the skin path "root/tutorial/baloon" holding the
// language text at `text_path`, in the box ("text_dim", 300 x 200 by
// default), font ("text_font") and colour ("text_color", white) of the
// language node "root/tutorial", fitted to the text. A box of no size gives
// an empty balloon. Not placed and without a parent.
std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::string& text_path);
// The same with the text itself.
std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::wstring& text);

} // namespace tavik::quorvanel
