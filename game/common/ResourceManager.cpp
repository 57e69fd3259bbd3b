/*
 * Caches images and fonts per owner in a replaceable global cache, and holds small helpers for
 * buttons, hit tests and control sizes. A request looks in the maps under the lock, loads without
 * it, then takes it again to store, so slow file reads do not block other threads. Callers share
 * ownership of what they get, so releasing an owner does not destroy a picture still in use
 * elsewhere.
 */
#include "game/common/ResourceManager.h"

#include <mutex>

#include "t/File.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/text/ImageFont.h"
#include "velk/widgets/Widget.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

// Guards both maps of the cache and the global holder.
std::recursive_mutex& cache_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// A function static, made at the first call; its callers here take the cache lock before they
// touch the pointer.
std::shared_ptr<ResourceManager>& global_holder() {
    static std::shared_ptr<ResourceManager> holder;
    return holder;
}

// A picture read from its file, for runs without an application (tools and
// tests of the game model).
std::shared_ptr<Velk::Image> read_picture(const std::string& path) {
    ImageLib::ImagePtr picture = ImageLib::GetImage(path, true);
    if (!picture)
        return nullptr;
    auto image = std::make_shared<Velk::MemoryImage>();
    image->name = path;
    image->SetBits(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
    return image;
}

// The stored entry of owner and path, or empty; under the cache lock.
template <class T>
std::shared_ptr<T> stored(const std::map<std::string, std::map<std::string, std::shared_ptr<T>>>& map,
                          const std::string& owner, const std::string& path) {
    // The returned pointer is copied before the guard goes, so the entry stays alive even if
    // another thread releases the owner right after.
    std::lock_guard<std::recursive_mutex> guard(cache_lock());
    const auto o = map.find(owner);
    if (o == map.end())
        return nullptr;
    const auto found = o->second.find(path);
    return found == o->second.end() ? nullptr : found->second;
}

} // namespace

std::shared_ptr<ResourceManager> ResourceManager::holder() {
    std::lock_guard<std::recursive_mutex> guard(cache_lock());
    if (!global_holder())
        global_holder() = std::make_shared<ResourceManager>();
    return global_holder();
}

void ResourceManager::set_holder(std::shared_ptr<ResourceManager> holder) {
    std::shared_ptr<ResourceManager> old;
    {
        std::lock_guard<std::recursive_mutex> guard(cache_lock());
        old = std::move(global_holder());
        // An empty holder is allowed: the next call of holder() then makes a new cache.
        global_holder() = std::move(holder);
    }
    // The old cache goes outside the lock.
}

// The reference lasts only while something still owns this cache. Code that must keep it across a
// set_holder call should hold the shared pointer from holder() instead.
ResourceManager& ResourceManager::instance() { return *holder(); }

std::shared_ptr<Velk::Image> ResourceManager::get_image(const std::string& owner,
                                                        const std::string& path) {
    if (path.empty())
        return nullptr;
    if (auto image = stored(images_, owner, path))
        return image;
    std::shared_ptr<Velk::Image> image =
        Velk::gVelkApp ? Velk::gVelkApp->GetImage(path, nullptr) : read_picture(path);
    // Returning before the store also keeps a failed load from creating an empty entry for the
    // owner.
    if (!image)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(cache_lock());
    // Another thread may have stored it meanwhile: keep the first.
    return images_[owner].emplace(path, std::move(image)).first->second;
}

std::shared_ptr<Velk::ImageFont> ResourceManager::get_font(const std::string& owner,
                                                           const std::string& path) {
    if (path.empty())
        return nullptr;
    // The skin is asked first at each call, so a font it provides wins over a stored one. A skin
    // font of another type fails the cast and the search goes on.
    if (wendle::Skin* skin = wendle::skin())
        if (auto font = std::dynamic_pointer_cast<Velk::ImageFont>(skin->resource_font(path)))
            return font;
    if (auto font = stored(fonts_, owner, path))
        return font;
    // Only the file is localised; the key below stays the plain path. A font built for one
    // language is therefore returned until the owner is released or the cache cleared.
    const std::string local = wendle::resource_local_path(path);
    auto font = std::make_shared<Velk::ImageFont>(Velk::gVelkApp,
                                                  tavik::file_exists(local) ? local : path);
    std::lock_guard<std::recursive_mutex> guard(cache_lock());
    return fonts_[owner].emplace(path, std::move(font)).first->second;
}

void ResourceManager::release(const std::string& owner) {
    // The contents are swapped into these locals, so images and fonts that nobody else holds are
    // destroyed after the lock is given back.
    std::map<std::string, std::shared_ptr<Velk::Image>> images;
    std::map<std::string, std::shared_ptr<Velk::ImageFont>> fonts;
    {
        std::lock_guard<std::recursive_mutex> guard(cache_lock());
        if (auto o = images_.find(owner); o != images_.end()) {
            images.swap(o->second);
            images_.erase(o);
        }
        if (auto o = fonts_.find(owner); o != fonts_.end()) {
            fonts.swap(o->second);
            fonts_.erase(o);
        }
    }
}

void ResourceManager::clear() {
    std::map<std::string, std::map<std::string, std::shared_ptr<Velk::Image>>> images;
    std::map<std::string, std::map<std::string, std::shared_ptr<Velk::ImageFont>>> fonts;
    // Declared after the two maps on purpose: locals are destroyed in reverse order, so the lock
    // goes first and the old contents after it.
    std::lock_guard<std::recursive_mutex> guard(cache_lock());
    images.swap(images_);
    fonts.swap(fonts_);
}

void set_state_images(wendle::ImagePushButton& button, const std::string& owner,
                      const std::string& base) {
    ResourceManager& cache = ResourceManager::instance();
    // For the base "shop/buy" this tries "shop/buy_normal" and then "shop/buy". When both are
    // missing, normal stays empty and so does each state without a picture of its own.
    std::shared_ptr<Velk::Image> normal = cache.get_image(owner, base + "_normal");
    if (!normal)
        normal = cache.get_image(owner, base);
    auto or_normal = [&](std::shared_ptr<Velk::Image> image) { return image ? image : normal; };
    button.set_normal_image(normal);
    button.set_active_image(or_normal(cache.get_image(owner, base + "_active")));
    button.set_selected_image(or_normal(cache.get_image(owner, base + "_selected")));
    button.set_disabled_image(or_normal(cache.get_image(owner, base + "_disabled")));
}

bool is_pixel_transparent(Velk::MemoryImage& image, int x, int y) {
    // The bounds come first because the index below is only valid inside the image.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return true;
    const uint32_t* bits = image.GetBits();
    // Pixels lie row by row with alpha in the top byte: in an image 10 wide, x 3 and y 2 is index
    // 23. 0xFEFFFFFF, nearly opaque, still counts as transparent, as does an image without bits.
    return !bits || bits[size_t(y) * size_t(image.width) + size_t(x)] < 0xFF000000u;
}

void fit_to_children(wendle::Control& control) {
    int width = 0, height = 0;
    for (Velk::Widget* widget : control.widget()->GetChildren()) {
        const wendle::Control* child = wendle::Control::from_widget(widget);
        if (!child)
            continue;
        const math::Point2<int> p = child->position();
        const math::Dimensions2<int> d = child->dimensions();
        // The extent runs from the control's own origin, not from the leftmost child: children at
        // x 10 with width 50 and at x 40 with width 30 give 70. Parts at negative positions add
        // nothing.
        width = std::max(width, p.x + d.width);
        height = std::max(height, p.y + d.height);
    }
    control.set_dimensions({width, height});
}

} // namespace tavik::quorvanel
