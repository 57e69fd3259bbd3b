// A colour of four floats, 1.0 full, as the 3D scenes store them.
#pragma once

namespace tavik::wendle::a3d {

struct RgbaF {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    friend constexpr bool operator==(const RgbaF&, const RgbaF&) = default;
};

} // namespace tavik::wendle::a3d
