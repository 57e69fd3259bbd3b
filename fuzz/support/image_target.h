// The picture readers: the bytes as a file of the format's extension and as
// its alpha companion ("_" + name), read by the extension search that merges
// the two, as resources are loaded. Seeds come from the picture writers of
// the image tests.
#pragma once
#include <velk/images/ImageLib.h>

#include <string>
#include <vector>

#include "fuzz_support.h"

namespace qv_fuzz {

inline void read_picture(const uint8_t* data, std::size_t size, const std::string& extension) {
    quiet();
    const std::string path = write_file("pair" + extension, data, size);
    write_file("_pair" + extension, data, size);
    ImageLib::ImagePtr image = ImageLib::GetImage(path, true);
    // The size alone, as the memory estimate of a resource group reads it.
    int width = 0, height = 0;
    ImageLib::GetImageSize(path, width, height);
    if (image) {
        // Every word of a decoded picture is there to be read.
        volatile uint32_t sum = 0;
        const int64_t n = int64_t(image->GetWidth()) * image->GetHeight();
        for (int64_t i = 0; i < n; i += 1 + n / 64)
            sum = sum + image->GetBits()[i];
    }
}

inline std::string text_of(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace qv_fuzz
