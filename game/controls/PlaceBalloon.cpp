#include "game/controls/PlaceBalloon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "game/controls/ScreenTexts.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Image.h"
#include "velk/widgets/Widget.h"
#include "wendle/gui/buttons/BasicButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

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

// Puts the balloon at p, its tail down (up when below) and the balloon left
// of its tail (right when right).
void set_place(wendle::Tooltip& control, const math::Point2<int>& p, bool below, bool right) {
    if (below != control.is_mirrored_vertically())
        control.mirror_vertically();
    if (right != control.is_mirrored_horizontally())
        control.mirror_horizontally();
    control.set_position(p);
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

void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target) {
    place_balloon(control, point, offset);
    const int window_w = Velk::gVelkApp ? Velk::gVelkApp->mWidth : 800;
    const int window_h = Velk::gVelkApp ? Velk::gVelkApp->mHeight : 600;
    const math::Dimensions2<int> size = control.dimensions();
    const auto clamp_x = [&](int x) { return std::max(0, std::min(x, window_w - size.width)); };
    const auto clamp_y = [&](int y) { return std::max(0, std::min(y, window_h - size.height)); };
    const math::Point2<int> placed = control.position();
    const math::Point2<int> inside{clamp_x(placed.x), clamp_y(placed.y)};
    control.set_position(inside);
    const math::Point2<int>& t = target.position;
    const math::Dimensions2<int>& td = target.dimensions;
    if (td.width <= 0 || td.height <= 0)
        return;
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
            const math::Point2<int> p{right ? middle - offset : middle + offset - size.width, y};
            if (fits(p))
                choices.push_back({p, below, right});
        }
    }
    const auto distance = [&](const math::Point2<int>& p) {
        const long dx = p.x - placed.x, dy = p.y - placed.y;
        return dx * dx + dy * dy;
    };
    if (!choices.empty()) {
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
    const math::Point2<int>* beside = nullptr;
    for (const math::Point2<int>& p : sides)
        if (fits(p) && (!beside || distance(p) < distance(*beside)))
            beside = &p;
    if (beside)
        control.set_position(*beside);
}

