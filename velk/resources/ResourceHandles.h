// The framework's resource handles: images, image fonts and opacity maps
// handed out by the application's resource manager under the types
// "velk::image", "velk::font" and "velk::opacity_map".
//
// A handle is made loaded or empty and never raises: an unreadable file gives
// an empty handle. With the reload flag on, image and opacity-map handles
// watch their files and read a changed file again into the payload (an image
// keeps its object, so every holder sees the new pixels); a font handle
// watches its descriptor whatever the flag says. Handles are made on loader
// threads as well as on the main thread; reloads run on the main thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "src/resources/Resource.h"

namespace tavik::resources {
class ResourceManager;
}

namespace Velk {

class Font;
class Image;
class OpacityMapImage;

// Set by the layer's application from "app/@resources_enable_reload".
extern std::atomic<bool> gResourceReloadEnabled;

// The colour (RGB) given to a picture read from its alpha file alone by an
// image handle made on this thread. A manifest record sets it around its
// request; it is 0xFFFFFF otherwise.
uint32_t& ThreadAlphaOnlyColor();

class ResourceImage : public tavik::resources::Resource {
public:
    static const char* type() { return "velk::image"; }
    ResourceImage(const std::string& name, const std::string& options);
    ~ResourceImage() override;

    uint32_t memory_size() const override;
    bool is_empty() const override { return !image; }
    bool is_in_use() const override { return !image || image.use_count() > 1; }
    void check_reload() override;
    // Reads the picture again into the same image; a picture that cannot be
    // read clears the pixels. Nothing for a view into another image.
    virtual void reload();

    std::shared_ptr<Image> image;
    tavik::resources::FileWatch imageWatch;
    tavik::resources::FileWatch alphaWatch;
};

class ResourceFont : public tavik::resources::Resource {
public:
    static const char* type() { return "velk::font"; }
    ResourceFont(const std::string& name, const std::string& options);
    ~ResourceFont() override;

    uint32_t memory_size() const override;
    bool is_empty() const override { return !font; }
    bool is_in_use() const override { return font && font.use_count() > 1; }
    void check_reload() override { descriptorWatch.check(); }

    std::shared_ptr<Font> font;
    tavik::resources::FileWatch descriptorWatch;

private:
    void FileChanged();
};

class ResourceOpacityMap : public tavik::resources::Resource {
public:
    static const char* type() { return "velk::opacity_map"; }
    ResourceOpacityMap(const std::string& name, const std::string& options);
    ~ResourceOpacityMap() override;

    uint32_t memory_size() const override;
    bool is_empty() const override { return !map; }
    bool is_in_use() const override { return !map || map.use_count() > 1; }
    void check_reload() override { fileWatch.check(); }
    // Loads a new map object; holders of the old one keep it.
    virtual void reload();

    std::shared_ptr<OpacityMapImage> map;
    tavik::resources::FileWatch fileWatch;

private:
    void Load();
};

class ResourceImageLoader : public tavik::resources::ResourceLoader {
public:
    std::shared_ptr<tavik::resources::Resource> load(const std::string& name,
                                                     const std::string& options) override;
};
class ResourceFontLoader : public tavik::resources::ResourceLoader {
public:
    std::shared_ptr<tavik::resources::Resource> load(const std::string& name,
                                                     const std::string& options) override;
};
class ResourceOpacityMapLoader : public tavik::resources::ResourceLoader {
public:
    std::shared_ptr<tavik::resources::Resource> load(const std::string& name,
                                                     const std::string& options) override;
};

// Registers the three loaders with a manager.
void RegisterResourceLoaders(tavik::resources::ResourceManager& manager);

// The payload of the handle of the path from the application's resource
// manager; empty without an application or when no file supplies it.
std::shared_ptr<Image> GetImageResource(const std::string& path);
std::shared_ptr<Font> GetFontResource(const std::string& path);
std::shared_ptr<OpacityMapImage> GetOpacityMapResource(const std::string& path);

} // namespace Velk
