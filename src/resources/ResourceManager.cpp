/*
 * Finds a loader by type name and lets path localizers try rewritten names before the plain one,
 * with no cache of its own. get_resource goes straight to do_load, while localize_path runs the
 * same localizers against pak files without loading anything. A FileWatch compares the stored
 * write time with the current one when check is called, so its owner has to poll it.
 */
#include "src/resources/ResourceManager.h"

#include "paklib/PakInterface.h"
#include "platform/files/findfile.h"
#include "t/File.h"
#include "t/Raise.h"

namespace tavik::resources {

Resource::~Resource() = default;

void Resource::notify_reloaded() {
    for (const auto& [key, callback] : reload_listeners)
        if (callback)
            callback();
}

void FileWatch::set_path(const std::string& path) {
    path_ = path;
    // Takes the present write time as the baseline, so setting a path does not itself count as a
    // change.
    if (!path_.empty())
        time_ = file_write_time(platform::resolve_path_nocase(path_));
}

void FileWatch::check() {
    if (path_.empty())
        return;
    const uint64_t now = file_write_time(platform::resolve_path_nocase(path_));
    if (now == time_)
        return;
    // Stored before the callback runs, so a check made from inside the callback does not fire
    // again for the same change.
    time_ = now;
    if (callback_)
        callback_();
}

ResourceLoader::~ResourceLoader() = default;
PathLocalizer::~PathLocalizer() = default;
ResourceManager::~ResourceManager() = default;

std::shared_ptr<Resource> ResourceManager::do_load(const std::string& type, const std::string& name,
                                                   const std::string& options) {
    const auto found = loaders.find(type);
    if (found == loaders.end())
        throw_runtime_error(TAVIK_SITE("tavik::resources::ResourceManager::do_load"),
                            "no loader for type" + type);
    // This copy of the pointer keeps the loader alive for the whole load.
    const std::shared_ptr<ResourceLoader> loader = found->second;
    for (const auto& localizer : localizers) {
        const std::string local = localizer->localize(name);
        // A name the localizer left alone is loaded once, by the fallback at the end.
        if (local == name)
            continue;
        if (std::shared_ptr<Resource> r = loader->load(local, options); r && !r->is_empty())
            return r;
    }
    return loader->load(name, options);
}

std::shared_ptr<Resource> ResourceManager::get_resource(const std::string& type,
                                                        const std::string& name,
                                                        const std::string& options) {
    return do_load(type, name, options);
}

void ResourceManager::register_loader(const std::string& type,
                                      std::shared_ptr<ResourceLoader> loader) {
    loaders[type] = std::move(loader);
}

void ResourceManager::add_path_localizer(std::shared_ptr<PathLocalizer> localizer) {
    localizers.push_back(std::move(localizer));
}

std::string ResourceManager::localize_path(const std::string& path) {
    for (const auto& localizer : localizers) {
        std::string local = localizer->localize(path);
        if (local != path && paklib::pak_file_exists(local.c_str()))
            return local;
    }
    return path;
}

} // namespace tavik::resources
