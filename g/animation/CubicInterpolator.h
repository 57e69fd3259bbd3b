// A Kochanek-Bartels curve through 2-D points over time: keys ordered by time
// (a key added at the time of an existing one goes after it), joined by cubic
// Hermite segments whose inner tangents follow the bias, tension and
// continuity, and whose outer tangents are either fixed or the first and last
// chords. A key's tangents are computed when it is first used after a change
// and kept until the next change. The record is version 1, the three
// parameters, the keys (point, time, outgoing and incoming tangents, each
// float written on its own), a reserved byte, the two fixed flags and the two
// end tangents; reading bounds the key count by the bytes left and reserves
// nothing from it. An interpolator without keys answers a zero point.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

#include "t/math/Vector2.h"
#include "t/Registry.h"

namespace tavik::g {

template <class V> class CubicInterpolator : public io::Object {
public:
    struct Key {
        float time = 0;
        V point{};
        // The change count the tangents were computed at; -1 forces it.
        int32_t changes = -1;
        V outgoing{};
        V incoming{};
    };
    using Keys = std::multimap<float, Key>;

    CubicInterpolator() = default;
    CubicInterpolator(const CubicInterpolator&) = default;
    CubicInterpolator& operator=(const CubicInterpolator&) = default;
    ~CubicInterpolator() override = default;

    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    void add_key(float time, const V& point);
    void clear() { keys_.clear(); }
    void set_bias(float b) {
        bias_ = b;
        ++changes_;
    }
    void set_tension(float t) {
        tension_ = t;
        ++changes_;
    }
    void set_continuity(float c) {
        continuity_ = c;
        ++changes_;
    }
    // Each also marks its tangent fixed.
    void set_start_tangent(const V& v) {
        start_tangent_ = v;
        start_fixed_ = true;
        ++changes_;
    }
    void set_end_tangent(const V& v) {
        end_tangent_ = v;
        end_fixed_ = true;
        ++changes_;
    }

    V value(float t) const;

    float bias() const { return bias_; }
    float tension() const { return tension_; }
    float continuity() const { return continuity_; }
    int32_t change_count() const { return changes_; }
    std::size_t key_count() const { return keys_.size(); }
    const Keys& keys() const { return keys_; }
    // The outgoing and incoming tangents of the index-th key, brought up to
    // date first.
    std::pair<V, V> tangents(std::size_t index) const;

private:
    void update_tangents(typename Keys::iterator key) const;

    mutable Keys keys_;
    float bias_ = 0;
    float tension_ = 0;
    float continuity_ = 0;
    bool start_fixed_ = false;
    bool end_fixed_ = false;
    V start_tangent_{};
    V end_tangent_{};
    int32_t changes_ = 0;
};

extern template class CubicInterpolator<math::Vector2<float>>;

} // namespace tavik::g
