// The weather of a farm day. The values are the numbers saved games hold and
// the places of the kinds in the weather factors' lists (WeatherCoefficients).
#pragma once
#include <cstdint>

namespace tavik::quorvanel {

enum class WeatherKind : int32_t {
    normal = 0,
    sun = 1,
    rain = 2,
};

// The kind's number in saved games and its place in the factors' lists.
constexpr int32_t weather_index(WeatherKind kind) {
    return static_cast<int32_t>(kind);
}

} // namespace tavik::quorvanel
