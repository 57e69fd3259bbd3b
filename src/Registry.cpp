/*
 * Numbers the objects and factory names of a stream so that a repeated one is stored as a short
 * id. The writing side looks up a key, writes the reference and asks for a body only when the
 * object is new; the reading side mirrors it field by field. Id 0 stands for null, 1 for an
 * unshared object that enters no table, and shared objects count from 2. Writer and reader must
 * clear at the same point in the stream, or their ids drift apart.
 */
#include "t/Registry.h"

#include <cstring>

#include "io_detail.h"
#include "t/Factory.h"
#include "t/Log.h"
#include "t/TypeName.h"

namespace tavik::io {
namespace {

// Runs during static initialisation. The name table it fills is a function-local static in
// TypeName.cpp, so the order in which source files initialise does not matter.
struct RegisterNames {
    RegisterNames() {
        register_type_name(typeid(InvalidFactoryIdError), "class tavik::io::InvalidFactoryIdError");
        register_type_name(typeid(InvalidFactoryNameLengthError),
                           "class tavik::io::InvalidFactoryNameLengthError");
    }
} g_register_names;

// The first word of a record. After kMarkerNew come the id and a reserved word, after the other
// two only the id. A record without marker starts with its id, so an id must stay below these
// values.
constexpr uint32_t kMarkerOld = 0xFFFFFF00u;
constexpr uint32_t kMarkerNew = 0xFFFFFF01u;
constexpr uint32_t kMarkerShort = 0xFFFFFF02u;

std::size_t format_text(const ErrorInfo& self, const std::string& text, char* buffer,
                        std::size_t size) {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t used = append_text(buffer, size, 0, text.c_str());
    // The base text is added only if there is room beyond the terminator. The qualified call
    // selects ErrorInfo's own version; a virtual call would land in the override that called this
    // helper.
    if (used < size - 1)
        used += self.ErrorInfo::format(buffer + used, size - used);
    return used;
}

} // namespace

namespace detail {

void log_io_error(const std::string& text) {
    log_text_entry(io_error_log, text) << std::endl;
}

void log_io_warning(const std::string& text) {
    log_text_entry(io_warning_log, text) << std::endl;
}

AbstractFactory* find_factory_named(const std::string& name) {
    return find_factory(name);
}

} // namespace detail

using detail::find_factory_named;
using detail::log_io_error;
using detail::log_io_warning;

Object::~Object() = default;

InvalidFactoryIdError::InvalidFactoryIdError(int32_t id, std::size_t size)
    : text_("Invalid factory id (" + std::to_string(id) + ") while loading object. There are " +
            std::to_string(size) + " factories loaded at this time.") {}

std::size_t InvalidFactoryIdError::format(char* buffer, std::size_t size) const {
    return format_text(*this, text_, buffer, size);
}

InvalidFactoryNameLengthError::InvalidFactoryNameLengthError(int32_t length)
    : text_("Invalid factory name length (" + std::to_string(length) + ").") {}

std::size_t InvalidFactoryNameLengthError::format(char* buffer, std::size_t size) const {
    return format_text(*this, text_, buffer, size);
}

// ---- Registry ----------------------------------------------------------------

Registry::~Registry() = default;

void Registry::clear() {
    clear_objects();
    clear_factories();
}

void BasicRegistry::clear() {
    clear_objects();
    clear_factories();
}

void BasicRegistry::clear_objects() {
    objects_read_.clear();
    block_owners_.clear();
    objects_written_.clear();
    next_id_ = 2;
}

// factories_ serves reading and names_written_ writing. Both number names by their size, so
// emptying them restarts the ids at 1.
void BasicRegistry::clear_factories() {
    factories_.clear();
    names_written_.clear();
}

// True tells the caller to write the body next. For the first shared object after clear() the
// output is marker, 2, 0 and the factory; the same key again gives marker, 2, 0 and false. False
// also covers null and a failure, which only the stream state sets apart.
bool BasicRegistry::write_object_reference(OStream& stream, const void* key,
                                           const std::string& type_name, bool not_shared) {
    write_uint32(stream, kMarkerNew);
    uint32_t id = 1;
    bool known = false;
    if (!not_shared) {
        if (!key) {
            id = 0;
        } else if (const auto it = objects_written_.find(key); it != objects_written_.end()) {
            id = it->second;
            known = true;
        } else {
            id = next_id_;
        }
    }
    write_uint32(stream, id);
    if (!stream)
        return false;
    write_int32(stream, 0);
    if (!stream)
        return false;
    if (!not_shared && (!key || known))
        return false;
    if (!write_factory(stream, type_name))
        return false;
    if (!not_shared) {
        // Entered after the factory is written, so a failed write uses up no id, and before the
        // caller writes the body, so a reference back to the object from inside its body becomes a
        // plain id.
        objects_written_.emplace(key, id);
        ++next_id_;
    }
    return true;
}

// False means either a null reference, with id 0 and a good stream, or a failed read.
bool BasicRegistry::read_reference_id(IStream& stream, uint32_t& id) {
    id = 0;
    uint32_t marker = 0;
    read_uint32(stream, marker);
    if (!stream)
        return false;
    if (marker != kMarkerOld && marker != kMarkerNew && marker != kMarkerShort) {
        // An old record without marker: the word read is the id. The step
        // back is relative, which every input buffer offers (the pak layer's
        // has no absolute seek).
        std::streambuf* buffer = stream.rdbuf();
        if (!buffer ||
            buffer->pubseekoff(-4, std::ios_base::cur, std::ios_base::in) == std::streambuf::pos_type(-1)) {
            stream.setstate(Stream::failbit);
            return false;
        }
        marker = kMarkerOld;
    }
    uint32_t value = 0;
    read_uint32(stream, value);
    if (!stream)
        return false;
    if (marker == kMarkerNew) {
        int32_t reserved = 0;
        read_int32(stream, reserved);
        if (!stream)
            return false;
    }
    id = value;
    return value != 0;
}

// Mirrors write_object_reference. True means a new record whose body follows, and the caller must
// then call remember_object. On false the stream has failed, the reference was null, or the id was
// known and result.object holds the earlier pointer, which is null for a skipped record.
bool BasicRegistry::read_object_reference(IStream& stream, ReadResult& result, uint32_t& id,
                                          RecordKind kind) {
    if (!read_reference_id(stream, id))
        return false;
    if (id != 1) {
        if (const auto it = objects_read_.find(id); it != objects_read_.end()) {
            if (it->second.kind != kind) {
                log_io_error("Record id " + std::to_string(id) +
                             (kind == RecordKind::block ? " names an object, not a block."
                                                        : " names a block, not an object."));
                stream.setstate(Stream::failbit);
                return false;
            }
            result.object = it->second.object;
            return false;
        }
    }
    // The factory field is read even when the caller brought a factory, since it must be consumed
    // and a new name must take its number.
    AbstractFactory* factory =
        read_factory(stream, result.factory == nullptr && result.factory_needed);
    if (!stream)
        return false;
    if (!result.factory)
        result.factory = factory;
    return true;
}

// Enters nothing in objects_read_, yet reads the factory field of a new record so that later
// factory ids stay right.
bool BasicRegistry::skip_object_reference(IStream& stream) {
    uint32_t id = 0;
    if (!read_reference_id(stream, id))
        return false;
    if (id != 1 && objects_read_.count(id))
        return true;
    read_factory(stream, false);
    return static_cast<bool>(stream);
}

// Unshared records share id 1, so storing them would make one overwrite another.
void BasicRegistry::remember_object(void* object, uint32_t id, RecordKind kind) {
    if (id == 1)
        return;
    objects_read_[id] = ReadEntry{object, kind};
}

void BasicRegistry::forget_object(uint32_t id) {
    if (id == 1)
        return;
    objects_read_.erase(id);
    block_owners_.erase(id);
}

void BasicRegistry::remember_block_owner(uint32_t id, const void* owner) {
    if (id != 1)
        block_owners_[id] = owner;
}

const void* BasicRegistry::block_owner(uint32_t id) const {
    const auto it = block_owners_.find(id);
    return it == block_owners_.end() ? nullptr : it->second;
}

// Ids count from 1: with three names loaded, 1 to 3 are valid, while 0, 4 and negatives fail the
// stream. A valid id can still give null, for a name that had no factory.
AbstractFactory* BasicRegistry::factory_by_id(IStream& stream, int32_t id) {
    if (id >= 1 && static_cast<std::size_t>(id) <= factories_.size())
        return factories_[static_cast<std::size_t>(id) - 1];
    const std::string size = std::to_string(factories_.size());
    log_io_error("Invalid factory id (" + std::to_string(id) +
                 ") while loading object. There are " + size + " factories loaded at the time.");
    const InvalidFactoryIdError info(id, factories_.size());
    stream.setstate(Stream::failbit, &info);
    return nullptr;
}

AbstractFactory* BasicRegistry::read_factory_name(IStream& stream, int32_t length, bool needed) {
    // The cast turns a negative length into a huge one, -1 into 4294967295, so the upper bound
    // catches it too.
    const uint32_t unsigned_length = static_cast<uint32_t>(length);
    if (unsigned_length == 0 || unsigned_length > max_name_length) {
        log_io_error("Invalid factory name length (" + std::to_string(length) + ").");
        const InvalidFactoryNameLengthError info(length);
        stream.setstate(Stream::failbit, &info);
        return nullptr;
    }
    std::string name(unsigned_length, '\0');
    stream.read(name.data(), unsigned_length);
    if (!stream) {
        log_io_error("Reading factory name failed.");
        return nullptr;
    }
    name.resize(std::strlen(name.c_str()));
    AbstractFactory* factory = find_factory_named(name);
    // A null goes in as well: each name read takes a slot, or the ids of later names would point
    // to the wrong factory.
    factories_.push_back(factory);
    if (!factory && needed)
        log_io_warning("`" + name + "' factory not found.");
    return factory;
}

bool BasicRegistry::write_name(OStream& stream, const std::string& type_name) {
    write_int32(stream, static_cast<int32_t>(type_name.size()));
    if (!stream)
        return false;
    stream.write(type_name.data(), type_name.size());
    return static_cast<bool>(stream);
}

void BasicRegistry::enter_name(const std::string& type_name) {
    // The first name gets 1, matching the reader's slot order and leaving 0 free for name_id to
    // report an unknown name.
    const uint32_t id = static_cast<uint32_t>(names_written_.size()) + 1;
    names_written_.emplace(type_name, id);
}

uint32_t BasicRegistry::name_id(const std::string& type_name) const {
    const auto it = names_written_.find(type_name);
    return it == names_written_.end() ? 0 : it->second;
}

// ---- shared-pointer table --------------------------------------------------

namespace stream {

BoostRegistry::~BoostRegistry() {
    for (auto& [key, entry] : entries_)
        if (entry.block && entry.release_weak)
            entry.release_weak(entry.block);
    entries_.clear();
}

const BoostRegistry::Entry* BoostRegistry::find(const void* key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

void BoostRegistry::remember(const void* key, Entry entry) {
    // try_emplace leaves its argument untouched when the key exists, so entry can still be moved
    // from below.
    auto [it, inserted] = entries_.try_emplace(key, std::move(entry));
    if (!inserted) {
        if (it->second.block && it->second.release_weak)
            it->second.release_weak(it->second.block);
        it->second = std::move(entry);
    }
}

} // namespace stream
} // namespace tavik::io
