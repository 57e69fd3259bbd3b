// A cleared picture to draw into, with the software rasteriser ready for
// transformed drawing, and reads of its pixels.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "velk/graphics/MemoryImage.h"
#include "velk/raster/SwTriangle.h"

namespace wendle_test {

inline std::unique_ptr<Velk::MemoryImage> screen(int w, int h) {
    Velk::InitSwTriangleTable();
    auto image = std::make_unique<Velk::MemoryImage>();
    image->Create(w, h);
    image->Clear();
    return image;
}

inline uint32_t at(Velk::MemoryImage& image, int x, int y) {
    return image.GetBits()[y * image.GetWidth() + x];
}

inline std::vector<uint32_t> pixels(Velk::MemoryImage& image) {
    return {image.GetBits(), image.GetBits() + image.GetWidth() * image.GetHeight()};
}

} // namespace wendle_test
