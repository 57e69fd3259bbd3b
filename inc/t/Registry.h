// Object records of the object streams: serialisable objects, the per-stream
// registries that let a shared object travel once and as a 12-byte reference
// afterwards, and the factory references in the two stream formats.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "t/Exception.h"
#include "t/Stream.h"

namespace tavik {

class PtrRefs;

namespace io {

// A serialisable object: travels as an object record.
class Object {
public:
    virtual void write(OStream& stream) const = 0;
    virtual void read(IStream& stream) = 0;
    virtual ~Object();
};

// What a record id stands for in a stream: an object or a raw memory block.
enum class RecordKind : uint8_t { object, block };

// Error links of damaged factory references.
class InvalidFactoryIdError : public ErrorInfo {
public:
    InvalidFactoryIdError(int32_t id, std::size_t size);
    std::size_t format(char* buffer, std::size_t size) const override;

private:
    std::string text_;
};

class InvalidFactoryNameLengthError : public ErrorInfo {
public:
    explicit InvalidFactoryNameLengthError(int32_t length);
    std::size_t format(char* buffer, std::size_t size) const override;

private:
    std::string text_;
};

// The tables of one stream.
class Registry {
public:
    struct ReadResult {
        void* object = nullptr;
        AbstractFactory* factory = nullptr;
        // Whether a missing factory is worth a warning.
        bool factory_needed = true;
    };

    virtual ~Registry();
    virtual void clear();
    virtual void clear_objects() = 0;
    virtual void clear_factories() = 0;
    // Writes the reference of key; true when the body must follow.
    virtual bool write_object_reference(OStream& stream, const void* key,
                                        const std::string& type_name, bool not_shared) = 0;
    // Reads a reference; true when a new record's body follows. A known id
    // of the other kind fails the stream.
    virtual bool read_object_reference(IStream& stream, ReadResult& result, uint32_t& id,
                                       RecordKind kind = RecordKind::object) = 0;
    virtual void remember_object(void* object, uint32_t id,
                                 RecordKind kind = RecordKind::object) = 0;
    virtual void forget_object(uint32_t id) = 0;
    virtual bool skip_object_reference(IStream& stream) = 0;
    // The object a count block read under id belongs to (null when none).
    virtual void remember_block_owner(uint32_t id, const void* owner) = 0;
    virtual const void* block_owner(uint32_t id) const = 0;
};

class BasicRegistry : public Registry {
public:
    static constexpr uint32_t reference_marker = 0xFFFFFF01u;
    static constexpr uint32_t max_name_length = 4096;

    void clear() override;
    void clear_objects() override;
    void clear_factories() override;
    bool write_object_reference(OStream& stream, const void* key, const std::string& type_name,
                                bool not_shared) override;
    bool read_object_reference(IStream& stream, ReadResult& result, uint32_t& id,
                               RecordKind kind = RecordKind::object) override;
    void remember_object(void* object, uint32_t id, RecordKind kind = RecordKind::object) override;
    void forget_object(uint32_t id) override;
    bool skip_object_reference(IStream& stream) override;
    void remember_block_owner(uint32_t id, const void* owner) override;
    const void* block_owner(uint32_t id) const override;

    virtual bool write_factory(OStream& stream, const std::string& type_name) = 0;
    virtual AbstractFactory* read_factory(IStream& stream, bool needed) = 0;

    std::size_t factory_count() const { return factories_.size(); }
    std::size_t names_written() const { return names_written_.size(); }

protected:
    // Reads a name of the given length, looks its factory up and appends it
    // to the factory table.
    AbstractFactory* read_factory_name(IStream& stream, int32_t length, bool needed);
    // The entry of a factory id, or null with the stream failed.
    AbstractFactory* factory_by_id(IStream& stream, int32_t id);
    bool write_name(OStream& stream, const std::string& type_name);
    void enter_name(const std::string& type_name);
    uint32_t name_id(const std::string& type_name) const;

private:
    // Reads marker and id; false for a null reference or a failure.
    bool read_reference_id(IStream& stream, uint32_t& id);

    struct ReadEntry {
        void* object;
        RecordKind kind;
    };
    std::unordered_map<uint32_t, ReadEntry> objects_read_;
    std::unordered_map<uint32_t, const void*> block_owners_;
    std::vector<AbstractFactory*> factories_;
    std::unordered_map<const void*, uint32_t> objects_written_;
    std::unordered_map<std::string, uint32_t> names_written_;
    uint32_t next_id_ = 2;
};

// Factory references of streams with header.
class Registry2 : public BasicRegistry {
public:
    bool write_factory(OStream& stream, const std::string& type_name) override;
    AbstractFactory* read_factory(IStream& stream, bool needed) override;
};

// Factory references of legacy streams without header.
class Registry1 : public BasicRegistry {
public:
    bool write_factory(OStream& stream, const std::string& type_name) override;
    AbstractFactory* read_factory(IStream& stream, bool needed) override;
};

namespace stream {

// The stream's table of objects that travel as std::shared_ptr: each object
// pairs its std::shared_ptr with the library pointer that carries it through
// the stream. Keys are the objects' full addresses.
class BoostRegistry {
public:
    struct Entry {
        std::shared_ptr<Object> shared;
        void* object = nullptr;
        PtrRefs* block = nullptr;
        // Gives up the weak count that the table holds on the block.
        void (*release_weak)(PtrRefs*) = nullptr;
    };

    BoostRegistry() = default;
    BoostRegistry(const BoostRegistry&) = delete;
    BoostRegistry& operator=(const BoostRegistry&) = delete;
    // Each block gives up its weak count only, so the objects belong to their
    // std::shared_ptr owners alone; then those are released.
    virtual ~BoostRegistry();

    const Entry* find(const void* key) const;
    void remember(const void* key, Entry entry);

private:
    std::map<const void*, Entry> entries_;
};

} // namespace stream
} // namespace io
} // namespace tavik
