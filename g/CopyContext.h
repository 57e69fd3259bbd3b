// Copying objects through their factories. Within one top-level copy every
// source object is cloned once: a second way to it gives the same clone. The
// context is the calling thread's own.
#pragma once
#include <memory>
#include <unordered_map>

#include "t/Registry.h"

namespace tavik::g {

class CopyContext {
public:
    struct Entry {
        void* clone = nullptr;                // memory of the clone (built or being built)
        std::shared_ptr<io::Object> owner;    // set once the clone is built
    };
    std::unordered_map<const void*, Entry> entries;

    // The calling thread's active context, or null.
    static CopyContext* current();
};

// Makes a context current for its lifetime unless one is active already; the
// previous state comes back on leaving, also by an exception.
class CopyScope {
public:
    CopyScope();
    ~CopyScope();
    CopyScope(const CopyScope&) = delete;
    CopyScope& operator=(const CopyScope&) = delete;

private:
    CopyContext* previous_;
    std::unique_ptr<CopyContext> own_;
};

// The clone of `source` in the current copy: made by the factory registered
// under the source's stored type name (FactoryExc when there is none or it
// gives no memory), or the one made before. An object reached again while
// its own clone is being built gives null. Stored classes have io::Object as
// their first base, so an object's memory is its io::Object.
std::shared_ptr<io::Object> clone_shared(const io::Object& source);

} // namespace tavik::g
