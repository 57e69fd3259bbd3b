// The registry of resource loaders and path localizers, and the plain,
// uncached way to obtain a resource. `GroupResourceManager` adds the cache.
//
// Loaders and localizers are registered on the main thread before the first
// request and never removed; after that the tables are only read, so loads
// run on any thread without a lock. Loaders and localizers must therefore be
// safe to call from several threads at once.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/resources/Resource.h"

namespace tavik::resources {

class ResourceManager {
public:
    ResourceManager() = default;
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Here the uncached do_load.
    virtual std::shared_ptr<Resource> get_resource(const std::string& type, const std::string& name,
                                                   const std::string& options);

    // Asks each localizer in turn: a rewritten name whose load is not empty
    // is the answer; otherwise the plain name is loaded (possibly empty).
    // Raises "no loader for type" + type for an unregistered type; a loader's
    // exception passes through.
    std::shared_ptr<Resource> do_load(const std::string& type, const std::string& name,
                                      const std::string& options);

    // Replaces a loader already registered under the type.
    void register_loader(const std::string& type, std::shared_ptr<ResourceLoader> loader);
    void add_path_localizer(std::shared_ptr<PathLocalizer> localizer);

    // The first localised form of the path that exists in a pak or on disk;
    // otherwise the path unchanged.
    std::string localize_path(const std::string& path);

protected:
    // Declared in this order so that the localizers go first.
    std::map<std::string, std::shared_ptr<ResourceLoader>> loaders;
    std::vector<std::shared_ptr<PathLocalizer>> localizers;
};

} // namespace tavik::resources
