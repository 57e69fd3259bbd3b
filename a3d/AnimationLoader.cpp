/*
 * Loads texture pictures by name and shares each one between the scenes that use it. A request is
 * turned into a normalised key, looked up in one process-wide table and, when no living picture is
 * there, passed to the given loader. The table's lock is released during the load, and a flag on
 * the entry makes other threads wait for that key alone. The table holds weak references, so a
 * picture lives only as long as someone outside holds it.
 */
#include "a3d/AnimationLoader.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>

#include "platform/text/text.h"
#include "platform/window/msgbox.h"
#include "src/resources/ResourceManager.h"
#include "t/Log.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Image.h"
#include "velk/resources/ResourceHandles.h"

namespace tavik::wendle::a3d {

namespace {

// The lock guards the table and the flags in it. Whoever sets an entry's loading flag must clear
// it and notify, on success and on failure alike, or the threads waiting for that key never wake.
struct Cache {
    struct Entry {
        std::weak_ptr<Velk::Image> image;
        bool loading = false; // a thread loads it now: others wait for it
    };
    std::recursive_mutex lock;
    std::condition_variable_any loaded;
    std::map<std::string, Entry> entries;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

} // namespace

Logger& animation_log() {
    static Logger channel("animationA3d", kLogError, 0);
    return channel;
}

std::string normalised_path(const std::string& path) {
    std::string out = platform::ascii_lower(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::shared_ptr<Velk::Image> DefaultAnimationLoader::load_image(const std::string& name) {
    return Velk::GetImageResource(name);
}

std::string DefaultAnimationLoader::resolve_path(const std::string& path) {
    if (Velk::gVelkApp && Velk::gVelkApp->resourceManager)
        return Velk::gVelkApp->resourceManager->localize_path(path);
    return path;
}

std::shared_ptr<Velk::Image> TextureImageCache::get_image(const std::string& name, const std::string& folder,
                                                          AnimationLoaderBase& loader, int report_mode) {
    std::string dir = normalised_path(folder);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    const std::string file = normalised_path(name);
    if (file.empty())
        return nullptr;
    const std::size_t dot = file.rfind('.');
    // Folder "Art\UI" and name "Fire.PNG" give the key "art/ui/fire", so requests differing in
    // case, slashes or extension share one entry.
    const std::string key = dir + (dot == std::string::npos ? file : file.substr(0, dot));
    Cache& c = cache();
    {
        std::unique_lock<std::recursive_mutex> hold(c.lock);
        for (;;) {
            // Looked up again on each pass, because clear() may erase the entry between the end of
            // a load and the moment a waiter wakes; a reference kept across the wait could dangle.
            Cache::Entry& entry = c.entries[key];
            if (std::shared_ptr<Velk::Image> image = entry.image.lock())
                return image;
            // A waiter that wakes to find no picture, since the load failed or the picture was
            // already released, gets here with the flag down and becomes the next loader itself.
            if (!entry.loading) {
                entry.loading = true;
                break;
            }
            c.loaded.wait(hold);
        }
    }
    // The picture loads outside the lock; a second request for the same key
    // waits for this one instead of loading it again.
    std::shared_ptr<Velk::Image> image;
    try {
        image = loader.load_image(key);
    } catch (...) {
        std::lock_guard<std::recursive_mutex> hold(c.lock);
        // The flag is taken back before the exception leaves, so that a waiting thread can try the
        // load in its turn.
        c.entries[key].loading = false;
        c.loaded.notify_all();
        throw;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(c.lock);
        Cache::Entry& entry = c.entries[key];
        entry.loading = false;
        entry.image = image;
        c.loaded.notify_all();
    }
    // Reported after the lock is released, so an open message box does not hold up other threads'
    // requests. The failure is not remembered: the next request loads again.
    if (!image) {
        const std::string text = "File :" + key + " not found!";
        if (report_mode == kReportBox)
            platform::message_box(nullptr, text, "Error", platform::MB_OK);
        else if (report_mode == kReportLog)
            log_text_entry(animation_log(), text) << std::endl;
    }
    return image;
}

void TextureImageCache::clear() {
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    // Entries being loaded stay: their loaders come back to them.
    for (auto it = c.entries.begin(); it != c.entries.end();)
        it = it->second.loading ? std::next(it) : c.entries.erase(it);
}

} // namespace tavik::wendle::a3d
