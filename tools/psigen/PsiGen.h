// psigen: writes the 128-byte particle settings file from a description.
//
//   psigen DESCRIPTION OUT.psi
//
// One statement per field, named as the emitter names it: emission (whole
// number), lifetime, life_min, life_max, direction, spread (radians),
// relative (0 or 1), speed_min, speed_max, gravity_min, gravity_max,
// radial_min, radial_max, tangential_min, tangential_max (as the skin's
// loader reads them: 100 times the per-step value), size_start, size_end,
// size_var, spin_start, spin_end, spin_var, color_start R G B A,
// color_end R G B A, color_var, alpha_var. Fields not named are 0.
#pragma once
#include <string>
#include <vector>

#include "Description.h"

namespace psigen {

inline constexpr std::size_t kFileSize = 128;

// The file's bytes, fields little-endian at their offsets. Throws
// contentdesc::DescriptionError naming the line.
std::string build(const contentdesc::Description& description);
int Run(const std::vector<std::string>& args, std::string& message);

} // namespace psigen
