/*
 * Gives shared access to images and two location documents, each loaded on first request. Images
 * are cached by group and name, but only the name reaches the loader, so one name under two groups
 * is loaded twice.
 */
#include "game/ResourceManager.h"

#include "velk/ImageLib.h"
#include "velk/MemoryImage.h"
#include "wendle/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

constexpr const char* kDataFolder = "xml";

} // namespace

wendle::xml::PugiXmlNodeReader& location_items() {
    static wendle::xml::PugiXmlNodeReader reader(std::string(kDataFolder) + "/locations/items.xml");
    return reader;
}

wendle::xml::PugiXmlNodeReader& location_skills() {
    static wendle::xml::PugiXmlNodeReader reader(std::string(kDataFolder) +
                                                 "/locations/skills.xml");
    return reader;
}

ResourceManager& ResourceManager::instance() {
    static ResourceManager manager;
    return manager;
}

std::shared_ptr<Velk::Image> ResourceManager::get_image(const std::string& group,
                                                        const std::string& name) {
    if (name.empty())
        return nullptr;
    const auto key = std::make_pair(group, name);
    {
        // The lock covers just the lookup, so other threads are not held up here while a picture
        // loads.
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto found = images_.find(key); found != images_.end())
            return found->second;
    }
    ImageLib::ImagePtr picture = ImageLib::GetImage(name, true);
    // A failure is not cached, so the next request tries again.
    if (!picture)
        return nullptr;
    auto image = std::make_shared<Velk::MemoryImage>();
    image->name = name;
    image->SetBits(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
    std::lock_guard<std::mutex> guard(lock_);
    // If another thread stored this key meanwhile, emplace keeps that image and this one is
    // dropped, so callers share one.
    return images_.emplace(key, std::move(image)).first->second;
}

void ResourceManager::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    // Images still held elsewhere survive this.
    images_.clear();
}

} // namespace tavik::quorvanel
