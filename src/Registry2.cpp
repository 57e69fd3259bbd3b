/*
 * Writes and reads the factory field of a record. A new name is stored as 0, its length and its
 * bytes, a known one as its id alone: if "Foo" is the first name, it goes out as 0, 3, Foo and
 * afterwards as 1. Reading undoes this through the helpers of BasicRegistry, whose table must grow
 * in the same order.
 */
#include "t/Raise.h"
#include "t/Registry.h"

#include "io_detail.h"

namespace tavik::io {

using detail::log_io_error;

bool Registry2::write_factory(OStream& stream, const std::string& type_name) {
    if (const uint32_t id = name_id(type_name)) {
        write_uint32(stream, id);
        if (!stream) {
            log_io_error("Failed to write factory id.");
            return false;
        }
        return true;
    }
    if (type_name.empty())
        raise(SourceLocation{__FILE__, 45, "tavik::io::Registry2::write_factory"},
              Exception("Invalid attempt to store empty factory name."));
    bool ok = false;
    if (type_name.size() <= max_name_length) {
        write_int32(stream, 0);
        ok = stream && write_name(stream, type_name);
    } else {
        stream.setstate(Stream::failbit);
    }
    if (!ok) {
        log_io_error("Failed to write factory name.");
        return false;
    }
    // Only a name that was written whole gets an id, since the reader numbers just the names it
    // has read.
    enter_name(type_name);
    return true;
}

AbstractFactory* Registry2::read_factory(IStream& stream, bool needed) {
    int32_t id = 0;
    read_int32(stream, id);
    if (!stream)
        return nullptr;
    if (id != 0)
        return factory_by_id(stream, id);
    int32_t length = 0;
    read_int32(stream, length);
    if (!stream) {
        log_io_error("Failed to read factory name length.");
        return nullptr;
    }
    return read_factory_name(stream, length, needed);
}

} // namespace tavik::io