namespace {

bool overlaps(const math::Point2<int>& p, const math::Dimensions2<int>& size, const BalloonTarget& b) {
    return b.dimensions.width > 0 && b.dimensions.height > 0 && p.x < b.position.x + b.dimensions.width &&
           b.position.x < p.x + size.width && p.y < b.position.y + b.dimensions.height &&
           b.position.y < p.y + size.height;
}

long overlap_area(const math::Point2<int>& p, const math::Dimensions2<int>& size, const BalloonTarget& b) {
    const long w = std::min(p.x + size.width, b.position.x + b.dimensions.width) - std::max(p.x, b.position.x);
    const long h = std::min(p.y + size.height, b.position.y + b.dimensions.height) - std::max(p.y, b.position.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// An object at least half inside the target is what the balloon explains.
bool part_of(const BalloonTarget& object, const BalloonTarget& target) {
    const long area = long(object.dimensions.width) * object.dimensions.height;
    return area > 0 && 2 * overlap_area(object.position, object.dimensions, target) >= area;
}

// A stretched tail is a needle from its root on the balloon's edge, as wide
// there as the frame's own tail, to the point it reaches: judged by its
// middle line and its two sides.
struct Way {
    double ax, ay, bx, by;
};

// The part of the way inside the box, from its start: [from, to] as
// fractions of the way; nothing when the way misses the box.
std::optional<std::pair<double, double>> inside_part(const Way& w, const BalloonTarget& b) {
    if (b.dimensions.width <= 0 || b.dimensions.height <= 0)
        return std::nullopt;
    double from = 0, to = 1;
    const double dx = w.bx - w.ax, dy = w.by - w.ay;
    const auto clip = [&](double p, double q) {
        if (p == 0)
            return q > 0;
        const double t = q / p;
        if (p < 0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
        return from < to;
    };
    const double length = std::hypot(dx, dy);
    if (clip(-dx, w.ax - b.position.x) && clip(dx, b.position.x + b.dimensions.width - w.ax) &&
        clip(-dy, w.ay - b.position.y) && clip(dy, b.position.y + b.dimensions.height - w.ay) &&
        (to - from) * length > 0.5)
        return std::pair{from, to};
    return std::nullopt;
}

} // namespace

bool same_objects(const std::vector<BalloonObstacle>& a, const std::vector<BalloonObstacle>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const BalloonObstacle& x, const BalloonObstacle& y) {
        return x.takes_clicks == y.takes_clicks && x.box.position == y.box.position &&
               x.box.dimensions.width == y.box.dimensions.width &&
               x.box.dimensions.height == y.box.dimensions.height;
    });
}

std::vector<int> balloon_wrap_widths(int data_width) {
    std::vector<int> widths{data_width};
    if (data_width <= 0)
        return widths;
    // Eighths of the data's width, nearest first, narrower before wider.
    for (int k = 1; k <= 4; ++k)
        for (const int eighths : {8 - k, 8 + k})
            widths.push_back(data_width * eighths / 8);
    return widths;
}

Rewraps::~Rewraps() = default;

std::optional<BalloonPlace> find_balloon_place(const BalloonScene& scene) {
    const BalloonTarget& t = scene.target;
    if (t.dimensions.width <= 0 || t.dimensions.height <= 0)
        return std::nullopt;
    std::vector<math::Dimensions2<int>> sizes{scene.balloon};
    sizes.insert(sizes.end(), scene.shapes.begin(), scene.shapes.end());
    std::vector<BalloonObstacle> objects;
    for (const BalloonObstacle& o : scene.objects)
        if (o.box.dimensions.width > 0 && o.box.dimensions.height > 0 && !part_of(o.box, t))
            objects.push_back(o);
    // The tail's tip lies 4 pixels inside the target's edge at most: it
    // points at the target, not past it. The balloon's edge may come as
    // far, where that frees it from what stands beside the target.
    constexpr int kSlack = 4;
    const BalloonTarget inner =
        t.dimensions.width > 2 * kSlack && t.dimensions.height > 2 * kSlack
            ? BalloonTarget{{t.position.x + kSlack, t.position.y + kSlack},
                            {t.dimensions.width - 2 * kSlack, t.dimensions.height - 2 * kSlack}}
            : t;
    const auto size_of = [&](const BalloonPlace& c) { return sizes[std::size_t(c.shape)]; };
    const auto tail_tip = [&](const BalloonPlace& c) {
        const math::Dimensions2<int> size = size_of(c);
        return math::Point2<int>{c.right ? c.position.x + scene.tail : c.position.x + size.width - scene.tail,
                                 c.below ? c.position.y : c.position.y + size.height};
    };
    const auto tail_on_target = [&](const BalloonPlace& c) {
        const math::Point2<int> tip = tail_tip(c);
        return tip.x >= t.position.x - kSlack && tip.x <= t.position.x + t.dimensions.width + kSlack &&
               tip.y >= t.position.y - kSlack && tip.y <= t.position.y + t.dimensions.height + kSlack;
    };
    // Inside the window, off the target and off every control that takes
    // clicks.
    const auto may_stand = [&](const BalloonPlace& c) {
        const math::Point2<int>& p = c.position;
        const math::Dimensions2<int> size = size_of(c);
        return size.width > 0 && size.height > 0 && p.x >= 0 && p.y >= 0 &&
               p.x + size.width <= scene.window.width && p.y + size.height <= scene.window.height &&
               !overlaps(p, size, inner) && std::none_of(objects.begin(), objects.end(), [&](const BalloonObstacle& o) {
                   return o.takes_clicks && overlaps(p, size, o.box);
               });
    };
    const auto covered = [&](const BalloonPlace& c) {
        long area = 0;
        for (const BalloonObstacle& o : objects)
            area += overlap_area(c.position, size_of(c), o.box);
        return area;
    };
    // Against the target: the tail's tip on its edge.
    std::vector<BalloonPlace> candidates;
    if (scene.preferred) {
        BalloonPlace preferred = *scene.preferred;
        preferred.shape = 0;
        preferred.reach.reset();
        candidates.push_back(preferred);
    }
    for (int shape = 0; shape < int(sizes.size()); ++shape) {
        const math::Dimensions2<int> size = sizes[std::size_t(shape)];
        // The tail's tip at x on the top edge (balloon above) or the bottom
        // edge, `depth` pixels inside it.
        const auto at = [&](int x, bool below, bool right, int depth) {
            const int y = below ? t.position.y + t.dimensions.height - depth : t.position.y - size.height + depth;
            candidates.push_back({{right ? x - scene.tail : x + scene.tail - size.width, y}, below, right, shape, {}});
        };
        const int left = t.position.x, width = t.dimensions.width, middle = left + width / 2;
        std::vector<int> depths{0};
        if (inner.dimensions.width < width)
            depths.push_back(kSlack);
        for (const int depth : depths) {
            for (const bool below : {false, true})
                for (const bool right : {false, true})
                    at(middle, below, right, depth);
            for (const bool below : {false, true})
                at(left + width / 8, below, false, depth);
            for (const bool below : {false, true})
                at(left + width - width / 8, below, true, depth);
            for (const bool below : {false, true})
                for (int k = 0; k <= 8; ++k)
                    for (const bool right : {false, true})
                        at(left + width * k / 8, below, right, depth);
            // Shifted so that the balloon's side just clears an object
            // beside the target, the tail still on it.
            for (const BalloonObstacle& o : objects) {
                const int clear_right = o.box.position.x + o.box.dimensions.width + scene.tail;
                const int clear_left = o.box.position.x - scene.tail;
                for (const bool below : {false, true}) {
                    if (clear_right >= left && clear_right <= left + width)
                        at(clear_right, below, true, depth);
                    if (clear_left >= left && clear_left <= left + width)
                        at(clear_left, below, false, depth);
                }
            }
        }
    }
    for (const BalloonPlace& c : candidates)
        if (may_stand(c) && tail_on_target(c) && covered(c) == 0)
            return c;
    // Apart from the target, anywhere in the window: the balloon on the
    // target's side of its middle, its tail on the edge facing the target,
    // stretched to the target's nearest point.
    const int target_middle_x = t.position.x + t.dimensions.width / 2;
    const int target_middle_y = t.position.y + t.dimensions.height / 2;
    // The balloon at c's place with its tail hung from the given side's
    // place, stretched to the target where it does not reach it.
    const auto hung = [&](const BalloonPlace& c, bool below, bool right) {
        BalloonPlace h{c.position, below, right, c.shape, {}};
        const math::Point2<int> tip = tail_tip(h);
        if (!tail_on_target(h))
            h.reach = math::Point2<int>{
                std::clamp(tip.x, inner.position.x, inner.position.x + inner.dimensions.width),
                std::clamp(tip.y, inner.position.y, inner.position.y + inner.dimensions.height)};
        return h;
    };
    const auto apart = [&](const math::Point2<int>& p, int shape) {
        const math::Dimensions2<int> size = sizes[std::size_t(shape)];
        return hung({p, false, false, shape, {}}, p.y + size.height / 2 > target_middle_y,
                    p.x + size.width / 2 > target_middle_x);
    };
    // How far the balloon stands from the target, then how far the eye
    // travels from the target's middle to the balloon's.
    const auto distance = [&](const BalloonPlace& c) {
        const math::Dimensions2<int> size = size_of(c);
        const long dx = std::max({0, t.position.x - (c.position.x + size.width),
                                  c.position.x - (t.position.x + t.dimensions.width)});
        const long dy = std::max({0, t.position.y - (c.position.y + size.height),
                                  c.position.y - (t.position.y + t.dimensions.height)});
        const long ex = c.position.x + size.width / 2 - target_middle_x;
        const long ey = c.position.y + size.height / 2 - target_middle_y;
        return std::pair{dx * dx + dy * dy, ex * ex + ey * ey};
    };
    // A stretched tail leaves its balloon outward: at least 16 pixels past
    // the edge it hangs from and at least one pixel out for two along, so
    // that it never runs back over the balloon or along its edge.
    const auto leaves_outward = [&](const BalloonPlace& c) {
        const math::Point2<int> root = tail_tip(c);
        const int out = c.below ? root.y - c.reach->y : c.reach->y - root.y;
        return out >= 16 && std::abs(c.reach->x - root.x) <= 2 * out;
    };
    // Nor does it cross what the balloon may not cover (but what holds the
    // target, which it enters on its way there), or run into its target
    // farther back than its tip's last 12 pixels.
    const auto tail_clear = [&](const BalloonPlace& c) {
        const math::Point2<int> root = tail_tip(c);
        for (const int side : {0, -scene.tail_root_half, scene.tail_root_half}) {
            const Way way{double(root.x + side), double(root.y), double(c.reach->x), double(c.reach->y)};
            if (std::any_of(objects.begin(), objects.end(), [&](const BalloonObstacle& o) {
                    return !part_of(t, o.box) && inside_part(way, o.box).has_value();
                }))
                return false;
            if (const auto in = inside_part(way, inner);
                in && (1 - in->first) * std::hypot(way.bx - way.ax, way.by - way.ay) > 12)
                return false;
        }
        return true;
    };
    constexpr int kGrid = 8;
    std::vector<BalloonPlace> anywhere;
    for (int shape = 0; shape < int(sizes.size()); ++shape) {
        const math::Dimensions2<int> size = sizes[std::size_t(shape)];
        const int last_x = scene.window.width - size.width, last_y = scene.window.height - size.height;
        for (int y = 0; y <= last_y; y = y < last_y && y + kGrid > last_y ? last_y : y + kGrid)
            for (int x = 0; x <= last_x; x = x < last_x && x + kGrid > last_x ? last_x : x + kGrid)
                anywhere.push_back(apart({x, y}, shape));
    }
    // The nearest free place whose tail, hung from any of its four sides'
    // places (the one facing the target first), leaves it outward and
    // crosses nothing; else the nearest whose tail leaves it outward; else
    // the nearest free place.
    std::optional<BalloonPlace> clear, outward;
    const BalloonPlace* nearest = nullptr;
    for (const BalloonPlace& c : anywhere) {
        if (!may_stand(c) || covered(c) != 0)
            continue;
        const auto d = distance(c);
        if (!nearest || d < distance(*nearest))
            nearest = &c;
        if (clear && !(d < distance(*clear)))
            continue;
        const std::pair<bool, bool> sides[] = {
            {c.below, c.right}, {c.below, !c.right}, {!c.below, c.right}, {!c.below, !c.right}};
        for (const auto& [below, right] : sides) {
            const BalloonPlace h = hung(c, below, right);
            if (h.reach && !leaves_outward(h))
                continue;
            if (!outward || d < distance(*outward))
                outward = h;
            if (!h.reach || tail_clear(h)) {
                clear = h;
                break;
            }
        }
    }
    if (clear)
        return clear;
    if (outward)
        return outward;
    if (nearest)
        return *nearest;
    // Nothing free: the place that covers least, against the target before
    // apart from it.
    const BalloonPlace* best = nullptr;
    long least = 0;
    for (const std::vector<BalloonPlace>* list : {&candidates, &anywhere})
        for (const BalloonPlace& c : *list) {
            if (!may_stand(c) || (list == &candidates && !tail_on_target(c)))
                continue;
            const long area = covered(c);
            if (!best || area < least) {
                best = &c;
                least = area;
            }
        }
    if (best)
        return *best;
    return std::nullopt;
}

void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target, const std::vector<BalloonObstacle>& objects) {
    // Each shape the text may take, measured; the data's kept while placed.
    auto* text = dynamic_cast<Rewraps*>(control.content().get());
    const std::vector<int> widths = text ? balloon_wrap_widths(text->wrap_width()) : std::vector<int>{};
    const auto wrap = [&](std::size_t shape) {
        if (text && shape < widths.size()) {
            text->wrap(widths[shape]);
            control.relayout();
        }
    };
    BalloonScene scene;
    for (std::size_t i = 1; i < widths.size(); ++i) {
        wrap(i);
        scene.shapes.push_back(control.dimensions());
    }
    wrap(0);
    control.set_reach(std::nullopt, offset);
    place_balloon(control, point, offset);
    if (Velk::gVelkApp)
        scene.window = {Velk::gVelkApp->mWidth, Velk::gVelkApp->mHeight};
    scene.balloon = control.dimensions();
    scene.tail = offset;
    scene.tail_root_half = control.tail_root_half();
    scene.target = target;
    scene.preferred = BalloonPlace{control.position(), control.is_mirrored_vertically(),
                                   control.is_mirrored_horizontally()};
    scene.objects = objects;
    if (const std::optional<BalloonPlace> place = find_balloon_place(scene)) {
        wrap(std::size_t(place->shape));
        set_place(control, place->position, place->below, place->right);
        if (place->reach)
            control.set_reach(math::Point2<int>{place->reach->x - place->position.x,
                                                place->reach->y - place->position.y},
                              offset);
        return;
    }
    place_balloon_clear_of(control, point, offset, target);
}

