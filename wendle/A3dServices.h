// The process-wide objects of the 3D scene services, released as the
// application closes. The services keep none yet: the release does nothing.
#pragma once

namespace tavik::wendle {

inline void release_a3d_services() {}

} // namespace tavik::wendle
