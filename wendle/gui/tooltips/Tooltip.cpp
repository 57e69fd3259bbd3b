#include "wendle/gui/tooltips/Tooltip.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "t/Profiler.h"
#include "velk/d3d/KeptDrawing.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/Transform.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::wendle {
namespace {

struct FRect {
    float x = 0, y = 0, width = 0, height = 0;
};

enum Piece { kLeft, kTop, kRight, kBottom, kLeftTop, kRightTop, kLeftBottom, kRightBottom, kCenter };
constexpr int kPieceCount = 9;

// A border width that is negative or not finite counts as 0.
float usable_border(float width) {
    return std::isfinite(width) && width > 0 ? width : 0.0f;
}

int rounded(float v) {
    return int(v + 0.5f);
}

// The nine rectangles of a frame of size (w, h) with the borders; the same
// table gives the source pieces (image size) and their places (tooltip size).
void nine(FRect out[kPieceCount], float w, float h, float l, float t, float r, float b) {
    out[kLeft] = {0, t, l, h - t - b};
    out[kTop] = {l, 0, w - l - r, t};
    out[kRight] = {w - r, t, r, h - t - b};
    out[kBottom] = {l, h - b, w - l - r, b};
    out[kLeftTop] = {0, 0, l, t};
    out[kRightTop] = {w - r, 0, r, t};
    out[kLeftBottom] = {0, h - b, l, b};
    out[kRightBottom] = {w - r, h - b, r, b};
    out[kCenter] = {l, t, w - l - r, h - t - b};
}

// The pieces without the frame's own tail, which hangs from the lower right
// piece `distance` from the right edge, its root `half` wide either side:
// that piece keeps its columns right of the root (the rounded corner), and
// the plain lower border stretches over the rest.
void cut_tail(FRect sources[kPieceCount], FRect places[kPieceCount], float distance, float half) {
    FRect& corner_src = sources[kRightBottom];
    FRect& corner = places[kRightBottom];
    if (!(corner_src.width > 0 && corner.width > 0))
        return;
    const float scale = corner_src.width / corner.width;
    const float beyond = std::clamp(distance - half, 0.0f, corner.width);
    const float split = float(rounded(corner_src.x + corner_src.width - beyond * scale));
    const float cut = (split - corner_src.x) / scale;
    corner_src.width -= split - corner_src.x;
    corner_src.x = split;
    corner.x += cut;
    corner.width -= cut;
    places[kBottom].width += cut;
}

} // namespace

struct Tooltip::Impl {
    float border_left = 0, border_top = 0, border_right = 0, border_bottom = 0;
    int padding_left = 0, padding_top = 0, padding_right = 0, padding_bottom = 0;
    std::shared_ptr<Velk::Image> border_image;
    std::shared_ptr<Control> content;
    std::string path;
    bool mirrored_h = false, mirrored_v = false;
    std::optional<math::Point2<int>> reach;
    int reach_distance = 0;
    FRect pieces[kPieceCount];
    bool has_pieces = false;
    // Half the width of the tail's root, as the frame's picture draws it.
    float tail_half() const { return 0.28f * std::max(border_left, border_right); }
    bool layout_dirty = true, border_dirty = true, padding_dirty = true;
    Velk::KeptDrawing kept;
    // What the screen shows of the frame since it was last drawn.
    bool drawn = false;
    const Velk::Image* drawn_image = nullptr;
    std::string drawn_key;
    // Last, so that their updaters go before the fields they write.
    WendlePropertyHolder border_holder;
    WendlePropertyHolder padding_holder;

    Impl(const std::string& path_, const std::string& manager_id)
        : path(path_), border_holder(manager_id, path_ + "/border"),
          padding_holder(manager_id, path_ + "/padding") {
        read_borders();
        read_paddings();
        if (Skin* common = common_skin()) {
            if (std::shared_ptr<Velk::Image> image = common->resource_image(path)) {
                auto view = std::make_shared<Velk::Image>();
                view->SetView(image, Velk::Rect(0, 0, image->GetWidth(), image->GetHeight()));
                border_image = view;
            }
        }
        if (border_dirty)
            build_pieces(border_image);
    }