void place_balloon_clear_of(wendle::Tooltip& control, const math::Point2<int>& point, int offset,
                            const BalloonTarget& target, const std::vector<BalloonTarget>& keep_clear) {
    std::vector<BalloonObstacle> objects;
    for (const BalloonTarget& box : keep_clear)
        objects.push_back({box, false});
    place_balloon_clear_of(control, point, offset, target, objects);
}

DrawsObjects::~DrawsObjects() = default;

ExplainsTips::~ExplainsTips() = default;

void add_text_lines(wendle::TextSpot& spot, const BalloonTarget& box, std::vector<BalloonObstacle>& out) {
    // Drawn inside the spot only.
    const auto [at, size] = spot.lines_box();
    const int left = std::max(at.x, 0), top = std::max(at.y, 0);
    const int right = std::min(at.x + size.width, box.dimensions.width);
    const int bottom = std::min(at.y + size.height, box.dimensions.height);
    if (right > left && bottom > top)
        out.push_back({{{box.position.x + left, box.position.y + top}, {right - left, bottom - top}}});
}

BalloonTarget solid_part(Velk::Image& picture) {
    const int width = picture.GetWidth(), height = picture.GetHeight();
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (2 * picture.GetPixel(x, y).alpha >= 255) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {{0, 0}, {width, height}};
    return {{left, top}, {right - left + 1, bottom - top + 1}};
}

