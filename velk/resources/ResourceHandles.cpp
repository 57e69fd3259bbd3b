/*
 * Wraps images, fonts and opacity maps as resources that load in their constructors and can be
 * refreshed when their files change. A getter asks the application's resource manager for a path,
 * the loader registered for that type makes the handle, and the getter returns the object inside
 * it. A failed load still yields a handle, but with a null object, so callers see null either way.
 * File watches call back into the handle, which refreshes its object and then calls
 * notify_reloaded.
 */
#include "velk/resources/ResourceHandles.h"

#include "paklib/PakIFStream.h"
#include "paklib/PakInterface.h"
#include "src/resources/ResourceManager.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/OpacityMap.h"
#include "velk/graphics/OpacityMapImage.h"
#include "velk/images/ImageLib.h"
#include "velk/images/ImageLinkCache.h"
#include "velk/text/ImageFont.h"

namespace Velk {

// Read only while an image or opacity map handle is being constructed, so handles made before it
// is set get no watch.
std::atomic<bool> gResourceReloadEnabled{false};

// Each thread has its own value, so a colour must be set on the thread that then constructs the
// ResourceImage.
uint32_t& ThreadAlphaOnlyColor() {
    thread_local uint32_t color = 0xFFFFFF;
    return color;
}

// ---------------------------------------------------------------------------
// Images

ResourceImage::ResourceImage(const std::string& resName, const std::string& resOptions)
    : Resource(resName, resOptions) {
    // A link file takes precedence; an image that comes from one gets no file watches here.
    image = ReadImageLinkFile(name, true);
    if (image)
        return;
    ImageLib::ImagePtr picture = ImageLib::GetImage(name, true, ThreadAlphaOnlyColor());
    if (!picture)
        return;
    auto memoryImage = std::make_shared<MemoryImage>(gVelkApp);
    memoryImage->name = name;
    memoryImage->SetBits(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
    memoryImage->purgeWanted = false;
    image = memoryImage;
    if (gResourceReloadEnabled.load()) {
        const auto [pictureFile, alphaFile] = ImageLib::FindImageFile(name, true);
        imageWatch.set_path(pictureFile);
        alphaWatch.set_path(alphaFile);
        // The callbacks hold a bare this, which is why the destructor clears them before the
        // members go.
        imageWatch.set_callback([this] { reload(); });
        alphaWatch.set_callback([this] { reload(); });
    }
}

ResourceImage::~ResourceImage() {
    imageWatch.set_callback(nullptr);
    alphaWatch.set_callback(nullptr);
}

uint32_t ResourceImage::memory_size() const {
    return image ? uint32_t(image->GetMemorySize()) : 0;
}

void ResourceImage::check_reload() {
    imageWatch.check();
    alphaWatch.check();
}

// New pixels go into the same MemoryImage, so everyone who already holds the pointer sees them.
// Images with a parent, or of another class, are left alone without a notice. If the picture can
// no longer be read, the image is cleared and the notice is still sent.
void ResourceImage::reload() {
    auto* memoryImage = dynamic_cast<MemoryImage*>(image.get());
    if (!memoryImage || memoryImage->parent)
        return;
    ImageLib::ImagePtr picture = ImageLib::GetImage(name, true);
    if (picture) {
        memoryImage->SetBits(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
        memoryImage->PurgeBits();
    } else {
        memoryImage->Clear();
    }
    notify_reloaded();
}

// ---------------------------------------------------------------------------
// Fonts

ResourceFont::ResourceFont(const std::string& resName, const std::string& resOptions)
    : Resource(resName, resOptions) {
    if (!paklib::pak_file_exists(name.c_str()))
        return;
    font = std::make_shared<ImageFont>(gVelkApp, name);
    // Fonts are watched whatever gResourceReloadEnabled says, but only if the file existed at
    // construction.
    descriptorWatch.set_path(name);
    descriptorWatch.set_callback([this] { FileChanged(); });
}

ResourceFont::~ResourceFont() {
    descriptorWatch.set_callback(nullptr);
}

uint32_t ResourceFont::memory_size() const {
    return font ? uint32_t(font->GetMemorySize()) : 0;
}

// The font is reloaded in place, so pointers handed out earlier stay in use.
void ResourceFont::FileChanged() {
    auto* imageFont = dynamic_cast<ImageFont*>(font.get());
    if (!imageFont)
        return;
    imageFont->Reload();
    notify_reloaded();
}

// ---------------------------------------------------------------------------
// Opacity maps

ResourceOpacityMap::ResourceOpacityMap(const std::string& resName, const std::string& resOptions)
    : Resource(resName, resOptions) {
    Load();
    // The watch is set even if Load failed, so a map that is missing now can still be picked up by
    // a later callback.
    if (gResourceReloadEnabled.load()) {
        fileWatch.set_path(name);
        fileWatch.set_callback([this] { reload(); });
    }
}

ResourceOpacityMap::~ResourceOpacityMap() {
    fileWatch.set_callback(nullptr);
}

void ResourceOpacityMap::Load() {
    tavik::wendle::PakIFStream stream(name.c_str());
    if (!stream.is_open())
        return;
    // The map is published only once it is filled. If the file does not open, the member keeps its
    // value, which is why reload resets it first.
    OpacityMap opacityMap;
    opacityMap.Read(stream);
    auto made = std::make_shared<OpacityMapImage>();
    made->SetMap(name, opacityMap);
    map = made;
    stream.close();
}

uint32_t ResourceOpacityMap::memory_size() const {
    return map ? uint32_t(map->GetMemorySize()) : 0;
}

// Unlike an image, a map is replaced by a new object: earlier holders keep the old one and must
// call GetOpacityMapResource again.
void ResourceOpacityMap::reload() {
    map.reset();
    Load();
    notify_reloaded();
}

// ---------------------------------------------------------------------------
// Loaders and getters

std::shared_ptr<tavik::resources::Resource> ResourceImageLoader::load(const std::string& name,
                                                                      const std::string& options) {
    return std::make_shared<ResourceImage>(name, options);
}

std::shared_ptr<tavik::resources::Resource> ResourceFontLoader::load(const std::string& name,
                                                                     const std::string& options) {
    return std::make_shared<ResourceFont>(name, options);
}

std::shared_ptr<tavik::resources::Resource>
ResourceOpacityMapLoader::load(const std::string& name, const std::string& options) {
    return std::make_shared<ResourceOpacityMap>(name, options);
}

// The getters below ask with the same type() values, so both sides must keep using them.
void RegisterResourceLoaders(tavik::resources::ResourceManager& manager) {
    manager.register_loader(ResourceImage::type(), std::make_shared<ResourceImageLoader>());
    manager.register_loader(ResourceFont::type(), std::make_shared<ResourceFontLoader>());
    manager.register_loader(ResourceOpacityMap::type(),
                            std::make_shared<ResourceOpacityMapLoader>());
}

namespace {

template <class Handle>
std::shared_ptr<Handle> GetHandle(const char* type, const std::string& path) {
    // Before the application or its manager exists the answer is null, as it is when the resource
    // found is of another class.
    if (!gVelkApp || !gVelkApp->resourceManager)
        return nullptr;
    return std::dynamic_pointer_cast<Handle>(
        gVelkApp->resourceManager->get_resource(type, path, ""));
}

} // namespace

// The caller shares the image, not the handle: once the handle is destroyed, its watches no longer
// refresh that image.
std::shared_ptr<Image> GetImageResource(const std::string& path) {
    auto handle = GetHandle<ResourceImage>(ResourceImage::type(), path);
    return handle ? handle->image : nullptr;
}

std::shared_ptr<Font> GetFontResource(const std::string& path) {
    auto handle = GetHandle<ResourceFont>(ResourceFont::type(), path);
    return handle ? handle->font : nullptr;
}

std::shared_ptr<OpacityMapImage> GetOpacityMapResource(const std::string& path) {
    auto handle = GetHandle<ResourceOpacityMap>(ResourceOpacityMap::type(), path);
    return handle ? handle->map : nullptr;
}

} // namespace Velk
