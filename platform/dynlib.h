// Libraries loaded by name at run time. A missing library or symbol is an
// ordinary "not there" result (null).
#pragma once
#include <string>

namespace platform {

using LibraryHandle = void*;

LibraryHandle load_library(const std::string& name);
void* library_symbol(LibraryHandle library, const std::string& name);
void free_library(LibraryHandle library);

} // namespace platform
