/*
 * Turns time into a texture frame, a texture matrix or a visibility and hands the result to the
 * owner. Each update does nothing while disabled, converts the time with local_time, evaluates its
 * animation or tracks, and passes the value on only if the owner has the fitting type. Time ranges
 * come from the animation or keys, so they are set after those have been read.
 */
#include "a3d/TextureControllers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "a3d/Map.h"
#include "a3d/Records.h"
#include "a3d/SceneObjects.h"

namespace tavik::wendle::a3d {

// ---- texture animations -----------------------------------------------------------

void TextureSequence::write(io::OStream& s) const {
    io::write_int32(s, 0);
    io::write_float(s, frame_time);
    io::write_float(s, start);
    io::write_int32(s, count);
}

void TextureSequence::read(io::IStream& s) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_float(s, frame_time);
    io::read_float(s, start);
    io::read_int32(s, count);
}

// With count 10, frame_time 0.5 and start 1, t = 2.7 gives 1.7 / 0.5 = 3.4, so frame 3. Times
// before start count upwards too: t = 0 gives -2, which fabs makes 2.
int32_t TextureSequence::frame_index(float t) const {
    if (count <= 1 || !(frame_time > 0) || !std::isfinite(frame_time))
        return 0;
    const double k =
        std::fabs(std::trunc((static_cast<double>(t) - start) / static_cast<double>(frame_time)));
    if (std::isnan(k))
        return 0;
    // The limit is applied while k is still a double, because casting a value beyond the range of
    // int32_t is undefined.
    return static_cast<int32_t>(std::min(k, static_cast<double>(count - 1)));
}

void TextureSwitcher::write(io::OStream& s) const {
    io::write_uint8(s, 1);
    io::write_float(s, end);
    io::write_int32(s, static_cast<int32_t>(names.size()));
    for (const std::string& n : names)
        io::write_string(s, n);
    keys.write(s);
    io::write_int32(s, count);
    io::write_float(s, start);
}

void TextureSwitcher::read(io::IStream& s) {
    uint8_t version = 0;
    io::read_uint8(s, version);
    io::read_float(s, end);
    names.clear();
    int32_t n = 0;
    if (!read_vector_count(s, n, 4))
        return;
    for (int32_t i = 0; i < n; ++i) {
        std::string name;
        io::read_string(s, name);
        if (!s)
            return;
        names.push_back(std::move(name));
    }
    keys.read(s);
    io::read_int32(s, count);
    if (version >= 1)
        io::read_float(s, start);
    else
        start = 0;
}

int32_t TextureSwitcher::frame_index(float t) const {
    if (count <= 0 || keys.key_count() == 0)
        return 0;
    // The check above keeps count over 0, as clamp requires its low bound not to exceed the high
    // one. With count 4, a key value of 7 gives frame 3.
    return std::clamp(keys.value_at(t), 0, count - 1);
}

void TextureSwitcher::clear_keys() {
    count = 0;
    keys.clear_keys();
    keys.set_range(0, 0);
}

// Leaves count alone, and clear_keys sets it to 0, so the caller has to set count or frame_index
// keeps giving 0. The range ends at the time just added, so keys go in by rising time.
void TextureSwitcher::add_key(float time, int32_t frame) {
    keys.insert(frame, time);
    keys.set_range(keys.key_count() ? keys.keys().begin()->time : time, time);
}

// ---- texture animation controller ---------------------------------------------------

void TextureAnimationController::write(io::OStream& s) const {
    Controller::write(s);
    io::write_shared_ptr(s, animation);
}

void TextureAnimationController::read(io::IStream& s) {
    Controller::read(s);
    io::read_shared_ptr(s, animation);
    if (animation && s) {
        set_begin(animation->start_time());
        set_end(animation->end_time());
    }
}

void TextureAnimationController::update(float t) {
    if (!enabled() || !animation)
        return;
    const int32_t k = animation->frame_index(local_time(t));
    if (auto* map = dynamic_cast<Map*>(owner()))
        map->select_frame(k);
}

// ---- texture transformation ---------------------------------------------------------

g::Matrix4x4 texture_matrix_of(const float value[5]) {
    // Row 2 holds the shift. Moving by -0.5 first and +0.5 last makes rotation and scale act about
    // the middle of the texture. Without either, an offset of 0.25 gives -0.75 and then -0.25, so
    // the offset ends up negated.
    g::Matrix4x4 m;
    m.m[2][0] = -value[0] - 0.5f;
    m.m[2][1] = -value[1] - 0.5f;
    if (value[4] != 0) {
        const float a = -value[4];
        g::Matrix4x4 r;
        r.m[0][0] = std::cos(a);
        r.m[0][1] = std::sin(a);
        r.m[1][0] = -std::sin(a);
        r.m[1][1] = std::cos(a);
        m *= r;
    }
    if (value[2] != 1 || value[3] != 1)
        m.scale(value[2], value[3], 1, 1);
    m.m[2][0] += 0.5f;
    m.m[2][1] += 0.5f;
    return m;
}

template <class Track> void TextureTransformationBase<Track>::update(float t) {
    if (!enabled())
        return;
    texture_matrix = matrix_at(local_time(t));
    if (auto* map = dynamic_cast<Map*>(owner()))
        map->set_texture_matrix(texture_matrix);
}

// The body of update is visible only in this file, so a further track type needs its own line here
// to link.
template class TextureTransformationBase<g::LinearFloatTrack>;
template class TextureTransformationBase<g::DiscreteFloatTrack>;

// Starts from an inverted range so that the first track with keys normally replaces both ends:
// ranges 2..5 and 1..3 give 1..5. With no keys at all the range stays 100000..0.
void TextureTransformationController::fit_to_keys() {
    float b = 100000.0f, e = 0;
    for (const auto& t : tracks) {
        if (t.key_count()) {
            b = std::min(b, t.range_start());
            e = std::max(e, t.range_end());
        }
    }
    set_key_range(b, e);
}

// There is no key check here, so a track without keys takes part with whatever range it holds.
void DiscreteTextureTransformationController::fit_to_keys() {
    float b = 100000.0f, e = 0;
    for (const auto& t : tracks) {
        b = std::min(b, t.range_start());
        e = std::max(e, t.range_end());
    }
    set_key_range(b, e);
}

// ---- visibility ---------------------------------------------------------------------

template <class Track> void VisibilityBase<Track>::update(float t) {
    if (!enabled() || !track)
        return;
    const float v = track->value_at(local_time(t));
    if (auto* object = dynamic_cast<a3d::Object*>(owner()))
        object->visibility = v;
}

// Without a track this controller never changes the visibility, hence infinity.
template <class Track> float VisibilityBase<Track>::steady_for(float scene_time) const {
    if (!track)
        return std::numeric_limits<float>::infinity();
    return steady_over(scene_time, track);
}

template class VisibilityBase<g::LinearVisibilityTrack>;
template class VisibilityBase<g::DiscreteVisibilityTrack>;

} // namespace tavik::wendle::a3d
