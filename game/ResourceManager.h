// The game's shared XML data documents, each loaded through the pak layer at
// its first request and kept for the run. (The game's image and font cache
// joins them here.)
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tavik::wendle::xml {
class PugiXmlNodeReader;
}
namespace Velk {
class Image;
}

namespace tavik::quorvanel {

// The game's picture cache. So far a cache of pictures read from their files
// by name on first use; resource groups, their manifests and the loader
// threads come with the game's resource services.
class ResourceManager {
public:
    static ResourceManager& instance();

    // The picture of that name in the group, read on first use (a name
    // without extension finds its picture file as the image readers do);
    // empty for an empty name or a picture that cannot be read.
    std::shared_ptr<Velk::Image> get_image(const std::string& group, const std::string& name);
    // Forgets every cached picture.
    void clear();

private:
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Velk::Image>> images_;
};

// "xml/locations/items.xml": weapons, wells, farm upgrades and water.
wendle::xml::PugiXmlNodeReader& location_items();
// "xml/locations/skills.xml": skills and experience levels.
wendle::xml::PugiXmlNodeReader& location_skills();

} // namespace tavik::quorvanel
