// Keyed tracks: a set of (value, time) keys, ordered by time, that answer
// their value at any time. Linear tracks blend between the keys around the
// time (spherically for rotations); discrete tracks hold the last key's value.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "t/math/Quaternion.h"
#include "t/math/RgbaF.h"
#include "t/math/Vector3.h"
#include "t/Registry.h"
#include "t/Stream.h"

namespace tavik::g {

template <class V> struct LinearKey {
    using value_type = V;
    V value{};
    float time = 0;
    bool operator<(const LinearKey& other) const { return time < other.time; }
};

template <class V> struct DiscreteKey {
    using value_type = V;
    V value{};
    float time = 0;
    bool operator<(const DiscreteKey& other) const { return time < other.time; }
};

// Float keys under names of their own.
struct LinearFloatKey : LinearKey<float> {};
struct DiscreteFloatKey : DiscreteKey<float> {};

// The shorter-arc blend of two rotations; not normalised.
math::Quaternion<float> quaternion_slerp(const math::Quaternion<float>& a,
                                         const math::Quaternion<float>& b, float f);

namespace key_io {

void read_value(io::IStream& s, float& v);
void read_value(io::IStream& s, int32_t& v);
void read_value(io::IStream& s, math::Vector3<float>& v);
void read_value(io::IStream& s, math::Quaternion<float>& v);
void read_value(io::IStream& s, wendle::a3d::RgbaF& v);
void read_value(io::IStream& s, std::string& v);
void write_value(io::OStream& s, float v);
void write_value(io::OStream& s, int32_t v);
void write_value(io::OStream& s, const math::Vector3<float>& v);
void write_value(io::OStream& s, const math::Quaternion<float>& v);
void write_value(io::OStream& s, const wendle::a3d::RgbaF& v);
void write_value(io::OStream& s, const std::string& v);

// The fewest bytes a stored value takes.
template <class V> constexpr int64_t least_size() {
    if constexpr (std::is_same_v<V, std::string>)
        return 4;
    else
        return sizeof(V);
}

// value += (other - value) x f: the float track in double, stored once.
inline float blend(float a, float b, float f) {
    return static_cast<float>(static_cast<double>(a) +
                              (static_cast<double>(b) - static_cast<double>(a)) * f);
}
// The others round each step to float.
inline math::Vector3<float> blend(const math::Vector3<float>& a, const math::Vector3<float>& b,
                                  float f) {
    auto one = [f](float x, float y) {
        const float d = y - x;
        const float p = d * f;
        return x + p;
    };
    return {one(a.x, b.x), one(a.y, b.y), one(a.z, b.z)};
}
inline wendle::a3d::RgbaF blend(const wendle::a3d::RgbaF& a, const wendle::a3d::RgbaF& b,
                                float f) {
    auto one = [f](float x, float y) {
        const float d = y - x;
        const float p = d * f;
        return x + p;
    };
    return {one(a.r, b.r), one(a.g, b.g), one(a.b, b.b), one(a.a, b.a)};
}
inline math::Quaternion<float> blend(const math::Quaternion<float>& a,
                                     const math::Quaternion<float>& b, float f) {
    return quaternion_slerp(a, b, f);
}

// Whether a blend of two equal values is that value, bit for bit (a rotation's
// blend is not).
template <class V> constexpr bool exact_blend() {
    return std::is_same_v<V, float> || std::is_same_v<V, math::Vector3<float>> ||
           std::is_same_v<V, wendle::a3d::RgbaF>;
}

} // namespace key_io

// What both families share: the stored range and the key set.
template <class K> class Interpolator : public io::Object {
public:
    using Key = K;
    using Value = typename K::value_type;
    using Keys = std::set<K>;

    float range_start() const { return range_start_; }
    float range_end() const { return range_end_; }
    void set_range(float start, float end) {
        range_start_ = start;
        range_end_ = end;
    }
    const Keys& keys() const { return keys_; }
    std::size_t key_count() const { return keys_.size(); }

    // Adds a key; a key at a time already held, or at no time (NaN), is
    // dropped. Returns whether it was added.
    bool insert(const Value& value, float time) {
        if (std::isnan(time))
            return false;
        K key;
        key.value = value;
        key.time = time;
        return keys_.insert(std::move(key)).second;
    }
    void clear_keys() { keys_.clear(); }

protected:
    // The last key at or before t (the first key when t lies before every
    // key) and the key after it (null when none is later than t).
    std::pair<const K*, const K*> around(float t) const {
        if (keys_.empty())
            return {nullptr, nullptr};
        K probe;
        probe.time = t;
        const auto up = keys_.upper_bound(probe);
        if (up == keys_.begin())
            return {&*up, nullptr};
        return {&*std::prev(up), up == keys_.end() ? nullptr : &*up};
    }

    // Where t lies outside the keys (before the first, from the last on, or
    // no keys at all), the value is one key's (or none's) over [from, to).
    static bool outside_keys(float t, const K* low, const K* up, float& from, float& to) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        if (!low) {
            from = -inf, to = inf;
            return true;
        }
        if (up)
            return false;
        if (t < low->time)
            from = -inf, to = low->time;
        else
            from = low->time, to = inf;
        return true;
    }

