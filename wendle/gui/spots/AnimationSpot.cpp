/*
 * Plays a frame animation by turning a clock in milliseconds into a frame index, a source
 * rectangle and a draw call. State in one private record is shared by all methods: on_update moves
 * the time, update_frame derives the rectangle from it, and on_draw picks the simplest of three
 * drawing routes that can show the current placement. The image must be set before the play time,
 * because the time per frame is derived from the frame count at that moment. The clock stands
 * still until restart sets the playing flag. stop rewinds and marks the pass finished.
 */
#include "wendle/gui/spots/AnimationSpot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "t/Exception.h"
#include "t/Profiler.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/Transform.h"
#include "wendle/AnimationData.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/utils.h"

namespace tavik::wendle {

namespace {

const Velk::Color kOpaqueWhite{255, 255, 255, 255};

// Casting NaN or an out-of-range double to int is undefined in C++, so those cases are answered
// before the cast. NaN is caught by being unequal to itself and gives 0.
int saturate_to_int(double value) {
    if (!(value == value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Adds a half and truncates: 0.0166 s becomes 17.1 and so 17 ms. 0 s gives exactly 0, which the
// on_update(0) calls rely on to leave the time unmoved.
int to_ms(float seconds) {
    return saturate_to_int(double(seconds * 1000.0f + 0.5f));
}

// The sum is formed in double, so a long-running clock sticks at the int limit instead of
// overflowing.
int add_saturated(int a, int b) {
    return saturate_to_int(double(a) + double(b));
}

bool is_white(const Velk::Color& c) {
    return c.red == 255 && c.green == 255 && c.blue == 255 && c.alpha == 255;
}

} // namespace

struct AnimationSpot::State {
    std::shared_ptr<Velk::MemoryImage> image;
    std::shared_ptr<AnimationData> frames;
    int time = 0;
    int play_time = 0;
    // 0 until set_play_time or clone fills it in; current_frame then answers 0 rather than
    // dividing by it.
    int frame_time = 0;
    Velk::Rect frame_rect;
    // -1 means no frame has been picked. current_frame does not go below 0, so the next
    // update_frame with a frame table is sure to refresh the rectangle.
    int frame_index = -1;
    bool playing = false;
    // Set by stop and cleared by restart. A new spot is neither playing nor finished, so it draws
    // nothing whatever hide_when_finished says.
    bool finished = false;
    bool paused = false;
    bool looped = false;
    bool mirrored = false;
    bool additive = false;
    bool hide_when_finished = true;
    int direction = 0;
    Velk::Color color = kOpaqueWhite;
    float rotation = 0;
    float scale = 1.0f;
    float fraction_x = 0;
    float fraction_y = 0;
    g::Matrix4x4 transform;
    // Kept in step by set_transform so that on_draw can choose its route without examining the
    // matrix each time.
    bool transform_is_identity = true;
    AnimationSpot* owner = nullptr;
};

AnimationSpot::AnimationSpot() : state_(std::make_unique<State>()) {
    state_->owner = this;
}

AnimationSpot::~AnimationSpot() = default;

// Leaves time, play time and frame time as they were, so a new image with another frame count
// needs set_play_time again. Without a language skin the spot builds a regular frame table of its
// own from the image.
void AnimationSpot::set_animation(std::shared_ptr<Velk::MemoryImage> image) {
    State& s = *state_;
    s.image = std::move(image);
    if (!s.image)
        s.frames.reset();
    else if (Skin* language = skin())
        s.frames = language->animation_data(s.image);
    else
        s.frames = std::make_shared<AnimationRegularData>(*s.image);
    // Without this reset a new table giving the same index as the old one would make update_frame
    // return early, leaving the rectangle empty.
    s.frame_index = -1;
    s.frame_rect = Velk::Rect();
    if (s.frames)
        set_dimensions({s.frames->frame_size().x, s.frames->frame_size().y});
    if (s.image && s.playing && !s.paused)
        update_frame();
}

const std::shared_ptr<Velk::MemoryImage>& AnimationSpot::image() const {
    return state_->image;
}
bool AnimationSpot::has_image() const {
    return state_->image != nullptr;
}
const std::shared_ptr<AnimationData>& AnimationSpot::animation_data() const {
    return state_->frames;
}

int AnimationSpot::frame_count() const {
    return state_->frames ? std::max(0, int(state_->frames->frame_count())) : 0;
}

math::Point2<int> AnimationSpot::frame_size() const {
    return state_->frames ? state_->frames->frame_size() : math::Point2<int>{0, 0};
}

// A 1 s pass over 30 frames gives 1000 / 30 + 0.5 = 33.8, so 33 ms each. The last frame starts at
// 29 x 33 = 957 ms and absorbs the remainder up to 1000.
void AnimationSpot::set_play_time(float seconds) {
    State& s = *state_;
    s.play_time = to_ms(seconds);
    const int frames = frame_count();
    // Without frames there is nothing to divide the pass by: the frame time
    // is then the same as a computed one of 0.
    s.frame_time = frames > 0 ? saturate_to_int(double(s.play_time) / frames + 0.5) : 0;
    if (s.frame_time == 0)
        s.frame_time = 100;
}

int AnimationSpot::play_time_ms() const {
    return state_->play_time;
}
int AnimationSpot::frame_time_ms() const {
    return state_->frame_time;
}

// The frame is picked first; on_update(0) then applies the end-of-pass rules. On a playing forward
// spot a time beyond the play time therefore wraps to 0 or stops it. A stopped or paused spot
// keeps the time as given.
void AnimationSpot::set_time(float seconds) {
    state_->time = to_ms(seconds);
    update_frame();
    on_update(0);
}

int AnimationSpot::time_ms() const {
    return state_->time;
}

void AnimationSpot::restart() {
    State& s = *state_;
    if (!s.image)
        return;
    s.time = 0;
    update_frame();
    on_update(0);
    s.playing = true;
    s.finished = false;
    s.paused = false;
}

// playing is cleared before on_update(0), which then returns at once; this keeps the call from
// on_update into stop from recursing. Since the frame is picked again at time 0, a finished spot
// that is not hidden shows its first frame.
void AnimationSpot::stop() {
    State& s = *state_;
    s.playing = false;
    s.finished = true;
    s.time = 0;
    update_frame();
    on_update(0);
}

void AnimationSpot::pause() {
    state_->paused = true;
}
void AnimationSpot::resume() {
    state_->paused = false;
}
bool AnimationSpot::is_playing() const {
    return state_->playing && !state_->paused;
}
bool AnimationSpot::is_finished() const {
    return state_->finished;
}
void AnimationSpot::set_looped(bool looped) {
    state_->looped = looped;
}
bool AnimationSpot::is_looped() const {
    return state_->looped;
}
void AnimationSpot::set_mirrored(bool mirrored) {
    state_->mirrored = mirrored;
}
bool AnimationSpot::is_mirrored() const {
    return state_->mirrored;
}
void AnimationSpot::set_additive(bool additive) {
    state_->additive = additive;
}
bool AnimationSpot::is_additive() const {
    return state_->additive;
}
void AnimationSpot::set_hide_when_finished(bool hide) {
    state_->hide_when_finished = hide;
}
bool AnimationSpot::hide_when_finished() const {
    return state_->hide_when_finished;
}
void AnimationSpot::set_direction(int direction) {
    state_->direction = direction;
}
int AnimationSpot::direction() const {
    return state_->direction;
}
const Velk::Color& AnimationSpot::color() const {
    return state_->color;
}
void AnimationSpot::set_color(const Velk::Color& color) {
    state_->color = color;
}

float AnimationSpot::alpha() const {
    const int a = state_->color.alpha;
    return a == 255 ? 1.0f : float(a) / 255.0f;
}

// Saturating before the clamp keeps huge values defined. 0.5 gives 127.5 + 0.5 = 128, so alpha()
// reads back about 0.502.
void AnimationSpot::set_alpha(float value) {
    state_->color.alpha = std::clamp(saturate_to_int(double(value * 255.0f + 0.5f)), 0, 255);
}

float AnimationSpot::rotation() const {
    return state_->rotation;
}
void AnimationSpot::set_rotation(float radians) {
    state_->rotation = radians;
}
float AnimationSpot::scale() const {
    return state_->scale;
}
void AnimationSpot::set_scale(float scale) {
    state_->scale = scale;
}
const g::Matrix4x4& AnimationSpot::transform() const {
    return state_->transform;
}

void AnimationSpot::set_transform(const g::Matrix4x4& transform) {
    state_->transform = transform;
    state_->transform_is_identity = transform.is_identity();
}

void AnimationSpot::set_position(const math::Point2<float>& position) {
    const int x = saturate_to_int(double(position.x));
    const int y = saturate_to_int(double(position.y));
    BasicSpot::set_position({x, y});
    state_->fraction_x = position.x - float(x);
    state_->fraction_y = position.y - float(y);
}

math::Point2<float> AnimationSpot::float_position() const {
    return {float(rect_record().left) + state_->fraction_x,
            float(rect_record().top) + state_->fraction_y};
}

void AnimationSpot::on_position_changed() {
    state_->fraction_x = 0;
    state_->fraction_y = 0;
}

// The clamp matters at the end of a pass: 1000 ms at 33 ms per frame gives 30, held to 29 for 30
// frames. Without frames the inner result is -1 and the answer 0, so callers must still check that
// a frame exists.
int AnimationSpot::current_frame() const {
    const State& s = *state_;
    if (s.frame_time == 0)
        return 0;
    return std::max(0, std::min(frame_count() - 1, s.time / s.frame_time));
}

const Velk::Rect& AnimationSpot::frame_rect() const {
    return state_->frame_rect;
}

EdgeRect AnimationSpot::box_rect() const {
    const Velk::Rect& r = state_->frame_rect;
    const math::Point2<int> box = frame_size();
    return {r.x, r.y, r.x + box.x, r.y + box.y};
}

// Returns true only when a different frame was stored; on_update passes this on as its own result.
// The table's edges are turned into the x, y, width and height that drawing needs.
bool AnimationSpot::update_frame() {
    State& s = *state_;
    const int index = current_frame();
    if (!s.frames || index == s.frame_index)
        return false;
    s.frame_index = index;
    const AnimationFrame& f = s.frames->frame(index);
    s.frame_rect = Velk::Rect(f.left, f.top, f.right - f.left, f.bottom - f.top);
    return true;
}

bool AnimationSpot::on_update(float seconds) {
    State& s = *state_;
    if (!s.image || !s.playing || s.paused)
        return false;
    const int step = to_ms(seconds);
    bool ended = false;
    if (s.direction == 0) {
        s.time = add_saturated(s.time, step);
        // The comparison is strict, so a time equal to the play time still shows the last frame.
        if (s.time > s.play_time) {
            if (s.looped) {
                // The excess is dropped: with a 1000 ms pass, 990 + 16 restarts at 0, not at 6.
                s.time = 0;
            } else {
                // Setting the time to exactly the play time makes the nested on_update(0) fail the
                // test above, so it cannot re-enter this branch. The last frame is picked before
                // stop rewinds.
                s.time = s.play_time;
                update_frame();
                on_update(0);
                stop();
                ended = true;
            }
        }
    } else if (s.direction == 1) {
        s.time = add_saturated(s.time, -step);
        if (s.time < 0) {
            if (s.looped) {
                s.time = s.play_time;
            } else {
                // Time 0 is not below 0, so the on_update(0) inside set_time does not come back
                // here.
                set_time(0);
                stop();
                ended = true;
            }
        }
    } else {
        throw Exception("NOT IMPLEMENTED");
    }
    // stop has already stored the new frame, so update_frame could report no change; ended makes
    // the call return true anyway.
    return ended || update_frame();
}

// Maps a point measured from the frame's top-left corner to its drawn place. The box centre is
// moved to the origin, scaled and turned there, then moved to the spot's position. With a 100 x 80
// box, frame offset (10, 5), position (200, 300) and scale 2, the corner goes to (-40, -35), then
// (-80, -70), then (170, 270). Mirroring is a negative x scale about the same centre.
g::Matrix4x4 AnimationSpot::frame_matrix() const {
    const State& s = *state_;
    const math::Point2<int> box = frame_size();
    const float half_w = float(box.x) / 2;
    const float half_h = float(box.y) / 2;
    const AnimationFrame zero;
    const AnimationFrame& f = s.frames ? s.frames->frame(current_frame()) : zero;
    const float sx = s.mirrored ? -s.scale : s.scale;
    g::Matrix4x4 m;
    m.translate(float(f.offsetX) - half_w, float(f.offsetY) - half_h, 0);
    m.scale(sx, s.scale, s.scale);
    m.rotate(g::Matrix4x4::axis_angle({0, 0, -1}, s.rotation));
    m.translate(float(rect_record().left) + s.fraction_x + half_w,
                float(rect_record().top) + s.fraction_y + half_h, 0);
    return m;
}

g::Matrix4x4 AnimationSpot::matrix() const {
    return frame_matrix() * state_->transform;
}

g::Box AnimationSpot::bounds() const {
    const State& s = *state_;
    const int index = current_frame();
    // An empty table still yields index 0, which this test rejects before the frame is fetched.
    if (!s.frames || index >= frame_count())
        return {};
    const AnimationFrame& f = s.frames->frame(index);
    const float w = float(f.right - f.left);
    const float h = float(f.bottom - f.top);
    const g::Matrix4x4 m = matrix();
    g::Box box;
    bool first = true;
    // All four corners are needed, since a rotation or the extra transform can make any of them
    // the extreme one. The first seeds the box; starting from a zero box would wrongly include the
    // origin.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {0.0f, h}, {w, 0.0f}, {w, h}}) {
        const math::Vector3<float> p = m.transform_point({x, y, 0});
        if (first) {
            box = {p.x, p.y, p.x, p.y};
            first = false;
        } else {
            g::union_box(box, {p.x, p.y, p.x, p.y});
        }
    }
    return box;
}

void AnimationSpot::on_draw(Velk::Graphics& g) {
    ProfileScope scope("AnimationSpot::on_draw()");
    State& s = *state_;
    // A paused spot still counts as playing here, so its current frame stays on screen.
    if (!is_visible() || !s.image || !(s.playing || (s.finished && !s.hide_when_finished)))
        return;
    const int blend = g.GetBlendMode();
    if (s.additive)
        g.SetBlendMode(1);
    // Alpha counts too: opaque white needs no tint, while white with alpha 128 does.
    const bool tinted = !is_white(s.color);
    const Velk::Color old_color = g.GetColor();
    const bool old_tint = g.GetTintImages();
    if (tinted) {
        g.SetColor(s.color);
        g.SetTintImages(true);
    }
    // The extra transform needs the full matrix. Rotation, scale or a fractional position alone
    // can use the simpler 2D transform, and what is left is a blit at integer coordinates.
    if (!s.transform_is_identity) {
        draw_image_transform(g, *s.image, s.frame_rect, matrix());
    } else if (s.rotation != 0 || s.scale != 1.0f || s.fraction_x != 0 || s.fraction_y != 0) {
        Velk::Transform t;
        t.Reset();
        t.Scale(s.mirrored ? -s.scale : s.scale, s.scale);
        // A turn by 0 changes nothing but would make the transform general
        // (matrix drawing) where a plain or stretched blit does.
        if (s.rotation != 0)
            t.Rotate(s.rotation);
        // The translation is where the frame's own centre lands, not the box centre, so the
        // frame's offset within the box is scaled, mirrored and turned along with it.
        const math::Vector3<float> centre = frame_matrix().transform_point(
            {float(s.frame_rect.width) / 2, float(s.frame_rect.height) / 2, 0});
        t.Translate(centre.x, centre.y);
        g.DrawImageTransformedF(s.image.get(), t, s.frame_rect, 0, 0);
    } else {
        const math::Point2<int> box = frame_size();
        const AnimationFrame zero;
        const AnimationFrame& f = s.frames ? s.frames->frame(current_frame()) : zero;
        // Mirrors the offset within the box: box width 100, offset 10 and frame width 30 give 100
        // - 10 - 30 = 60, the same left edge frame_matrix yields for a mirrored frame.
        const int x = s.mirrored ? box.x - f.offsetX - (f.right - f.left) : f.offsetX;
        g.DrawImageMirror(s.image.get(), rect_record().left + x, rect_record().top + f.offsetY,
                          s.frame_rect, s.mirrored);
    }
    if (tinted) {
        g.SetColor(old_color);
        g.SetTintImages(old_tint);
    }
    if (s.additive)
        g.SetBlendMode(blend);
}

// The copy is neither playing nor finished, so it stays undrawn until restart. Times are copied
// directly rather than derived again, and only with an image; otherwise they stay 0.
std::unique_ptr<AnimationSpot> AnimationSpot::clone() const {
    const State& s = *state_;
    auto copy = std::make_unique<AnimationSpot>();
    State& c = *copy->state_;
    if (s.image) {
        copy->set_animation(s.image);
        c.play_time = s.play_time;
        c.frame_time = s.frame_time;
    }
    c.looped = s.looped;
    if (s.additive)
        c.additive = true;
    c.color = Velk::Color(255, 255, 255, s.color.alpha);
    c.hide_when_finished = s.hide_when_finished;
    c.direction = s.direction;
    // Must follow set_animation, which sized the copy to the frame box; the source may have been
    // resized since.
    copy->set_dimensions(dimensions());
    copy->set_position(float_position());
    c.rotation = s.rotation;
    c.scale = s.scale;
    copy->set_transform(s.transform);
    return copy;
}

// An image that is not a MemoryImage becomes null in the cast and leaves the spot without frames.
// The play time is read after the image is set because it is divided by the frame count. The spot
// is not started here.
void load_animation_spot(AnimationSpot& spot, const std::string& skin_path) {
    Skin* language = skin();
    spot.set_animation(
        language ? std::dynamic_pointer_cast<Velk::MemoryImage>(language->image(skin_path))
                 : nullptr);
    WendlePropertyHolder holder(skin_path, true);
    spot.BasicSpot::set_position(holder.get_position("position", {0, 0}));
    spot.set_play_time(holder.get_float("play_time", 0.0f));
    spot.set_looped(holder.get_bool("loop", false));
    // Only switches additive drawing on: a spot that already had it keeps it when the property is
    // false or absent, whereas looping is overwritten.
    if (holder.get_bool("additive", false))
        spot.set_additive(true);
}

} // namespace tavik::wendle
