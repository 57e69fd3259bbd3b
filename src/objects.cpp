// Object and block records of the object streams.
#include <string>

#include "t/Allocator.h"
#include "t/Factory.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "t/Registry.h"
#include "t/Stream.h"

#include "io_detail.h"

namespace tavik::io {

using detail::log_io_error;

// Nothing follows the reference for a shared null, for an object already written, or after a
// failure. Otherwise comes the body, preceded by its length if the stream records lengths.
void OStream::write_object(const Object* object, const std::string& type_name, bool not_shared) {
    if (!registry().write_object_reference(*this, object, type_name, not_shared))
        return;
    if (!(flags() & lengths_recorded)) {
        object->write(*this);
        return;
    }
    const int64_t start = tell();
    // Holds the place of the length until the body's size is known. If it can't be filled in, the
    // value stays -1, which skip() refuses.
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
    // The 4 bytes of the length field don't count: start 100 and end 124 store 20.
    write_int32(*this, static_cast<int32_t>(end - start - 4));
    if (!*this)
        return;
    // Without the return to the end, the next record would overwrite the body.
    if (seek(end) == -1)
        setstate(failbit);
}

// A block carries its own size, so it gets no separate length field. A size of 0 or less is
// written alone.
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
    // A negative result turns the bounds check off and leaves the seek to decide. Otherwise a
    // length past the end is refused, such as 12 with 10 left.
    const int64_t left = bytes_left();
    // A relative seek: the pak layer's input buffer has no absolute one.
    if (at == -1 || (left >= 0 && static_cast<int64_t>(n) > left) ||
        rdbuf()->pubseekoff(static_cast<std::streamoff>(n), std::ios_base::cur, std::ios_base::in) ==
            std::streambuf::pos_type(-1)) {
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

namespace tavik::io {

// The created flag sets an object made by this call apart from a pointer that an earlier record
// produced.
IStream::RecordRead IStream::read_object_record(AbstractFactory* factory) {
    Registry& reg = registry();
    Registry::ReadResult result;
    result.factory = factory;
    RecordRead out;
    if (!reg.read_object_reference(*this, result, out.id, RecordKind::object)) {
        out.pointer = result.object;
        return out;
    }
    if (result.object)
        throw_exception("NOT IMPLEMENTED");
    AbstractFactory* f = factory ? factory : result.factory;
    if (!f) {
        if (skip_object_body()) {
            // Remembered as null so that a later reference to this id yields null instead of being
            // read as a new record.
            reg.remember_object(nullptr, out.id);
            log_text_entry(io_warning_log, "Object skipped.") << std::endl;
            setstate(skippedbit);
        }
        return out;
    }

    const bool lengths = (flags() & lengths_recorded) != 0;
    int32_t length = 0;
    if (lengths) {
        read_int32(*this, length);
        if (!*this)
            return out;
    }
    const int64_t start = tell();
    void* memory = f->create_obj();
    // The cast from void* adjusts nothing, so create_obj must return the address of the Object
    // part.
    Object* object = static_cast<Object*>(memory);
    // Entered before the body is read, so that an object inside it which refers back to this one
    // finds it.
    reg.remember_object(object, out.id);
    try {
        object->read(*this);
    } catch (...) {
        // The entry goes first so that the table keeps no pointer to freed memory. The inner catch
        // preserves the first exception and lets delete_obj run.
        try {
            reg.forget_object(out.id);
        } catch (...) {
        }
        f->delete_obj(memory);
        throw;
    }
    if (lengths) {
        const int64_t end = tell();
        const int64_t expected = start + static_cast<int64_t>(static_cast<uint32_t>(length));
        if (end == -1 || start == -1 || end != expected) {
            const char* what = (end != -1 && start != -1 && end > expected) ? "more" : "less";
            log_text_entry(error_log, "Object: " + f->name() + " - loaded " + what + " than must")
                << std::endl;
            try {
                // If this throws, no caller gets the pointer, so the object is freed here. If it
                // returns, the object is handed out with the stream failed.
                setstate(badbit | failbit);
            } catch (...) {
                f->delete_obj(memory);
                reg.forget_object(out.id);
                throw;
            }
        }
    }
    out.pointer = object;
    out.created = true;
    return out;
}

// The cast relies on read_object_reference refusing an id that was recorded as a block.
Object* IStream::read_object(AbstractFactory* factory) {
    return static_cast<Object*>(read_object_record(factory).pointer);
}

// A negative size accepts whatever valid size is stored. With discard the bytes are read and
// dropped, and the id is remembered as null.
IStream::RecordRead IStream::read_block_record(AbstractFactory* factory, int32_t size,
                                               bool discard) {
    Registry& reg = registry();
    Registry::ReadResult result;
    result.factory = factory;
    result.factory_needed = !discard;
    RecordRead out;
    if (!reg.read_object_reference(*this, result, out.id, RecordKind::block)) {
        out.pointer = result.object;
        return out;
    }
    if (result.object)
        throw_exception("NOT IMPLEMENTED");
    AbstractFactory* f = factory ? factory : result.factory;
    int32_t stored = 0;
    read_int32(*this, stored);
    if (!*this)
        return out;
    if ((size >= 0 && stored != size) || !check_count(stored)) {
        log_io_error("Invalid block size (" + std::to_string(stored) + ").");
        setstate(failbit);
        return out;
    }
    if (discard) {
        std::string scratch(static_cast<std::size_t>(stored), '\0');
        read(scratch.data(), scratch.size());
        if (*this)
            reg.remember_object(nullptr, out.id, RecordKind::block);
        return out;
    }
    void* memory = f ? f->create_obj() : Allocator::allocate(static_cast<std::size_t>(stored));
    // Memory must go back to where it came from, the factory or the Allocator.
    auto give_back = [&] {
        if (f)
            f->delete_obj(memory);
        else
            Allocator::free(memory);
    };
    try {
        read(memory, static_cast<std::size_t>(stored));
    } catch (...) {
        give_back();
        throw;
    }
    if (!*this) {
        give_back();
        return out;
    }
    // Unlike an object, a block is entered only once its bytes are in: reading raw bytes looks up
    // no ids, and a failed read leaves no entry to remove.
    reg.remember_object(memory, out.id, RecordKind::block);
    out.pointer = memory;
    out.created = true;
    return out;
}

// A known id gives the earlier pointer again, so two calls can return the same memory.
void* IStream::read_block(AbstractFactory* factory) {
    return read_block_record(factory).pointer;
}

} // namespace tavik::io
