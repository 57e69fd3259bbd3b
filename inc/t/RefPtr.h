// The library's shared pointer: an object pointer with a separately allocated
// reference-count block of plain (not atomic) counts. A block and every
// pointer to it belong to one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "t/Factory.h"

namespace tavik {

// The counts, first in the block: the streams address a block by its use
// count.
struct PtrRefsData {
    int32_t use_count;  // pointers holding the object
    int32_t weak_count; // holders of the block (every pointer counts here too)
};

class PtrRefs : public PtrRefsData {
public:
    explicit PtrRefs(int32_t use = 1, int32_t weak = 1) : PtrRefsData{use, weak} {}
    PtrRefs(const PtrRefs&) = delete;
    PtrRefs& operator=(const PtrRefs&) = delete;
    virtual ~PtrRefs() = default;

    // Destroys the owned object.
    virtual void dispose() = 0;
    // Deletes the block.
    virtual void destroy() { delete this; }

    // One more holder: both counts + 1.
    void add_ref_copy() {
        ++use_count;
        ++weak_count;
    }
    // One holder less: the object goes with the last use, the block with the
    // last holder. Returns the use count left.
    int32_t release() {
        const int32_t left = --use_count;
        if (left <= 0)
            dispose();
        if (--weak_count <= 0)
            destroy();
        return left;
    }

    int32_t* use_count_address() { return &use_count; }
    // The block whose use count is at `address`.
    static PtrRefs* from_use_count(int32_t* address) {
        return static_cast<PtrRefs*>(reinterpret_cast<PtrRefsData*>(address));
    }
};

// The deleting policy: a plain delete of a complete T.
template <class T> struct CheckedDeleter {
    void operator()(T* object) const {
        static_assert(sizeof(T) > 0, "CheckedDeleter needs a complete type");
        delete object;
    }
};

template <class P, class D> class PtrRefsImpl;

// A block owning one object.
template <class T, class D> class PtrRefsImpl<T*, D> : public PtrRefs {
public:
    explicit PtrRefsImpl(T* object, int32_t use = 1, int32_t weak = 1)
        : PtrRefs(use, weak), object_(object) {}

    void dispose() override {
        if (object_) {
            T* object = object_;
            object_ = nullptr;
            D()(object);
        }
    }
    T* object() const { return object_; }

private:
    T* object_;
};

// The library shared pointer.
template <class T> class RefPtr {
public:
    using element_type = T;

    RefPtr() = default;
    // Takes ownership of a new object with a new block.
    explicit RefPtr(T* object) { reset(object); }
    // Shares `refs`, the block of `object`.
    RefPtr(T* object, PtrRefs* refs) { reset(object, refs); }
    RefPtr(const RefPtr& other) : object_(other.object_), refs_(other.refs_) {
        if (refs_)
            refs_->add_ref_copy();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr(const RefPtr<U>& other) : object_(other.get()), refs_(other.refs()) {
        if (refs_)
            refs_->add_ref_copy();
    }
    RefPtr(RefPtr&& other) noexcept : object_(other.object_), refs_(other.refs_) {
        other.object_ = nullptr;
        other.refs_ = nullptr;
    }
    ~RefPtr() { release(); }

    RefPtr& operator=(const RefPtr& other) {
        RefPtr(other).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        RefPtr(std::move(other)).swap(*this);
        return *this;
    }

    // Drops this holder; the pointer becomes empty. Returns the use count
    // left (0 for an empty pointer).
    int32_t release() {
        PtrRefs* refs = refs_;
        object_ = nullptr;
        refs_ = nullptr;
        return refs ? refs->release() : 0;
    }
    void reset() { release(); }
    // Holds `object`: nothing when it is already held; a null object leaves
    // the pointer empty; with `refs` the block is adopted (both counts + 1),
    // without it a new block owns the object.
    void reset(T* object, PtrRefs* refs = nullptr) {
        if (object && object == object_)
            return;
        release();
        if (!object)
            return;
        if (refs) {
            refs->add_ref_copy();
        } else {
            try {
                refs = new PtrRefsImpl<T*, CheckedDeleter<T>>(object);
            } catch (...) {
                CheckedDeleter<T>()(object);
                throw;
            }
        }
        object_ = object;
        refs_ = refs;
    }

    void swap(RefPtr& other) noexcept {
        std::swap(object_, other.object_);
        std::swap(refs_, other.refs_);
    }

    T* get() const { return object_; }
    PtrRefs* refs() const { return refs_; }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    int32_t use_count() const { return refs_ ? refs_->use_count : 0; }

private:
    T* object_ = nullptr;
    PtrRefs* refs_ = nullptr;
};

template <class T, class U> bool operator==(const RefPtr<T>& a, const RefPtr<U>& b) {
    return a.get() == b.get();
}

// Factory of count blocks bound to one object, built on the stack for one
// read of a shared pointer; never registered.
template <class T> class RefsIoFactory : public AbstractFactory {
public:
    using Block = PtrRefsImpl<T*, CheckedDeleter<T>>;

    explicit RefsIoFactory(T* object) : object_(object) {}

    void* allocate() override { return ::operator new(sizeof(Block)); }
    // A new block owning the bound object, both counts 0; the result is the
    // address of its use count.
    void* create_obj() override { return (new Block(object_, 0, 0))->use_count_address(); }
    // Releases the block whose use count is at `address`.
    void delete_obj(void* address) override {
        if (address)
            PtrRefs::from_use_count(static_cast<int32_t*>(address))->release();
    }
    void uninitialized_copy(void*, const void*) override {
        throw_factory_exception(kFactoryCopyUnsupported);
    }

    T* object() const { return object_; }

private:
    T* object_;
};

} // namespace tavik
