/*
 * Computes the layer's folders once behind one mutex and builds file names from them. Each public
 * function takes the lock and then calls update_locked, which returns at once when the process
 * path is filled. The postfix is read only during that computation, so set_postfix must come
 * before the first user_file_path to shape the product path.
 */
#include "wendle/PathManager.h"

#include <mutex>

#include "platform/file.h"
#include "platform/folders.h"
#include "t/Log.h"

namespace tavik::wendle {
namespace {

Logger path_log("WendleWrapper.PathManager", kLogInfo, 0);

struct Paths {
    std::mutex lock;
    std::string process, user, product, postfix;
};

Paths& paths() {
    static Paths p;
    return p;
}

// Creates parents before children: "/a/b/" makes "/a", then "/a/b". Text after the last slash is
// not created, so the caller passes a trailing slash.
void create_folders(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/')
            platform::folder_create(path.substr(0, i));
}

// The caller holds the lock. If no executable folder is found, the process path stays empty and
// the next call tries again.
void update_locked(Paths& p) {
    if (!p.process.empty())
        return;
    std::string exe = platform::executable_path();
    size_t cut = exe.find_last_of("/\\");
    if (cut == std::string::npos)
        return;
    // The separator is kept because user_file_path appends the name directly.
    p.process = exe.substr(0, cut + 1);
    p.user = platform::app_data_folder() + "/";
    if (!p.postfix.empty()) {
        p.product = p.user + p.postfix;
        if (p.product.back() != '/')
            p.product += '/';
        create_folders(p.product);
    }
    path_log.open_entry() << "Postfix: " << p.postfix << "\n";
    path_log.open_entry() << "Process path: " << p.process << "\n";
    path_log.open_entry() << "System's user path: " << p.user << "\n";
    path_log.open_entry() << "System's product path: " << p.product << "\n";
}

} // namespace

void update_paths() {
    Paths& p = paths();
    std::lock_guard guard(p.lock);
    update_locked(p);
}

void set_postfix(const std::string& postfix) {
    Paths& p = paths();
    std::lock_guard guard(p.lock);
    p.postfix = postfix;
    update_locked(p);
}

std::string user_file_path(const std::string& name) {
    Paths& p = paths();
    std::lock_guard guard(p.lock);
    update_locked(p);
    if (!p.product.empty())
        return p.product + name;
    if (!p.process.empty())
        return p.process + name;
    return {};
}

} // namespace tavik::wendle
