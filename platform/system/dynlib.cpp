/*
 * Wraps the dynamic loader with guards for empty names and null handles; the guards answer without
 * calling it, so library_error learns nothing from them.
 */
#include "platform/system/dynlib.h"

#include <dlfcn.h>

namespace platform {

LibraryHandle load_library(const std::string& name) {
    if (name.empty())
        return nullptr;
    // RTLD_NOW resolves functions at load, so a missing one fails here instead of at its first
    // call.
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(LibraryHandle library, const std::string& name) {
    // With glibc, dlsym would take a null handle as a search of the global scope.
    if (!library)
        return nullptr;
    return ::dlsym(library, name.c_str());
}

void free_library(LibraryHandle library) {
    if (library)
        ::dlclose(library);
}

std::string library_error() {
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string();
}

HMODULE LoadLibraryA(const char*) { return nullptr; }

void* GetProcAddress(HMODULE module, const char* name) {
    return name ? library_symbol(module, name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    if (!module)
        return 0;
    free_library(module);
    return 1;
}

} // namespace platform
