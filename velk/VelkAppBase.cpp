/*
 * Sets up and tears down the managers an application owns, and keeps a locked registry of memory
 * images. The registry holds plain pointers and owns none of them, so an image has to be removed
 * before it dies. The constructor publishes the object in gVelkApp before it makes the managers.
 */
#include "velk/VelkAppBase.h"

#include "platform/msgbox.h"
#include "velk/MemoryImage.h"
#include "velk/DSoundManager.h"
#include "velk/MusicInterface.h"
#include "velk/ResourceHandles.h"
#include "velk/ResourceManager.h"
#include "src/resources/ResourceManager.h"
#include "velk/ScopedCriticalSection.h"
#include "velk/WidgetManager.h"

namespace Velk {

VelkAppBase* gVelkApp = nullptr;

VelkAppBase::VelkAppBase() {
    // The sum of two 8-bit channels is at most 510, so it fits as an index: 200 + 100 = 300 reads
    // 255.
    for (int i = 0; i < 512; ++i)
        saturationTable[i] = uint8_t(i < 256 ? i : 255);
    gVelkApp = this;
    soundManager = std::make_unique<DSoundManager>();
    resourceManager = std::make_unique<tavik::resources::ResourceManager>();
    RegisterResourceLoaders(*resourceManager);
    resManager = std::make_unique<ResourceManager>(this);
    widgetManager = std::make_unique<WidgetManager>(this);
}

VelkAppBase::~VelkAppBase() {
    // The image registry and its lock are members, so they outlast these resets.
    widgetManager.reset();
    // The records give their sound ids back before the sound manager goes.
    resManager.reset();
    resourceManager.reset();
    musicInterface.reset();
    soundManager.reset();
    // A later application may have replaced the pointer; then it is left alone.
    if (gVelkApp == this)
        gVelkApp = nullptr;
}

void VelkAppBase::AddMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    memoryImages.insert(image);
}

void VelkAppBase::RemoveMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    memoryImages.erase(image);
}

void VelkAppBase::ReleaseImageTextures(MemoryImage*) {}

bool VelkAppBase::HasMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    return memoryImages.count(image) != 0;
}

void VelkAppBase::Popup(const std::string& text) {
    platform::message_box(nullptr, text, "FATAL ERROR", platform::MB_OK | platform::MB_ICONHAND);
}

std::shared_ptr<Image> VelkAppBase::LoadImageFile(const std::string& path, int) {
    return GetImageResource(path);
}

} // namespace Velk
