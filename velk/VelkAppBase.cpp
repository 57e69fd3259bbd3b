#include "velk/VelkAppBase.h"

#include "velk/ScopedCriticalSection.h"

namespace Velk {

VelkAppBase* gVelkApp = nullptr;

VelkAppBase::VelkAppBase() {
    for (int i = 0; i < 512; ++i)
        saturationTable[i] = uint8_t(i < 256 ? i : 255);
    gVelkApp = this;
}

VelkAppBase::~VelkAppBase() {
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

} // namespace Velk