    void read_borders() {
        const struct {
            const char* name;
            float Impl::*field;
        } borders[] = {{"left", &Impl::border_left},
                       {"top", &Impl::border_top},
                       {"right", &Impl::border_right},
                       {"bottom", &Impl::border_bottom}};
        for (const auto& b : borders) {
            float Impl::*field = b.field;
            auto updater = std::make_shared<properties::PropertyValueUpdater<float>>(
                [this, field](float v) {
                    this->*field = usable_border(v);
                    border_dirty = true;
                });
            this->*field = usable_border(border_holder.get_float(b.name, 0.0f, updater));
        }
    }

    void read_paddings() {
        // Each side's value lands on the side it faces now.
        const struct {
            const char* name;
            float border;
            int Impl::*straight;
            int Impl::*mirrored;
            bool Impl::*flag;
        } sides[] = {
            {"left", border_left, &Impl::padding_left, &Impl::padding_right, &Impl::mirrored_h},
            {"top", border_top, &Impl::padding_top, &Impl::padding_bottom, &Impl::mirrored_v},
            {"right", border_right, &Impl::padding_right, &Impl::padding_left, &Impl::mirrored_h},
            {"bottom", border_bottom, &Impl::padding_bottom, &Impl::padding_top, &Impl::mirrored_v},
        };
        for (const auto& s : sides) {
            auto store = [this, straight = s.straight, mirrored = s.mirrored,
                          flag = s.flag](int v) {
                this->*(this->*flag ? mirrored : straight) = v;
                padding_dirty = true;
            };
            store(padding_holder.get_int(
                s.name, rounded(s.border),
                std::make_shared<properties::PropertyValueUpdater<int>>(store)));
        }
    }

    void build_pieces(std::shared_ptr<Velk::Image> image) {
        border_image = std::move(image);
        if (!border_image) {
            has_pieces = false;
            return;
        }
        nine(pieces, float(border_image->GetWidth()), float(border_image->GetHeight()),
             border_left, border_top, border_right, border_bottom);
        has_pieces = true;
        layout_dirty = true;
        border_dirty = false;
    }
};

Tooltip::Tooltip(const std::string& path, const std::string& manager_id)
    : impl_(std::make_unique<Impl>(path, manager_id)) {
    if (Velk::WidgetContainer* w = widget())
        w->hasAlpha = true;
}

Tooltip::Tooltip(const std::string& path, std::shared_ptr<Control> content,
                 const std::string& manager_id)
    : Tooltip(path, manager_id) {
    set_content(std::move(content));
}

Tooltip::~Tooltip() {
    hide();
}

void Tooltip::on_hide() {}

void Tooltip::set_content(std::shared_ptr<Control> content) {
    if (content && content != impl_->content)
        add_control(content.get());
    impl_->content = std::move(content);
    relayout();
}

const std::shared_ptr<Control>& Tooltip::content() const {
    return impl_->content;
}

void Tooltip::relayout() {
    Impl& t = *impl_;
    if (!t.content)
        return;
    t.content->set_position({t.padding_left, t.padding_top});
    const math::Dimensions2<int> c = t.content->dimensions();
    set_dimensions({std::max(rounded(t.border_left + t.border_right),
                             t.padding_left + t.padding_right + c.width),
                    std::max(rounded(t.border_top + t.border_bottom),
                             t.padding_top + t.padding_bottom + c.height)});
    t.layout_dirty = true;
    t.padding_dirty = true;
}

void Tooltip::mirror_horizontally() {
    std::swap(impl_->padding_left, impl_->padding_right);
    impl_->mirrored_h = !impl_->mirrored_h;
    impl_->layout_dirty = true;
    relayout();
}

void Tooltip::mirror_vertically() {
    std::swap(impl_->padding_top, impl_->padding_bottom);
    impl_->mirrored_v = !impl_->mirrored_v;
    impl_->layout_dirty = true;
    relayout();
}

