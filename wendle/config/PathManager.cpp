/*
 * Works out where the program and its user files live and rewrites data paths to their language
 * variant. The folders sit in one shared record that is filled once; the postfix has to be stored
 * before that for the product folder to come out, which is why set_postfix stores first and
 * computes second. The resource folder and the language id are separate state that can change at
 * any time and affects the next resource_local_path call.
 */
#include "wendle/config/PathManager.h"

#include "platform/files/folders.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/Profiler.h"

namespace tavik::wendle {
namespace {

Logger path_log("WendleWrapper.PathManager", kLogInfo, 0);

struct Paths {
    PathBuffer process;
    PathBuffer user;
    PathBuffer product;
    std::string postfix;
};

// Built at the first call, so it is ready even for a caller that runs during static
// initialisation.
Paths& paths() {
    static Paths p;
    return p;
}

void refuse(const char* what, std::string_view text) {
    log_text_entry(path_log, what) << " too long for a path, not used: " << text << std::endl;
}

} // namespace

void update_paths() {
    Paths& p = paths();
    // A filled process folder marks the work as done. When the module path cannot be had it stays
    // empty, and the next call tries again.
    if (p.process.length != 0)
        return;
    PathBuffer module;
    if (get_module_path(module) == 0)
        return;
    const std::size_t folder_end = find_last_of_any(module.view(), "\\/");
    p.process.assign(module.view().substr(0, folder_end));

    PathBuffer app_data;
    // A failed step may leave part of a path in the buffer, so the folder is cleared as a whole;
    // the empty user folder then also rules out a product folder below.
    if (app_data_folder(app_data) == 0 || !p.user.assign(app_data.view()) || !p.user.append("/")) {
        p.user.clear();
        refuse("User folder", platform::app_data_path());
    }

    p.product.clear();
    if (!p.postfix.empty() && p.user.length != 0) {
        // User folder "U/" and postfix "a/b" give "U/a/b/". The closing "/" matters because
        // user_file_path appends the name directly.
        const bool fits = p.product.assign(p.user.view()) && p.product.append(p.postfix) &&
                          (p.product.view().back() == '/' || p.product.append("/"));
        if (fits) {
            create_parent_directories(p.product.str());
        } else {
            p.product.clear();
            refuse("Postfix", p.postfix);
        }
    }

    log_text_entry(path_log, "Postfix: ") << p.postfix << std::endl;
    log_text_entry(path_log, "Process path: ") << p.process.view() << std::endl;
    log_text_entry(path_log, "System's user path: ") << p.user.view() << std::endl;
    log_text_entry(path_log, "System's product path: ") << p.product.view() << std::endl;
}

void set_postfix(const std::string& postfix) {
    paths().postfix = postfix;
    update_paths();
}

std::string user_file_path(const std::string& name) {
    update_paths();
    const Paths& p = paths();
    const PathBuffer& base = p.product.length != 0 ? p.product : p.process;
    return base.str() + name;
}

std::string& resource_folder() {
    static std::string folder;
    return folder;
}

void set_resource_folder(const std::string& folder) {
    std::string stored = folder;
    // The tail added in resource_local_path starts right after "data", usually with a separator,
    // so one kept here would be doubled.
    if (!stored.empty() && (stored.back() == '/' || stored.back() == '\\'))
        stored.pop_back();
    resource_folder() = stored;
}

// With language "en" and no resource folder, "data/Gfx/A.png" has its marker at 0, leaves the tail
// "/gfx/a.png" and becomes "data/en/gfx/a.png".
std::string resource_local_path(const std::string& path) {
    ProfileScope scope("resource_local_path");
    static constexpr char kMarker[] = "data";
    static constexpr std::size_t kMarkerLength = 4;
    std::string lowered = path;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');

    std::size_t cut = lowered.find(kMarker);
    if (cut != 0) {
        // An absolute path under the process folder skips a "data" that is
        // part of the process folder's own name.
        const std::size_t k = paths().process.rfind(kMarker, std::string::npos, kMarkerLength);
        // For the process folder "c:/mydata/game" k is 5, so the search resumes at 9 and finds the
        // marker of "c:/mydata/game/data/x.png" at 15.
        if (k != std::string::npos) {
            cut = lowered.find(kMarker, k + kMarkerLength);
            if (cut == std::string::npos)
                cut = 0;
        }
    }
    if (cut == std::string::npos)
        return path;
    const std::string tail = lowered.substr(cut + kMarkerLength);
    if (!resource_folder().empty())
        return resource_folder() + tail;
    return std::string(kMarker) + "/" + language_id() + tail;
}

namespace {

std::string& stored_language_id() {
    static std::string id;
    return id;
}

} // namespace

// The reference is to the stored text itself, so one that is kept shows later changes by
// set_language_id.
const std::string& language_id() {
    return stored_language_id();
}

void set_language_id(const std::string& id) {
    stored_language_id() = id;
}

// Clearing the process folder lets update_paths compute again. The resource folder and the
// language id keep their values.
void reset_paths_for_tests() {
    Paths& p = paths();
    p.process.clear();
    p.user.clear();
    p.product.clear();
    p.postfix.clear();
}

} // namespace tavik::wendle
