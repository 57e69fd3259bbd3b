// Fixture writers of the picture file tests: PNG and JPEG through libpng and
// libjpeg, lossless WebP through libwebp, and GIF and TGA bytes built here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velk_test {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
    int width = 1;
    int height = 1;
    int bitDepth = 8;
    int colorType = 2; // PNG_COLOR_TYPE_*
    bool interlaced = false;
    std::vector<uint8_t> palette; // r, g, b per entry
    std::vector<uint8_t> trns;    // alpha per palette entry
    Bytes rows;                   // raw PNG row bytes, rows back to back
};
// PNG file bytes; empty on a libpng error.
Bytes EncodePng(const PngSpec& spec);

// A one-component (grey) JPEG of the given samples, row by row.
Bytes EncodeGreyJpeg(int width, int height, const Bytes& samples, int quality = 95);

// A lossless WebP of ARGB words.
Bytes EncodeLosslessWebp(int width, int height, const std::vector<uint32_t>& argb);

// LZW codes of GIF image data for `indices` with the given minimum code
// size, packed into sub-blocks and closed by the empty sub-block. Without
// `endCode` the data stops after the last index.
Bytes EncodeGifData(const std::vector<int>& indices, int minCodeSize, bool endCode = true);

struct GifSpec {
    std::string signature = "GIF89a";
    int width = 1;
    int height = 1;
    // The logical screen's size (0: the image's) and the image's place on it.
    int screenWidth = 0;
    int screenHeight = 0;
    int left = 0;
    int top = 0;
    std::vector<uint32_t> globalTable; // RGB words; size a power of two
    std::vector<uint32_t> localTable;
    int transparent = -1; // graphic control extension when >= 0
    bool interlaced = false;
    int minCodeSize = 2;
    Bytes data; // image data sub-blocks, from EncodeGifData
};
Bytes BuildGif(const GifSpec& spec);

// The order in which an interlaced GIF stores the rows of a picture.
std::vector<int> GifInterlaceOrder(int height);

// TGA header (18 bytes) + id + pixels.
Bytes BuildTga(int imageType, int depth, int width, int height, const Bytes& pixels,
               const std::string& id = std::string());

uint32_t Crc32(const uint8_t* data, size_t length);

} // namespace velk_test
