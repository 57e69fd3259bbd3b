#include "t/Minidump.h"

#include <mutex>

namespace tavik {
namespace {
std::mutex g_lock;
std::string g_name;
std::string g_suffix;
} // namespace

void set_minidump_name(const std::string& name) {
    std::lock_guard guard(g_lock);
    g_name = name;
}

void set_minidump_suffix(const std::string& suffix) {
    std::lock_guard guard(g_lock);
    g_suffix = suffix;
}

std::string minidump_name(const std::string& module_path) {
    std::lock_guard guard(g_lock);
    if (!g_name.empty())
        return g_name;
    std::string base = "minidump";
    if (!module_path.empty()) {
        size_t slash = module_path.find_last_of("\\/");
        size_t dot = module_path.rfind('.');
        std::string cut = module_path;
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            cut = module_path.substr(0, dot);
        base = slash == std::string::npos ? cut : cut.substr(slash + 1);
    }
    return base + g_suffix + ".dmp";
}

bool write_minidump(const std::string&, const void*) { return false; }

} // namespace tavik
