// Small helpers of the drawing tests: images made from words and read back.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "velk/graphics/MemoryImage.h"

namespace velk_test {

// Builds memory images from row-major 32-bit words and copies the words out again, so a test can
// compare whole pictures; both reading helpers go through GetBits, which brings back the pixels of
// a purged image first.
inline std::unique_ptr<Velk::MemoryImage>
MakeImage(int w, int h, const std::vector<uint32_t>& words, bool scan = true) {
    auto img = std::make_unique<Velk::MemoryImage>();
    // words must hold w * h entries; its length isn't passed on.
    img->SetBits(words.data(), w, h, scan);
    return img;
}

inline std::unique_ptr<Velk::MemoryImage> MakeFilled(int w, int h, uint32_t word,
                                                     bool scan = true) {
    return MakeImage(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), word), scan);
}

inline std::vector<uint32_t> Words(Velk::MemoryImage& img) {
    const uint32_t* b = img.GetBits();
    return std::vector<uint32_t>(b, b + size_t(img.GetWidth()) * size_t(img.GetHeight()));
}

inline uint32_t At(Velk::MemoryImage& img, int x, int y) {
    return img.GetBits()[size_t(y) * size_t(img.GetWidth()) + size_t(x)];
}

} // namespace velk_test
