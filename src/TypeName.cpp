/*
 * Turns a type into its name as text, taking a registered name first and otherwise the demangled
 * one. One table, guarded by one lock, serves both look-ups and registration.
 */
#include "t/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <typeindex>

namespace tavik {
namespace {

// Look-ups (streams on loader threads) share the lock; registration takes it
// alone.
std::shared_mutex& names_lock() {
    // Built on first use, so a static object in another source file can register names before
    // main.
    static std::shared_mutex lock;
    return lock;
}

std::map<std::type_index, std::string>& names() {
    static std::map<std::type_index, std::string> table;
    return table;
}

} // namespace

void register_type_name(const std::type_info& type, const char* name) {
    std::unique_lock<std::shared_mutex> lock(names_lock());
    names()[std::type_index(type)] = name ? name : "";
}

std::string registered_type_name(const std::type_info& type) {
    std::shared_lock<std::shared_mutex> lock(names_lock());
    const auto it = names().find(std::type_index(type));
    return it == names().end() ? std::string() : it->second;
}

// A registered name comes back as it stands, while a demangled one gets "class " in front, for a
// struct too.
std::string type_name(const std::type_info& type) {
    {
        std::shared_lock<std::shared_mutex> lock(names_lock());
        const auto it = names().find(std::type_index(type));
        if (it != names().end())
            return it->second;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = "class ";
    out += (status == 0 && demangled) ? demangled : type.name();
    // The demangler's buffer comes from malloc; on failure it is null, which free accepts.
    std::free(demangled);
    return out;
}

} // namespace tavik
