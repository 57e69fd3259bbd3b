// Shared pointers in object streams. A library shared pointer (RefPtr<T>)
// travels as the object record followed by the record of its count block
// (name "long", size 4, stored as 0); every pointer to one object in one
// stream comes back as a pointer to one object with one block. A
// std::shared_ptr<T> travels the same way through the stream's shared-pointer
// table, so every std::shared_ptr read for one object shares one owner.
//
// T derives from tavik::io::Object; objects are stored under the registered
// name of their dynamic class (t/Factory.h registers it with the factory).
#pragma once
#include <memory>
#include <string>
#include <typeinfo>

#include "t/Log.h"
#include "t/RefPtr.h"
#include "t/Registry.h"
#include "t/Stream.h"
#include "t/TypeName.h"

namespace tavik::io {

// The stored name of an object: its dynamic class's, or T's for null; empty
// for a class without a registered name (which its write refuses).
template <class T> std::string stored_type_name(const T* object) {
    return object ? registered_type_name(typeid(*object)) : registered_type_name(typeid(T));
}

namespace detail {

// A count-block factory whose give-back deletes only the block: the object
// it would own stays with the stream's reader.
template <class T> class RefsReadFactory : public RefsIoFactory<T> {
public:
    using RefsIoFactory<T>::RefsIoFactory;
    void delete_obj(void* address) override {
        if (address)
            PtrRefs::from_use_count(static_cast<int32_t*>(address))->destroy();
    }
};

inline void release_weak(PtrRefs* block) {
    if (--block->weak_count <= 0)
        block->destroy();
}

} // namespace detail

template <class T> void write_ref_ptr(OStream& s, const RefPtr<T>& p) {
    const Object* object = p.get();
    s.write_object(object, stored_type_name<T>(p.get()), false);
    PtrRefs* refs = p.refs();
    // The count is stored as 0 and put back afterwards, also when the write raises.
    struct Restore {
        PtrRefs* refs;
        int32_t saved;
        ~Restore() {
            if (refs)
                refs->use_count = saved;
        }
    } restore{refs, refs ? refs->use_count : 0};
    if (refs)
        refs->use_count = 0;
    s.write_block(refs ? refs->use_count_address() : nullptr, 4, "long", false);
}

template <class T> void read_ref_ptr(IStream& s, RefPtr<T>& p) {
    const IStream::RecordRead record = s.read_object_record(nullptr);
    Object* object = static_cast<Object*>(record.pointer);
    T* typed = object ? dynamic_cast<T*>(object) : nullptr;
    // An object that this record made and no pointer adopts goes again.
    auto drop_new_object = [&] {
        if (record.created) {
            s.registry().forget_object(record.id);
            delete object;
        }
    };
    if (object && !typed) {
        const std::string text =
            "Object of class " + type_name_of(*object) + " is not a " + type_name(typeid(T)) + ".";
        drop_new_object();
        p.reset();
        log_text_entry(io_error_log, text) << std::endl;
        s.setstate(Stream::failbit);
        return;
    }
    detail::RefsReadFactory<T> factory(typed);
    IStream::RecordRead block;
    try {
        block = s.read_block_record(typed ? &factory : nullptr, 4, typed == nullptr);
    } catch (...) {
        drop_new_object();
        throw;
    }
    if (!s) {
        drop_new_object();
        p.reset();
        return;
    }
    if (!typed) {
        p.reset();
        return;
    }
    // A block this record made and no pointer adopts goes again; its object
    // stays with whoever else holds it.
    auto fail = [&](const char* text) {
        if (block.created) {
            s.registry().forget_object(block.id);
            factory.delete_obj(block.pointer);
        }
        drop_new_object();
        p.reset();
        log_text_entry(io_error_log, text) << std::endl;
        s.setstate(Stream::failbit);
    };
    // Every pointer to an object comes with its one block: a new block only
    // with the object's first record, a known block only for the object it
    // was read for. The stored count is the writer's 0; the counts in use
    // are the stream's own, never the file's.
    if (!block.pointer) {
        fail("Object read without its count block.");
        return;
    }
    PtrRefs* refs = PtrRefs::from_use_count(static_cast<int32_t*>(block.pointer));
    if (block.created) {
        const int32_t stored = refs->use_count;
        refs->use_count = 0;
        if (!record.created) {
            fail("New count block read for an object read before.");
            return;
        }
        if (stored != 0) {
            fail("Stored use count is not 0.");
            return;
        }
        s.registry().remember_block_owner(block.id, object);
    } else if (s.registry().block_owner(block.id) != object) {
        fail("Count block read for another object.");
        return;
    }
    p.reset(typed, refs);
}

// The library pointer stored for an object in the stream's shared-pointer
// table, or an empty one.
template <class T> RefPtr<T> find_read_ptr(Stream& s, const void* key) {
    const stream::BoostRegistry::Entry* e = s.boost_registry().find(key);
    if (!e || !e->object)
        return {};
    return RefPtr<T>(static_cast<T*>(static_cast<Object*>(e->object)), e->block);
}

// The std::shared_ptr stored for an object, or an empty one.
template <class T> std::shared_ptr<T> find_read_shared(Stream& s, const void* key) {
    const stream::BoostRegistry::Entry* e = s.boost_registry().find(key);
    return e ? std::dynamic_pointer_cast<T>(e->shared) : std::shared_ptr<T>();
}

// Stores (replaces) the entry of an object: its owner and its library pointer,
// of which the table keeps one holder.
template <class T>
void remember_read_shared(Stream& s, const void* key, const std::shared_ptr<T>& shared,
                          const RefPtr<T>& ptr) {
    stream::BoostRegistry::Entry entry;
    entry.shared = shared;
    entry.object = static_cast<Object*>(ptr.get());
    entry.block = ptr.refs();
    entry.release_weak = &detail::release_weak;
    if (entry.block)
        entry.block->add_ref_copy();
    s.boost_registry().remember(key, std::move(entry));
}

template <class T> void write_shared_ptr(OStream& s, const std::shared_ptr<T>& p) {
    const void* key = p ? dynamic_cast<const void*>(p.get()) : nullptr;
    RefPtr<T> ptr = key ? find_read_ptr<T>(s, key) : RefPtr<T>();
    if (!ptr && p) {
        // The table holds the block while the stream lives, so its use count
        // never falls to 0: the object belongs to its shared owners alone.
        ptr.reset(p.get(), new PtrRefsImpl<T*, CheckedDeleter<T>>(p.get(), 0, 0));
        remember_read_shared<T>(s, key, p, ptr);
    }
    write_ref_ptr(s, ptr);
}

template <class T> void read_shared_ptr(IStream& s, std::shared_ptr<T>& p) {
    RefPtr<T> ptr;
    read_ref_ptr(s, ptr);
    if (!ptr) {
        p.reset();
        return;
    }
    const void* key = dynamic_cast<const void*>(ptr.get());
    std::shared_ptr<T> found = find_read_shared<T>(s, key);
    if (!found) {
        found = std::shared_ptr<T>(ptr.get());
        remember_read_shared<T>(s, key, found, ptr);
    }
    p = std::move(found);
}

} // namespace tavik::io
