/*
 * Routes memory requests to the current allocator, the top of a stack linked through next_.
 * Constructing an allocator puts it on top and destroying it restores the one below, so allocators
 * must die in reverse order of construction.
 */
#include "t/Allocator.h"

#include <new>

#include "t/Exception.h"
#include "t/Raise.h"

namespace tavik {
namespace {

class DefaultAllocator : public Allocator {
public:
    DefaultAllocator() : Allocator(DefaultTag{}) {}
};

Allocator& default_allocator() {
    static DefaultAllocator allocator;
    return allocator;
}

// Null means the default allocator, which is thus current before any code
// runs.
Allocator* g_current = nullptr;

} // namespace

Allocator::Allocator() : next_(&current()) {
    g_current = this;
}

Allocator::~Allocator() {
    if (next_)
        g_current = next_;
}

void* Allocator::allocate_block(std::size_t size) {
    return ::operator new(size);
}

void Allocator::free_block(void* pointer) {
    ::operator delete(pointer);
}

Allocator& Allocator::current() {
    return g_current ? *g_current : default_allocator();
}

void* Allocator::allocate(std::size_t size) {
    void* block = current().allocate_block(size);
    if (!block)
        raise(SourceLocation{__FILE__, __LINE__, "tavik::Allocator::allocate"},
              Exception("Allocator: Memory allocation failed."));
    return block;
}

// Goes to the allocator that is current now, so free a block while the one that allocated it is
// current.
void Allocator::free(void* pointer) {
    current().free_block(pointer);
}

} // namespace tavik
