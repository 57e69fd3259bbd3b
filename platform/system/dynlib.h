// Libraries loaded by name at run time. A missing library or symbol is an
// ordinary "not there" result (null).
#pragma once
#include <string>

#include "platform/types.h"

namespace platform {

using LibraryHandle = void*;

LibraryHandle load_library(const std::string& name);
void* library_symbol(LibraryHandle library, const std::string& name);
void free_library(LibraryHandle library);
// The loader's text for the last failure of this thread ("" when none).
std::string library_error();

// The Windows-named form, for libraries that only exist on Windows (the
// movie control's "flash.ocx"): none has a counterpart here, so every name
// answers null without touching the disk.
using HMODULE = LibraryHandle;
HMODULE LoadLibraryA(const char* name);
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

} // namespace platform

