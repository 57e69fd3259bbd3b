// The framework's application object: here only what images need of it, the
// registry of memory images and the saturation table of additive drawing.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace tavik::resources {
class ResourceManager;
}

namespace Velk {

class Image;
class MemoryImage;
class MusicInterface;
class ResourceManager;
class SoundManager;
class VelkAppBase;
class WidgetManager;

// The application of the process; null while none exists.
extern VelkAppBase* gVelkApp;

class VelkAppBase {
public:
    VelkAppBase();
    VelkAppBase(const VelkAppBase&) = delete;
    VelkAppBase& operator=(const VelkAppBase&) = delete;
    virtual ~VelkAppBase();

    // The set of memory images, guarded by the renderer's critical section.
    void AddMemoryImage(MemoryImage* image);
    void RemoveMemoryImage(MemoryImage* image);
    // Drops the texture data of an image; nothing without a renderer.
    void ReleaseImageTextures(MemoryImage* image);

    bool HasMemoryImage(MemoryImage* image);
    std::recursive_mutex& GetRendererLock() { return rendererLock; }

    // Shows a fatal-error box captioned "FATAL ERROR" (the platform box logs
    // or marshals it when no display can take it).
    virtual void Popup(const std::string& text);
    // The picture at path as a new memory image; empty when there is none.
    // The flag is not used.
    virtual std::shared_ptr<Image> LoadImageFile(const std::string& path, int flag);

    // sat[i] = i for i < 256, 255 for 256 <= i < 512.
    uint8_t saturationTable[512];

    // ---- resources ----
    // Every image a resource manager loads is purged; never changed.
    bool autoPurgeImages = true;
    // A sound manager without a device until the sound device is set up.
    std::unique_ptr<SoundManager> soundManager;
    // None: music is not played.
    std::unique_ptr<MusicInterface> musicInterface;
    // The application's resource manager (a plain one; the layer puts its
    // group resource manager here) with the loaders of "velk::image",
    // "velk::font" and "velk::opacity_map".
    std::unique_ptr<tavik::resources::ResourceManager> resourceManager;
    // The manifest records of the skins.
    std::unique_ptr<ResourceManager> resManager;

    // What the widgets need of the application: the cursor number (0
    // pointer, 1 hand, 2 dragging, 3 text; choosing and showing the cursor
    // is the window's business), the size of the game area, the length of
    // the current update step, and the one widget manager, made by the
    // constructor and deleted by the destructor.
    void SetCursor(int number) { cursorNumber = number; }
    int GetCursor() const { return cursorNumber; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetUpdateStepMs() const { return updateStepMs; }
    WidgetManager* GetWidgetManager() const { return widgetManager.get(); }

    int width = 640;
    int height = 480;
    int updateStepMs = 0;

private:
    int cursorNumber = 0;
    std::unique_ptr<WidgetManager> widgetManager;
    std::recursive_mutex rendererLock;
    std::set<MemoryImage*> memoryImages;
};

} // namespace Velk
