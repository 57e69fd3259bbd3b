/*
 * Forwards to dlopen, dlsym and dlclose, answering an empty library name or a null handle itself;
 * RTLD_NOW makes unresolved symbols fail at load.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

namespace platform {

LibraryHandle load_library(const std::string& name) {
    if (name.empty())
        return nullptr;
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(LibraryHandle library, const std::string& name) {
    if (!library)
        return nullptr;
    return ::dlsym(library, name.c_str());
}

void free_library(LibraryHandle library) {
    if (library)
        ::dlclose(library);
}

} // namespace platform
