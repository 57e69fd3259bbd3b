// Small readers shared by the scene records.
#pragma once
#include <cstdint>
#include <vector>

#include "t/Stream.h"

namespace tavik::wendle::a3d {

// A vector's count, after the marker -2 when there is one; false when the
// stream failed or the count is negative or does not fit the bytes left at
// `least` bytes an element.
bool read_vector_count(io::IStream& s, int32_t& count, int64_t least);

// An index list of uint16, or of int32 narrowed to their low 16 bits.
void read_index_list(io::IStream& s, std::vector<uint16_t>& out, bool wide);

} // namespace tavik::wendle::a3d
