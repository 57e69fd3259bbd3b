/*
 * Turns string containers and points into stream records and checks values after they are read.
 * The checks share the stream's fail state: on a stream that has already failed they return false
 * at once, and a bad value logs a line and sets failbit, so the first damage is logged and later
 * checks of that stream stay silent.
 */
#include "game/saving/StreamBindings.h"

#include <cmath>
#include <string>

#include "t/Log.h"

namespace tavik::io {

void write_string_set(OStream& stream, const std::set<std::string>& values) {
    write_container(stream, values);
}

void read_string_set(IStream& stream, std::set<std::string>& values) {
    read_set(stream, values);
}

void write_string_int_map(OStream& stream, const std::map<std::string, int32_t>& values) {
    write_map(stream, values);
}

void read_string_int_map(IStream& stream, std::map<std::string, int32_t>& values) {
    read_map(stream, values);
}

void write_string_vector(OStream& stream, const std::vector<std::string>& values) {
    write_container(stream, values);
}

void write_string_list(OStream& stream, const std::list<std::string>& values) {
    write_container(stream, values);
}

void read_string_vector(IStream& stream, std::vector<std::string>& values) {
    read_list(stream, values);
}

void read_string_list(IStream& stream, std::list<std::string>& values) {
    read_list(stream, values);
}

void write_point(OStream& stream, const math::Point2<int>& point) {
    write_int32(stream, point.x);
    write_int32(stream, point.y);
}

void read_point(IStream& stream, math::Point2<int>& point) {
    int32_t x = 0;
    int32_t y = 0;
    read_int32(stream, x);
    read_int32(stream, y);
    // Both numbers go through locals, so a record cut off after x leaves the caller's point whole
    // instead of half replaced.
    if (stream)
        point = {x, y};
}

} // namespace tavik::io

namespace tavik::quorvanel {

namespace {

bool fail_damaged(io::IStream& stream, const char* what) {
    log_text_entry(io::io_error_log, std::string("Damaged ") + what + " in a saved record.")
        << std::endl;
    stream.setstate(io::Stream::failbit);
    return false;
}

bool within(double v, double extent) {
    // For the width of 800 this accepts -800 to 1600, both ends included.
    return std::isfinite(v) && v >= -extent && v <= 2.0 * extent;
}

} // namespace

bool check_field_point(io::IStream& stream, double x, double y, const char* what) {
    if (!stream)
        return false;
    return (within(x, kFieldWidth) && within(y, kFieldHeight)) || fail_damaged(stream, what);
}

bool check_field_size(io::IStream& stream, int32_t width, int32_t height, const char* what) {
    if (!stream)
        return false;
    return (width >= 0 && width <= kFieldWidth && height >= 0 && height <= kFieldHeight) ||
           fail_damaged(stream, what);
}

bool check_index(io::IStream& stream, int32_t index, int32_t lowest, int32_t count,
                 const char* what) {
    if (!stream)
        return false;
    // With lowest -1 and count 4, the indexes -1 to 3 pass and 4 fails; with count 0 only -1 is
    // left.
    return (index >= lowest && index < count) || fail_damaged(stream, what);
}

bool check_location_name(io::IStream& stream, const std::string& name) {
    if (!stream)
        return false;
    // A zero character is refused too, because a path used as a C string would end there and name
    // a different file. ".." is refused anywhere, even in "a..b".
    const bool plain = !name.empty() && name.find_first_of("/\\") == std::string::npos &&
                       name.find("..") == std::string::npos &&
                       name.find('\0') == std::string::npos;
    return plain || fail_damaged(stream, "location name");
}

void read_field_point(io::IStream& stream, math::Point2<int>& point, const char* what) {
    // Starts as a copy and is stored back only after the check, so a damaged position leaves the
    // caller's point unchanged.
    math::Point2<int> read = point;
    io::read_point(stream, read);
    if (check_field_point(stream, read.x, read.y, what))
        point = read;
}

} // namespace tavik::quorvanel