bool Tooltip::is_mirrored_horizontally() const {
    return impl_->mirrored_h;
}

bool Tooltip::is_mirrored_vertically() const {
    return impl_->mirrored_v;
}

int Tooltip::padding_left() const {
    return impl_->padding_left;
}

int Tooltip::padding_top() const {
    return impl_->padding_top;
}

int Tooltip::padding_right() const {
    return impl_->padding_right;
}

int Tooltip::padding_bottom() const {
    return impl_->padding_bottom;
}

float Tooltip::border_left() const {
    return impl_->border_left;
}

float Tooltip::border_top() const {
    return impl_->border_top;
}

float Tooltip::border_right() const {
    return impl_->border_right;
}

float Tooltip::border_bottom() const {
    return impl_->border_bottom;
}

math::Dimensions2<int> Tooltip::content_extent() const {
    const Impl& t = *impl_;
    math::Dimensions2<int> e{t.padding_left + t.padding_right, t.padding_top + t.padding_bottom};
    if (t.content) {
        const math::Dimensions2<int> c = t.content->dimensions();
        e.width += c.width;
        e.height += c.height;
    }
    return e;
}

math::Point2<int> Tooltip::tail_offset(int distance) const {
    const math::Dimensions2<int> size = dimensions();
    return {impl_->mirrored_h ? -distance : distance - size.width,
            impl_->mirrored_v ? 0 : -size.height};
}

void Tooltip::place_at(const math::Point2<int>& point, int distance) {
    const math::Point2<int> offset = tail_offset(distance);
    set_position({point.x + offset.x, point.y + offset.y});
}

void Tooltip::set_reach(const std::optional<math::Point2<int>>& point, int distance) {
    impl_->reach = point;
    impl_->reach_distance = distance;
    if (Velk::WidgetContainer* w = widget()) {
        w->clip = !point;
        w->MarkDirty();
    }
}

const std::optional<math::Point2<int>>& Tooltip::reach() const {
    return impl_->reach;
}

int Tooltip::tail_root_half() const {
    return int(std::ceil(impl_->tail_half()));
}

math::Point2<int> Tooltip::tail_tip(int distance) const {
    if (impl_->reach)
        return *impl_->reach;
    const math::Point2<int> offset = tail_offset(distance);
    return {-offset.x, -offset.y};
}

bool Tooltip::is_shown() const {
    auto* w = static_cast<Velk::Widget*>(widget());
    Velk::WidgetManager* manager = w ? w->GetManager() : nullptr;
    return manager && manager->popupWidget == w;
}

void Tooltip::hide() {
    if (is_shown())
        static_cast<Velk::Widget*>(widget())->GetManager()->RemovePopupWidget();
}

void Tooltip::set_border_image(std::shared_ptr<Velk::Image> image) {
    impl_->build_pieces(std::move(image));
}

std::shared_ptr<Velk::Image> Tooltip::border_image() const {
    return impl_->border_image;
}

void Tooltip::update_layout() {
    Impl& t = *impl_;
    if (t.border_dirty)
        t.build_pieces(t.border_image);
    if (!t.has_pieces)
        return;
    if (t.content) {
        const math::Point2<int> p = t.content->position();
        const math::Dimensions2<int> d = t.content->dimensions();
        if (p != content_position_ || d != content_size_) {
            content_position_ = p;
            content_size_ = d;
            t.layout_dirty = t.padding_dirty = true;
        }
        if (t.padding_dirty) {
            relayout();
            t.padding_dirty = false;
        }
    }
    t.layout_dirty = false;
}

std::string Tooltip::frame_key() const {
    const Impl& t = *impl_;
    if (!t.has_pieces || !t.border_image)
        return {};
    const math::Dimensions2<int> size = dimensions();
    std::string key;
    const auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(size.width);
    put(size.height);
    put(t.border_left);
    put(t.border_top);
    put(t.border_right);
    put(t.border_bottom);
    put(t.mirrored_h);
    put(t.mirrored_v);
    if (t.reach) {
        put(t.reach->x);
        put(t.reach->y);
        put(t.reach_distance);
    }
    for (const FRect& piece : t.pieces)
        put(piece);
    return key;
}

