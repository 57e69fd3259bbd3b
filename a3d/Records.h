// Small readers shared by the scene records.
#pragma once
#include <cstdint>

#include "t/Stream.h"

namespace tavik::wendle::a3d {

// A vector's count, after the marker -2 when there is one; false when the
// stream failed or the count is negative or does not fit the bytes left at
// `least` bytes an element.
bool read_vector_count(io::IStream& s, int32_t& count, int64_t least);

} // namespace tavik::wendle::a3d
