// The pieces the game's records share in object streams: string containers,
// points, and the checks a reader makes of the positions, sizes, indexes and
// location names it reads. Shared objects travel through t/SharedStream.h,
// which comes with this header (items: write_item in items/InventoryItem.h).
#pragma once
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "t/math/Vector2.h"
#include "t/SharedStream.h"
#include "t/Stream.h"

namespace tavik::io {

// An int32 count, then the strings.
void write_string_vector(OStream& stream, const std::vector<std::string>& values);
void write_string_list(OStream& stream, const std::list<std::string>& values);
// The readers empty the container first; a count of -2 is followed by the
// real count; a count beyond the bytes left fails the stream.
void read_string_vector(IStream& stream, std::vector<std::string>& values);
void read_string_list(IStream& stream, std::list<std::string>& values);

// Sets and maps of strings: an int32 count, then the elements (a map: key,
// then int32 value) in ascending byte order. The readers empty the container,
// take no -2 marker and stop at the first failed read; a repeated map key
// keeps the last value.
void write_string_set(OStream& stream, const std::set<std::string>& values);
void read_string_set(IStream& stream, std::set<std::string>& values);
void write_string_int_map(OStream& stream, const std::map<std::string, int32_t>& values);
void read_string_int_map(IStream& stream, std::map<std::string, int32_t>& values);

// A point as two int32, x then y. The reader changes the point only when both
// were read.
void write_point(OStream& stream, const math::Point2<int>& point);
void read_point(IStream& stream, math::Point2<int>& point);

} // namespace tavik::io

namespace tavik::quorvanel {

// The farm's field is 800 x 600. Positions and sizes read from a record are
// checked as they are read: a position must be finite and lie no further
// than one field's size outside the field (things arrive from beyond its
// edge and fly to storages above it); a size must lie between 0 and the
// field's size. Anything else is a damaged field: the stream fails with a
// log line naming `what`. The checks return whether the value passed.
inline constexpr int kFieldWidth = 800;
inline constexpr int kFieldHeight = 600;
bool check_field_point(io::IStream& stream, double x, double y, const char* what);
bool check_field_size(io::IStream& stream, int32_t width, int32_t height, const char* what);
// An index into a table of `count` entries (`lowest` may be -1 where the
// record stores "none").
bool check_index(io::IStream& stream, int32_t index, int32_t lowest, int32_t count,
                 const char* what);
// A location name names a file of the location folder: it is not empty and
// holds no folder separator and no "..".
bool check_location_name(io::IStream& stream, const std::string& name);
// A point read as io::read_point, then checked as a position on the field.
void read_field_point(io::IStream& stream, math::Point2<int>& point, const char* what);

// The least number of bytes a shared reference takes in a stream: the two
// 12-byte references of an object met before.
inline constexpr int64_t kSharedReferenceBytes = 24;

} // namespace tavik::quorvanel
