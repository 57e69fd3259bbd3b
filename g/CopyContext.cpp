/*
 * Clones objects through registered factories, with a per-thread table from source address to
 * clone. The outermost CopyScope owns the table, and clone_shared calls made while a copy runs
 * find it through g_current.
 */
#include "g/CopyContext.h"

#include <new>
#include <typeinfo>

#include "t/Factory.h"
#include "t/TypeName.h"

namespace tavik::g {

namespace {
thread_local CopyContext* g_current = nullptr;
} // namespace

CopyContext* CopyContext::current() {
    return g_current;
}

CopyScope::CopyScope() : previous_(g_current) {
    if (!g_current) {
        own_ = std::make_unique<CopyContext>();
        g_current = own_.get();
    }
}

CopyScope::~CopyScope() {
    // For the outermost scope this is null, set before own_ destroys the table.
    g_current = previous_;
}

std::shared_ptr<io::Object> clone_shared(const io::Object& source) {
    CopyScope scope;
    CopyContext& context = *CopyContext::current();
    const auto found = context.entries.find(&source);
    if (found != context.entries.end())
        return found->second.owner;
    const std::string name = registered_type_name(typeid(source));
    AbstractFactory* factory = find_factory(name);
    if (!factory)
        throw_factory_exception(name);
    void* memory = factory->allocate();
    if (!memory)
        throw_factory_exception(factory->name());
    // Entered before copying, so a cycle back to the source finds it instead of recursing
    // endlessly.
    context.entries[&source].clone = memory;
    try {
        factory->uninitialized_copy(memory, &source);
    } catch (...) {
        // Otherwise an enclosing copy could find freed memory.
        context.entries.erase(&source);
        ::operator delete(memory);
        throw;
    }
    std::shared_ptr<io::Object> owner(static_cast<io::Object*>(memory));
    context.entries[&source].owner = owner;
    return owner;
}

} // namespace tavik::g