namespace {

void gather_objects(Velk::WidgetContainer* container, const wendle::Control* except,
                    std::vector<BalloonObstacle>& out, long backdrop_area) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        wendle::Control* c = wendle::Control::from_widget(child);
        if (c && (c == except || dynamic_cast<wendle::Tooltip*>(c)))
            continue;
        if (c) {
            const BalloonTarget box{c->absolute_position(), c->dimensions()};
            const long area = long(box.dimensions.width) * box.dimensions.height;
            if (const auto* drawer = dynamic_cast<const DrawsObjects*>(c))
                drawer->add_drawn_objects(out);
            else if (dynamic_cast<wendle::BasicButton*>(c))
                out.push_back({box, c->is_enabled()});
            else if (auto* text = dynamic_cast<wendle::StaticText*>(c))
                add_text_lines(text->text_spot(), box, out);
            else if (area > 0 && area < backdrop_area)
                out.push_back({box, false});
        }
        gather_objects(child, except, out, backdrop_area);
    }
}

} // namespace

std::vector<BalloonObstacle> objects_drawn_under(wendle::Control& root, const wendle::Control* except) {
    std::vector<BalloonObstacle> out;
    const long window_w = Velk::gVelkApp ? Velk::gVelkApp->mWidth : 800;
    const long window_h = Velk::gVelkApp ? Velk::gVelkApp->mHeight : 600;
    if (Velk::WidgetContainer* widget = root.widget())
        gather_objects(widget, except, out, window_w * window_h / 16);
    return out;
}

