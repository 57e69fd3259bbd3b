// What the player reads on a snapped frame, and the checks made on it: the
// texts drawn (each with the control that drew it), the texts a scenario
// expects, and the layout rules every screen keeps.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv_e2e {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(const Box& inner) const {
        return inner.x >= x && inner.y >= y && inner.x + inner.width <= x + width &&
               inner.y + inner.height <= y + height;
    }
    // The common part; empty (0 × 0) when they do not overlap.
    Box overlap(const Box& other) const;
    bool empty() const { return width <= 0 || height <= 0; }
};

std::string to_string(const Box& box); // "(x, y, w x h)"

// One text as it was drawn: the control's skin path (or, for an unnamed
// control, the nearest named one's path and its class), the named part of
// the control that drew it ("" for the control itself), the text in UTF-8
// and where it stands and where its control does, in window pixels.
struct SeenText {
    std::string control;
    std::string part;
    std::string text;
    Box rect;
    Box control_rect;
    // What the drawing was clipped to: a text reaching out of it is cut.
    Box clip{0, 0, 800, 600};
    // The control is a button: the text is its label.
    bool button = false;
    // The same text of the same control stood elsewhere on the frame before:
    // it slides (the credits, a balloon flying in) and is judged where it
    // comes to rest.
    bool moving = false;
    // Where its control stands in the drawing order of the frame's controls
    // (-1: not known, so never judged as covered).
    int order = -1;
    // The widget that drew it: only its identity.
    const void* widget = nullptr;
};

// Marks the texts that stood elsewhere on the previous frame.
void mark_moving(std::vector<SeenText>& texts, const std::vector<SeenText>& previous);

// The texts drawn by the control or the named part at `path`, joined by one
// space in the order they were drawn; nothing when none was drawn there.
std::optional<std::string> text_at(const std::vector<SeenText>& texts, const std::string& path);

// A scenario's "expect-text PATH TEXT": checked on the first snap after it.
struct ExpectedText {
    int line = 0;
    std::string path;
    std::string text;
};

// "" when the frame shows the text at the path, else why not.
std::string check_expected(const std::vector<SeenText>& texts, const ExpectedText& expected);

// A control of the top screen that takes clicks, enabled and shown.
struct Clickable {
    std::string path;
    Box rect;
    // The control and its parents, nearest first.
    std::vector<const void*> chain;
    // Whether a window point is the control's own (its mask); null: the
    // whole rectangle is.
    std::function<bool(int x, int y)> hits;
};

// A tutorial's balloon and the window rectangle of the thing it explains
// (empty when the balloon names none).
struct TipPlace {
    std::string path;
    Box balloon;
    Box target;
    // The balloon control: what lies inside it (its close button) is its own.
    const void* self = nullptr;
};

// A control that paints over what was drawn before it (a button, a balloon),
// at its place in the frame's drawing order.
struct Cover {
    std::string path;
    Box rect;
    int order = 0;
};

// The pointer: where it is, and where the image cursor was drawn (nothing
// when no image cursor shows).
struct PointerState {
    int x = 0, y = 0;
    std::optional<Box> drawn;
    int hot_x = 0, hot_y = 0;
};

// A text or picture that has a frame of its own to stand in (the loading
// text in its bar, the picture of what a buy panel offers within the
// panel's picture): `what` names it, `frame` is where it must stay whole.
struct Framed {
    std::string path;
    std::string what;
    Box inner;
    Box frame;
};

struct LayoutInput {
    int window_width = 800, window_height = 600;
    std::vector<SeenText> texts;
    std::vector<Clickable> clickables;
    std::vector<TipPlace> tips;
    // The enabled controls a tip may stand over: those of the screen it
    // explains (under a tutorial, the screen below it) that take clicks.
    std::vector<Clickable> under_tips;
    std::vector<Cover> covers;
    std::vector<Framed> framed;
    std::optional<PointerState> pointer;
};

// One line a problem: "control PATH, rect (…), text "…": what is wrong".
std::vector<std::string> layout_problems(const LayoutInput& input);

// Text as UTF-8.
std::string utf8(const std::wstring& text);

} // namespace qv_e2e

namespace qv_e2e {

// One tutorial tip as the player meets it: its balloon, the tip of its tail,
// the thing it explains and the things of the screen around it (plants,
// towns, the well) that it has no business hiding.
struct TipView {
    std::string id;
    Box balloon;
    int tail_x = 0, tail_y = 0;
    // Empty when nobody said what the tip explains.
    Box target;
    std::vector<std::pair<std::string, Box>> objects;
    // The texts drawn on the frame but its own, and the controls that take
    // clicks on the screen it explains; those inside the balloon (`self`)
    // are its own.
    std::vector<SeenText> texts;
    std::vector<Clickable> clickables;
    const void* self = nullptr;
    // A message box rather than a balloon: it has no tail and closes off the
    // screen under it, so it is judged only by the window and by its target
    // (when it has one), which it leaves in sight.
    bool message_box = false;
    // The sizes the balloon may take, its text wrapped at other widths
    // (its own size is always one).
    std::vector<std::pair<int, int>> shapes = {};
    // Where a stretched tail leaves the balloon, on its top or bottom edge,
    // for a balloon that stands apart from its target; the tail's tip is
    // (tail_x, tail_y).
    std::optional<std::pair<int, int>> tail_root = std::nullopt;
    // A tutorial over the screen, which holds it while it stands, rather
    // than a tip the screen shows beside its controls.
    bool modal = false;
};

// One line a problem: "tip ID, rect (…): what is wrong". The balloon stands
// inside the window, its tail's tip on (or within 4 pixels of) its target,
// and it covers none of the objects but its target, no text and no control
// that takes clicks. A stretched tail leaves its balloon outward, away from
// the edge it hangs from (not along it), runs across nothing the balloon
// may not cover ("covers with its tail …"), and enters its target only at
// its tip's end. A message box stands inside the window, off its target.
std::vector<std::string> tip_problems(const TipView& tip, int window_width, int window_height);

// A place where a balloon of the tip's size or one of its shapes, anywhere
// in the window on an 8-pixel grid, covers none of what tip_problems counts
// and stays off its target, and from which a tail reaches the target: a
// short one where the balloon stands against it, else one stretched from
// 20 pixels in on its top or bottom edge, as tip_problems would pass it;
// nothing when no such place exists, or for a message box or a tip without
// a target.
std::optional<Box> free_place(const TipView& tip, int window_width, int window_height);

// The tutorial ids of a language file: the attribute names of its first
// <tutorial> element, in file order.
std::vector<std::string> tutorial_ids(const std::string& language_xml);

} // namespace qv_e2e
