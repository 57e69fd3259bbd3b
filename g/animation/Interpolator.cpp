/*
 * Supplies what the track templates call for their values: the rotation blend between two keys,
 * the stream form of each value type, and the names by which streams create tracks. A key's value
 * type picks the read and write overloads, and each pair must agree on field order, since nothing
 * written here labels the fields.
 */
#include "g/animation/Interpolator.h"

#include <cmath>
#include <mutex>

#include "t/Factory.h"

namespace tavik::g {

math::Quaternion<float> quaternion_slerp(const math::Quaternion<float>& a,
                                         const math::Quaternion<float>& b_in, float f) {
    float d = a.x * b_in.x + a.y * b_in.y + a.z * b_in.z + a.w * b_in.w;
    math::Quaternion<float> b = b_in;
    // q and -q are the same rotation, so negating b puts the blend on the shorter arc. For a = (0,
    // 0, 0, 1) and b = (0, 0, 0, -1), d becomes 1 and the result stays a; without the flip, half
    // way would sum to zero.
    if (d < 0) {
        d = -d;
        b = {-b_in.x, -b_in.y, -b_in.z, -b_in.w};
    }
    float s0, s1;
    // Below d = 0.99 the angle is over about 0.14 rad, which keeps the sine divisor away from
    // zero; at d = 0 and f = 0.5 both weights are about 0.707. Closer rotations get linear
    // weights, which also keeps a d rounded above 1 out of acos, where it would give NaN.
    if (1.0f - d > 0.01f) {
        const float w = std::acos(d);
        const float s = std::sin(w);
        s0 = static_cast<float>(std::sin((1.0f - f) * w)) / s;
        s1 = static_cast<float>(std::sin(f * w)) / s;
    } else {
        s0 = 1.0f - f;
        s1 = f;
    }
    return {s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w};
}

namespace key_io {

void read_value(io::IStream& s, float& v) {
    io::read_float(s, v);
}
void read_value(io::IStream& s, int32_t& v) {
    io::read_int32(s, v);
}
void read_value(io::IStream& s, math::Vector3<float>& v) {
    io::read_float(s, v.x);
    io::read_float(s, v.y);
    io::read_float(s, v.z);
}
void read_value(io::IStream& s, math::Quaternion<float>& v) {
    io::read_float(s, v.x);
    io::read_float(s, v.y);
    io::read_float(s, v.z);
    io::read_float(s, v.w);
}
void read_value(io::IStream& s, wendle::a3d::RgbaF& v) {
    io::read_float(s, v.r);
    io::read_float(s, v.g);
    io::read_float(s, v.b);
    io::read_float(s, v.a);
}
void read_value(io::IStream& s, std::string& v) {
    io::read_string(s, v);
}
void write_value(io::OStream& s, float v) {
    io::write_float(s, v);
}
// Without this overload an int32_t would silently convert to float, be stored in that form and
// lose precision beyond 2^24.
void write_value(io::OStream& s, int32_t v) {
    io::write_int32(s, v);
}
void write_value(io::OStream& s, const math::Vector3<float>& v) {
    io::write_float(s, v.x);
    io::write_float(s, v.y);
    io::write_float(s, v.z);
}
void write_value(io::OStream& s, const math::Quaternion<float>& v) {
    io::write_float(s, v.x);
    io::write_float(s, v.y);
    io::write_float(s, v.z);
    io::write_float(s, v.w);
}
void write_value(io::OStream& s, const wendle::a3d::RgbaF& v) {
    io::write_float(s, v.r);
    io::write_float(s, v.g);
    io::write_float(s, v.b);
    io::write_float(s, v.a);
}
void write_value(io::OStream& s, const std::string& v) {
    io::write_string(s, v);
}

} // namespace key_io

void register_interpolator_types() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Streams look tracks up by these names, so each must match to the character, spaces
        // included; adjacent literals join into one string.
        static Factory<LinearFloatTrack, 3> linear_float(
            "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<float> >");
        static Factory<LinearVectorTrack, 3> linear_vector(
            "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<class "
            "tavik::math::Vector3<float> > >");
        static Factory<LinearRotationTrack, 3> linear_rotation(
            "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<class "
            "tavik::math::Quaternion<float> > >");
        static Factory<DiscreteVectorTrack, 3> discrete_vector(
            "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteKey<class "
            "tavik::math::Vector3<float> > >");
        static Factory<DiscreteRotationTrack, 3> discrete_rotation(
            "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteKey<class "
            "tavik::math::Quaternion<float> > >");
        // LinearFloatKey is a type of its own, so this track has a separate name from linear_float
        // although both blend floats alike.
        static Factory<LinearVisibilityTrack, 3> linear_visibility(
            "class tavik::g::LinearInterpolator<struct tavik::g::LinearFloatKey>");
        static Factory<DiscreteStringTrack, 3> discrete_string(
            "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteKey<class "
            "std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > > "
            ">");
        static Factory<DiscreteVisibilityTrack, 3> discrete_visibility(
            "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteFloatKey>");
        static Factory<LinearColorTrack, 3> linear_color(
            "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<struct "
            "tavik::wendle::a3d::RgbaF> >");
    });
}

} // namespace tavik::g
