/*
 * Evaluates a keyed 2-D curve and moves it to and from streams. Adding a key or setting a
 * parameter raises one change count; a key whose own count differs has its tangents recomputed on
 * first use, so a lookup updates just the two keys around the time. Const methods write this
 * cache, so concurrent lookups on one curve need a lock outside.
 */
#include "g/animation/CubicInterpolator.h"

#include <cmath>

#include "t/Stream.h"

namespace tavik::g {

namespace {

using V2 = math::Vector2<float>;

V2 operator+(const V2& a, const V2& b) {
    return {a.x + b.x, a.y + b.y};
}
V2 operator-(const V2& a, const V2& b) {
    return {a.x - b.x, a.y - b.y};
}
V2 operator*(float f, const V2& a) {
    return {f * a.x, f * a.y};
}

void write_vector(io::OStream& s, const V2& v) {
    io::write_float(s, v.x);
    io::write_float(s, v.y);
}
void read_vector(io::IStream& s, V2& v) {
    io::read_float(s, v.x);
    io::read_float(s, v.y);
}

// Point x, y, time, outgoing x, y, incoming x, y.
constexpr int64_t key_bytes = 28;

} // namespace

template <class V> void CubicInterpolator<V>::add_key(float time, const V& point) {
    Key key;
    key.time = time;
    key.point = point;
    // A key of an equal time goes after the ones already there.
    keys_.emplace_hint(keys_.upper_bound(time), time, key);
    // A new key alters its neighbours' tangents too, so the count marks all keys stale, not just
    // this one.
    ++changes_;
}

template <class V> void CubicInterpolator<V>::update_tangents(typename Keys::iterator it) const {
    Key& key = it->second;
    if (key.changes == changes_)
        return;
    key.changes = changes_;
    const bool first = it == keys_.begin();
    const auto next = std::next(it);
    const bool last = next == keys_.end();
    if (first && last)
        return;
    // An outer key has one neighbour, so only the tangent facing it is set; the other keeps its
    // old value, and no segment reads it.
    if (first) {
        key.outgoing = start_fixed_ ? start_tangent_ : next->second.point - key.point;
        return;
    }
    const auto prev = std::prev(it);
    if (last) {
        key.incoming = end_fixed_ ? end_tangent_ : key.point - prev->second.point;
        return;
    }
    // With all three parameters at zero both tangents are the mean of the chords: chords of 1 and
    // 2 give u = 1, g = 1 and tangents of 1.5. Bias 1 with continuity 0 leaves the incoming chord
    // alone, and tension 1 gives zero. A nonzero continuity can make the two differ, which puts a
    // corner at the key.
    const V din = key.point - prev->second.point;
    const V dout = next->second.point - key.point;
    const V u = (1.0f + bias_) * din;
    const V g = (1.0f - bias_) * dout - u;
    const float keep = 1.0f - tension_;
    key.outgoing = keep * (u + (1.0f + continuity_) * (0.5f * g));
    key.incoming = keep * (u + (1.0f - continuity_) * (0.5f * g));
}

template <class V> V CubicInterpolator<V>::value(float t) const {
    if (keys_.empty())
        return V{};
    const auto n = keys_.upper_bound(t);
    if (n == keys_.begin())
        return n->second.point;
    if (n == keys_.end())
        return std::prev(n)->second.point;
    // n is the first key later than t and k0 the last at or before it, so their times differ even
    // where several keys share one.
    const auto k0 = std::prev(n);
    update_tangents(k0);
    update_tangents(n);
    const Key& a = k0->second;
    const Key& b = n->second;
    const float s = (t - a.time) / (b.time - a.time);
    const float s2 = s * s;
    const float s3 = s2 * s;
    // At s = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125. Tangents count per segment, not per
    // unit of time, so key spacing does not scale them.
    return (2 * s3 - 3 * s2 + 1) * a.point + (s3 - 2 * s2 + s) * a.outgoing +
           (3 * s2 - 2 * s3) * b.point + (s3 - s2) * b.incoming;
}

template <class V> std::pair<V, V> CubicInterpolator<V>::tangents(std::size_t index) const {
    if (index >= keys_.size())
        return {};
    auto it = std::next(keys_.begin(), static_cast<std::ptrdiff_t>(index));
    update_tangents(it);
    return {it->second.outgoing, it->second.incoming};
}

template <class V> void CubicInterpolator<V>::write(io::OStream& s) const {
    io::write_int32(s, 1);
    io::write_float(s, bias_);
    io::write_float(s, tension_);
    io::write_float(s, continuity_);
    io::write_int32(s, static_cast<int32_t>(keys_.size()));
    for (const auto& [time, key] : keys_) {
        if (s.fail())
            break;
        write_vector(s, key.point);
        io::write_float(s, key.time);
        write_vector(s, key.outgoing);
        write_vector(s, key.incoming);
    }
    io::write_uint8(s, 0);
    io::write_bool(s, start_fixed_);
    io::write_bool(s, end_fixed_);
    write_vector(s, start_tangent_);
    write_vector(s, end_tangent_);
}

template <class V> void CubicInterpolator<V>::read(io::IStream& s) {
    keys_.clear();
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_float(s, bias_);
    io::read_float(s, tension_);
    io::read_float(s, continuity_);
    int32_t count = 0;
    io::read_int32(s, count);
    // -2 is not a count but a prefix: the count is the integer after it.
    if (s && count == -2)
        io::read_int32(s, count);
    if (!s || !s.check_count(count, key_bytes))
        return;
    for (int32_t i = 0; i < count; ++i) {
        Key key;
        read_vector(s, key.point);
        io::read_float(s, key.time);
        read_vector(s, key.outgoing);
        read_vector(s, key.incoming);
        if (!s)
            return;
        // Keys are ordered by time: one without a time breaks the order.
        if (!std::isfinite(key.time)) {
            s.setstate(io::Stream::failbit);
            return;
        }
        keys_.emplace_hint(keys_.upper_bound(key.time), key.time, key);
    }
    uint8_t reserved = 0;
    io::read_uint8(s, reserved);
    io::read_bool(s, start_fixed_);
    io::read_bool(s, end_fixed_);
    read_vector(s, start_tangent_);
    read_vector(s, end_tangent_);
    // Loaded keys still hold -1, which differs from 0, so their tangents are recomputed on first
    // use.
    changes_ = 0;
}

template class CubicInterpolator<math::Vector2<float>>;

} // namespace tavik::g
