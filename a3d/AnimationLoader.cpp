#include "a3d/AnimationLoader.h"

#include <map>
#include <ostream>
#include <mutex>

#include "platform/msgbox.h"
#include "platform/text.h"
#include "src/resources/ResourceManager.h"
#include "t/Log.h"
#include "velk/Image.h"
#include "velk/ResourceHandles.h"
#include "velk/VelkAppBase.h"

namespace tavik::wendle::a3d {

namespace {

struct Cache {
    std::recursive_mutex lock;
    std::map<std::string, std::weak_ptr<Velk::Image>> entries;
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
    const std::string key = dir + (dot == std::string::npos ? file : file.substr(0, dot));
    Cache& c = cache();
    {
        std::lock_guard<std::recursive_mutex> hold(c.lock);
        const auto it = c.entries.find(key);
        if (it != c.entries.end())
            if (std::shared_ptr<Velk::Image> image = it->second.lock())
                return image;
    }
    std::shared_ptr<Velk::Image> image = loader.load_image(key);
    if (!image) {
        const std::string text = "File :" + key + " not found!";
        if (report_mode == kReportBox) {
            platform::message_box(nullptr, text, "Error", platform::MB_OK);
            return nullptr;
        }
        if (report_mode == kReportLog) {
            log_text_entry(animation_log(), text) << std::endl;
            return nullptr;
        }
    }
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    c.entries[key] = image;
    return image;
}

void TextureImageCache::clear() {
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    c.entries.clear();
}

} // namespace tavik::wendle::a3d
