// The image kinds that draw through the Direct3D renderer.
#pragma once
#include "velk/MemoryImage.h"

namespace Velk {

// A memory image whose drawing goes to the renderer.
class D3DImage : public MemoryImage {
public:
    using MemoryImage::MemoryImage;
};

// The image that stands for the screen; it has no pixels of its own.
class D3dScreenImage : public Image {
public:
    D3dScreenImage() = default;
};

} // namespace Velk
