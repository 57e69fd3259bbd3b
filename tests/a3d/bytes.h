// Little-endian record pieces for the scene record tests.
#pragma once
#include <cstdint>
#include <string>

#include "core/stream_helpers.h"

namespace a3d_test {

inline std::string i32(int32_t v) {
    return tavik::test::bytes_of(v);
}
inline std::string f32(float v) {
    return tavik::test::bytes_of(v);
}
// A stream string: int32 length and the bytes.
inline std::string str(const std::string& s) {
    return i32(static_cast<int32_t>(s.size())) + s;
}

} // namespace a3d_test
