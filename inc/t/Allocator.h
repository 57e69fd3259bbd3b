// The library's replaceable allocator. The current allocator is a
// process-wide stack: a new allocator becomes current and its destruction
// makes the one before it current again, so allocators live in strictly
// nested scopes. The default allocator uses the global heap.
#pragma once
#include <cstddef>

namespace tavik {

class Allocator {
public:
    Allocator();
    virtual ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    // A block of the size, or null when the allocator has none.
    virtual void* allocate_block(std::size_t size);
    virtual void free_block(void* pointer);

    // A block from the current allocator; a null block is raised as
    // "Allocator: Memory allocation failed.".
    static void* allocate(std::size_t size);
    static void free(void* pointer);

    static Allocator& current();
    Allocator* next() const { return next_; }

protected:
    struct DefaultTag {};
    // The default allocator: not pushed, no next.
    explicit Allocator(DefaultTag) : next_(nullptr) {}

private:
    Allocator* next_;
};

} // namespace tavik