void Tooltip::on_draw(Velk::Graphics& g) {
    ProfileScope scope("Tooltip::on_draw");
    update_layout();
    Impl& t = *impl_;
    t.drawn_key = frame_key();
    t.drawn_image = t.border_image.get();
    t.drawn = true;
    if (t.drawn_key.empty())
        return;
    const math::Dimensions2<int> size = dimensions();
    // The frame looks the same while its size, borders, pieces and
    // orientation stay: the screen keeps it as one picture.
    t.kept.Draw(g, t.drawn_key, {t.border_image}, [this, size](Velk::Graphics& to) { draw_frame(to, size); });
    if (t.reach)
        draw_reach(g);
}

void Tooltip::draw_reach(Velk::Graphics& g) const {
    const Impl& t = *impl_;
    Velk::Image* image = t.border_image.get();
    const math::Dimensions2<int> size = dimensions();
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    // The stretched tail leaves the frame where its own tail does, from
    // inside the frame's body (the lower border's upper third), as wide as
    // the tail's root.
    const float edge = t.mirrored_v ? 0.0f : float(size.height);
    const float inward = t.mirrored_v ? 1.0f : -1.0f;
    const float root_y = edge + inward * 0.7f * t.border_bottom;
    const float root_x = t.mirrored_h ? float(t.reach_distance) : float(size.width - t.reach_distance);
    const float half = t.tail_half();
    const float tip_x = float(t.reach->x), tip_y = float(t.reach->y);
    // One texel of the image's middle (the fill) and of its left edge's
    // middle, 2 pixels in (the outline).
    const float w = float(image->GetWidth()), h = float(image->GetHeight());
    const std::pair<float, float> fill{(w / 2 + 0.5f) / w, (h / 2 + 0.5f) / h};
    const std::pair<float, float> line{2.5f / w, (h / 2 + 0.5f) / h};
    std::vector<Velk::TriangleVertex> v;
    const auto corner = [&v](float x, float y, const std::pair<float, float>& uv) {
        v.push_back({x, y, 0, 1, uv.first, uv.second, 0, 0, 0});
    };
    corner(root_x - half, root_y, fill);
    corner(root_x + half, root_y, fill);
    corner(tip_x, tip_y, fill);
    // The body's outline, 3 pixels wide, runs 2 pixels in from the frame's
    // sides and over the tail's root on the side it hangs from: the inside
    // of that outline.
    const float body_x0 = 3.5f, body_x1 = float(size.width) - 3.5f;
    const float root_edge = 0.6f * t.border_bottom + 1.5f;
    const float body_y0 = t.mirrored_v ? root_edge : 3.5f;
    const float body_y1 = t.mirrored_v ? float(size.height) - 3.5f : edge - root_edge;
    // Where a way from inside the body to (dx, dy) away leaves it, from 0 to 1.
    const auto leaving = [](float p, float d, float low, float high) {
        return d > 0 ? (high - p) / d : d < 0 ? (low - p) / d : 1.0f;
    };
    // The body's corners are rounded as the frame's picture draws them (as
    // wide as the left border, the outline 1.5 pixels in from the picture's
    // 2-pixel margin): a way that leaves through a corner leaves on its arc.
    const float radius = std::max(0.0f, std::min(t.border_left, t.border_top) - 1.5f);
    const auto leaving_body = [&](float x0, float y0, float dx, float dy) {
        const float through = std::min(leaving(x0, dx, body_x0, body_x1), leaving(y0, dy, body_y0, body_y1));
        const float ex = x0 + dx * through, ey = y0 + dy * through;
        const float cx = std::clamp(ex, body_x0 + radius, body_x1 - radius);
        const float cy = std::clamp(ey, body_y0 + radius, body_y1 - radius);
        if (radius <= 0 || (cx == ex || cy == ey))
            return through;
        // The later crossing of the corner's circle.
        const float px = x0 - cx, py = y0 - cy;
        const float a = dx * dx + dy * dy, b = px * dx + py * dy, c = px * px + py * py - radius * radius;
        const float disc = b * b - a * c;
        if (a <= 0 || disc < 0)
            return through;
        return std::min(through, (-b + std::sqrt(disc)) / a);
    };
    // Each side an outline 3 pixels wide, from where it meets the body's
    // outline to the tip: none over the body, and joined to its outline.
    for (const float side : {-half, half}) {
        const float x0 = root_x + side, y0 = root_y;
        const float dx = tip_x - x0, dy = tip_y - y0;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length < 1)
            continue;
        const float nx = -dy / length * 1.5f, ny = dx / length * 1.5f;
        const float from = std::clamp(leaving_body(x0, y0, dx, dy), 0.0f, 1.0f);
        if (from >= 1)
            continue;
        const float sx = x0 + dx * from, sy = y0 + dy * from;
        corner(sx - nx, sy - ny, line);
        corner(sx + nx, sy + ny, line);
        corner(tip_x + nx, tip_y + ny, line);
        corner(sx - nx, sy - ny, line);
        corner(tip_x + nx, tip_y + ny, line);
        corner(tip_x - nx, tip_y - ny, line);
    }
    const bool linear = g.linearFilter;
    g.SetLinearFilter(false);
    g.DrawTrianglesTex(image, v.data(), int(v.size() / 3));
    g.SetLinearFilter(linear);
}

