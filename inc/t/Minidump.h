// The crash handler's minidump: its file name, and the writer, which the
// crash path completes (until then it writes nothing and answers false).
#pragma once
#include <string>

namespace tavik {

// The configured name, or the program's base name (the module path without
// its folder and without an extension after the last separator) with the
// configured suffix and ".dmp"; "minidump" stands for an unknown program.
std::string minidump_name(const std::string& module_path);
void set_minidump_name(const std::string& name);
void set_minidump_suffix(const std::string& suffix);

bool write_minidump(const std::string& file, const void* exception_pointers);

} // namespace tavik