    // range_start, range_end, count and the keys; with `replace` the keys
    // read replace those held.
    // `start_read`: the start time, when its four bytes were read already.
    void read_body(io::IStream& s, bool replace, const int32_t* start_read = nullptr) {
        if (start_read)
            std::memcpy(&range_start_, start_read, 4);
        else
            io::read_float(s, range_start_);
        io::read_float(s, range_end_);
        uint32_t count = 0;
        io::read_uint32(s, count);
        if (!s)
            return;
        if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            s.check_count(-1);
            return;
        }
        if (!s.check_count(static_cast<int32_t>(count), key_io::least_size<Value>() + 4))
            return;
        if (replace)
            keys_.clear();
        for (uint32_t i = 0; i < count; ++i) {
            Value value{};
            float time = 0;
            key_io::read_value(s, value);
            io::read_float(s, time);
            if (!s)
                return;
            insert(value, time);
        }
    }
    void write_body(io::OStream& s) const {
        io::write_float(s, range_start_);
        io::write_float(s, range_end_);
        io::write_uint32(s, static_cast<uint32_t>(keys_.size()));
        for (const K& key : keys_) {
            key_io::write_value(s, key.value);
            io::write_float(s, key.time);
        }
    }

    float range_start_ = std::numeric_limits<float>::max();
    float range_end_ = std::numeric_limits<float>::min();
    Keys keys_;
};

template <class K> class LinearInterpolator : public Interpolator<K> {
public:
    using typename Interpolator<K>::Value;

    Value value_at(float t) const {
        const auto [low, up] = this->around(t);
        if (!low)
            return Value{};
        if (!up)
            return low->value;
        const float f = static_cast<float>((static_cast<double>(t) - low->time) /
                                           (static_cast<double>(up->time) - low->time));
        return key_io::blend(low->value, up->value, f);
    }

    // The key at or before t (or the first) and the key after it; null for
    // none.
    std::pair<const K*, const K*> bracket(float t) const { return this->around(t); }

    // Around t, the times [from, to) over which the value stays what it is
    // at t; false when it changes at t.
    bool steady_span(float t, float& from, float& to) const {
        const auto [low, up] = this->around(t);
        if (this->outside_keys(t, low, up, from, to))
            return true;
        if constexpr (key_io::exact_blend<Value>())
            if (low->value == up->value) {
                from = low->time, to = up->time;
                return true;
            }
        return false;
    }

    void write(io::OStream& s) const override {
        io::write_int32(s, kMarkerReplace);
        this->write_body(s);
    }
    void read(io::IStream& s) override {
        int32_t marker = 0;
        io::read_int32(s, marker);
        if (!s)
            return;
        if (marker != kMarkerReplace && marker != kMarkerInsert) {
            // No marker: the four bytes were the start time.
            this->read_body(s, false, &marker);
            return;
        }
        this->read_body(s, marker == kMarkerReplace);
    }

private:
    static constexpr int32_t kMarkerReplace = -255;
    static constexpr int32_t kMarkerInsert = -256;
};

template <class K> class DiscreteInterpolator : public Interpolator<K> {
public:
    using typename Interpolator<K>::Value;

    Value value_at(float t) const {
        const K* key = this->around(t).first;
        return key ? key->value : Value{};
    }

    // Around t, the times [from, to) over which the value stays what it is
    // at t: up to the next key.
    bool steady_span(float t, float& from, float& to) const {
        const auto [low, up] = this->around(t);
        if (!this->outside_keys(t, low, up, from, to))
            from = low->time, to = up->time;
        return true;
    }

    void write(io::OStream& s) const override {
        io::write_uint8(s, 0);
        this->write_body(s);
    }
    void read(io::IStream& s) override {
        uint8_t version = 0;
        io::read_uint8(s, version);
        if (!s)
            return;
        this->read_body(s, true);
    }
};

using LinearFloatTrack = LinearInterpolator<LinearKey<float>>;
using LinearVisibilityTrack = LinearInterpolator<LinearFloatKey>;
using LinearIntTrack = LinearInterpolator<LinearKey<int32_t>>;
using LinearVectorTrack = LinearInterpolator<LinearKey<math::Vector3<float>>>;
using LinearRotationTrack = LinearInterpolator<LinearKey<math::Quaternion<float>>>;
using LinearColorTrack = LinearInterpolator<LinearKey<wendle::a3d::RgbaF>>;
using DiscreteFloatTrack = DiscreteInterpolator<DiscreteKey<float>>;
using DiscreteVisibilityTrack = DiscreteInterpolator<DiscreteFloatKey>;
using DiscreteIntTrack = DiscreteInterpolator<DiscreteKey<int32_t>>;
using DiscreteVectorTrack = DiscreteInterpolator<DiscreteKey<math::Vector3<float>>>;
using DiscreteRotationTrack = DiscreteInterpolator<DiscreteKey<math::Quaternion<float>>>;
using DiscreteStringTrack = DiscreteInterpolator<DiscreteKey<std::string>>;

// Registers the stored names and factories of the tracks that streams
// create by name. Further calls do nothing.
void register_interpolator_types();

} // namespace tavik::g
