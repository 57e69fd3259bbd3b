// Object and block records of the object streams.
#include <string>

#include "t/Log.h"
#include "t/Registry.h"
#include "t/Stream.h"

#include "io_detail.h"

namespace tavik::io {

using detail::log_io_error;

void OStream::write_object(const Object* object, const std::string& type_name, bool not_shared) {
    if (!registry().write_object_reference(*this, object, type_name, not_shared))
        return;
    if (!(flags() & lengths_recorded)) {
        object->write(*this);
        return;
    }
    const int64_t start = tell();
    write_int32(*this, -1);
    if (!*this)
        return;
    try {
        object->write(*this);
    } catch (...) {
        add_state_quietly(badbit | failbit);
        throw;
    }
    const int64_t end = tell();
    if (seek(start) == -1) {
        setstate(skippedbit);
        return;
    }
    write_int32(*this, static_cast<int32_t>(end - start - 4));
    if (!*this)
        return;
    if (seek(end) == -1)
        setstate(failbit);
}

void OStream::write_block(const void* data, int32_t size, const std::string& type_name,
                          bool not_shared) {
    if (!registry().write_object_reference(*this, data, type_name, not_shared))
        return;
    write_int32(*this, size);
    if (size > 0)
        write(data, static_cast<std::size_t>(size));
}

bool IStream::skip(uint32_t n) {
    if (!(flags() & lengths_recorded)) {
        log_io_error("Failed to skip object.");
        setstate(failbit);
        return false;
    }
    if (n == 0xFFFFFFFFu) {
        log_io_error("Data length is not available for skipping.");
        setstate(failbit);
        return false;
    }
    const int64_t at = tell();
    const int64_t left = bytes_left();
    if (at == -1 || (left >= 0 && static_cast<int64_t>(n) > left) ||
        seek(at + static_cast<int64_t>(n)) == -1) {
        log_io_error("Seek failed while skipping data.");
        setstate(failbit);
        return false;
    }
    return true;
}

bool IStream::skip_object_body() {
    uint32_t n = 0;
    read_uint32(*this, n);
    if (!*this)
        return false;
    return skip(n);
}

} // namespace tavik::io
