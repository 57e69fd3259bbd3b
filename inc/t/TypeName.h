// Run-time type names as the program shows them ("class tavik::io::Failure").
// Each class that the program names is registered with its literal text; an
// unregistered class falls back to "class " and its demangled name.
#pragma once
#include <string>
#include <typeinfo>

namespace tavik {

void register_type_name(const std::type_info& type, const char* name);
std::string type_name(const std::type_info& type);
// The registered name only; empty for a class that was never registered.
std::string registered_type_name(const std::type_info& type);

template <class T> std::string type_name_of(const T& object) { return type_name(typeid(object)); }

} // namespace tavik