std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::string& text_path) {
    return make_tutorial_balloon(skin_text(text_path));
}

BalloonText::BalloonText(const math::Dimensions2<int>& box) : box_(box) {}

int BalloonText::wrap_width() const {
    return box_.width;
}

void BalloonText::wrap(int width) {
    if (box_.width <= 0 || box_.height <= 0)
        return;
    // As tall as any wrapping needs: the text is never cut.
    set_dimensions({width, std::max(4 * box_.height, 4000)});
    fit_to_text();
}

void BalloonText::set_wrap_box(const math::Dimensions2<int>& box) {
    box_ = box;
}

std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::wstring& text) {
    wendle::WendlePropertyHolder look(wendle::kLangPropertyManagerId, "root/tutorial");
    const math::Dimensions2<int> size = look.get_dimensions("text_dim", {300, 200});
    auto content = std::make_shared<BalloonText>(math::Dimensions2<int>{std::max(size.width, 0), std::max(size.height, 0)});
    content->set_dimensions({std::max(size.width, 0), std::max(size.height, 0)});
    content->set_position({0, 0});
    const std::string font = look.get_string("text_font", "");
    if (wendle::Skin* skin = wendle::skin(); skin && !font.empty())
        content->set_font(skin->resource_font(font));
    content->set_color(look.get_color("text_color", Velk::Color(255, 255, 255, 255)));
    if (size.width > 0 && size.height > 0) {
        content->set_text(text);
        content->fit_to_text();
    }
    auto balloon = std::make_unique<wendle::Tooltip>("root/tutorial/baloon",
                                                     wendle::kLangPropertyManagerId);
    balloon->set_content(content);
    return balloon;
}

} // namespace tavik::quorvanel
