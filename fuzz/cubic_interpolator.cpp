// A cubic interpolator read from an object stream, then evaluated across and
// beyond its keys and written again.
#include <g/animation/CubicInterpolator.h>

#include <sstream>

#include "fuzz_support.h"
#include "t/Stream.h"

namespace {
using Curve = tavik::g::CubicInterpolator<tavik::math::Vector2<float>>;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&bytes);
    // With this mask a failed read can surface as an exception, while a failure outside the mask
    // only sets the state; hence both the catch and the fail() check before the curve is used.
    in.exceptions(tavik::io::Stream::program_mask);
    Curve curve;
    try {
        curve.read(in);
    } catch (const std::exception&) {
        return 0;
    }
    if (in.fail())
        return 0;
    qv_fuzz::tell(curve.key_count() > 1 ? "segments" : "no segment");
    // The step of 1/8 is exact in a float, so the loop takes 32 samples from -1 to 2.875 without
    // drift and meets the seed's keys at 0, 0.5 and 1 exactly.
    for (float t = -1.0f; t < 3.0f; t += 0.125f)
        curve.value(t);
    for (std::size_t i = 0; i < curve.key_count(); ++i)
        curve.tangents(i);
    std::stringbuf out(std::ios::out | std::ios::binary);
    tavik::io::OStream stream;
    stream.attach(&out);
    curve.write(stream);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    Curve curve;
    curve.set_start_tangent({0, 0});
    curve.set_end_tangent({0, 0});
    // Three keys give two segments, so the seed covers the inside of a curve as well as its ends.
    curve.add_key(0.0f, {0, 0});
    curve.add_key(0.5f, {50, -50});
    curve.add_key(1.0f, {100, 0});
    std::stringbuf out(std::ios::out | std::ios::binary);
    tavik::io::OStream stream;
    stream.attach(&out);
    curve.write(stream);
    stream.detach();
    seeds.add("arc", out.str());
}