bool Tooltip::is_still() {
    const Impl& t = *impl_;
    if (!t.drawn || t.layout_dirty || t.border_dirty || t.padding_dirty ||
        t.border_image.get() != t.drawn_image)
        return false;
    // The content moved or changed size: the frame follows it when drawn.
    if (t.content && t.has_pieces &&
        (t.content->position() != content_position_ || t.content->dimensions() != content_size_))
        return false;
    return frame_key() == t.drawn_key;
}

void Tooltip::draw_frame(Velk::Graphics& g, const math::Dimensions2<int>& size) const {
    const Impl& t = *impl_;
    const float wt = float(size.width), ht = float(size.height);
    FRect places[kPieceCount];
    nine(places, wt, ht, t.border_left, t.border_top, t.border_right, t.border_bottom);
    FRect sources[kPieceCount];
    std::copy(std::begin(t.pieces), std::end(t.pieces), sources);
    if (t.reach)
        cut_tail(sources, places, float(t.reach_distance), t.tail_half());
    const float mx = t.mirrored_h ? -1.0f : 1.0f, my = t.mirrored_v ? -1.0f : 1.0f;
    // Nearest sampling keeps each piece from bleeding into its neighbours.
    const bool linear = g.linearFilter;
    g.SetLinearFilter(false);
    for (int i = 0; i < kPieceCount; ++i) {
        const FRect& src = sources[i];
        const FRect& place = places[i];
        if (!(src.width > 0 && src.height > 0 && place.width > 0 && place.height > 0))
            continue;
        const Velk::Rect source(rounded(src.x), rounded(src.y), rounded(src.width),
                                rounded(src.height));
        if (source.width <= 0 || source.height <= 0)
            continue;
        // The piece scaled into its place, then reflected about the frame's
        // centre when mirrored.
        const float cx = place.x + place.width / 2, cy = place.y + place.height / 2;
        Velk::Transform transform;
        transform.Scale(mx * place.width / float(source.width),
                        my * place.height / float(source.height));
        if (t.mirrored_h || t.mirrored_v)
            transform.Rotate(0); // the matrix form reflects every piece alike
        g.DrawImageTransformed(t.border_image.get(), transform, source,
                               t.mirrored_h ? wt - cx : cx, t.mirrored_v ? ht - cy : cy, false);
    }
    g.SetLinearFilter(linear);
}

} // namespace tavik::wendle
