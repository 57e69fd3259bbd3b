/*
 * Works out the folders of a Linux process from /proc, environment variables and fixed fallbacks.
 * Paths are computed anew on each call, so a changed environment shows at once. The one stored
 * value is the application-data override, which a mutex guards and which outranks the environment.
 */
#include "platform/files/folders.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace fs = std::filesystem;

std::string executable_path() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string executable_folder() {
    const std::string exe = executable_path();
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // For "/app" the folder is "/"; cutting at the slash would leave an empty string.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string app_data_folder() {
    const std::string folder = app_data_path();
    std::error_code ec;
    // The error is dropped on purpose of the signature: the path comes back even when the folder
    // could not be made.
    fs::create_directories(folder, ec);
    return folder;
}

namespace {
std::mutex g_app_data_lock;
std::string g_app_data_override; // under g_app_data_lock
} // namespace

void set_app_data_path(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    std::lock_guard lock(g_app_data_lock);
    g_app_data_override = f;
}

std::string app_data_path() {
    {
        // The inner block releases the lock before the environment is read.
        std::lock_guard lock(g_app_data_lock);
        if (!g_app_data_override.empty())
            return g_app_data_override;
    }
    std::string folder;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as the XDG convention requires.
    if (xdg && *xdg == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

std::string temp_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    // The fallback guarantees a non-empty string, so back() is valid.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string current_folder() {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

bool set_current_folder(const std::string& path) { return ::chdir(path.c_str()) == 0; }

} // namespace platform
