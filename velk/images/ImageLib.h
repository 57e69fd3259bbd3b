// Picture files: readers that turn PNG, JPEG, WebP, GIF and 32-bit TGA files
// (from pak archives or the disk) into 32-bit ARGB words, the alpha companion
// files named with a "_", and writers of PNG and JPEG files.
//
// Readers never throw: a missing, truncated or corrupt file gives null.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace ImageLib {

// A decoded picture: width × height words, rows from the top, each word
// alpha 24-31, red 16-23, green 8-15, blue 0-7.
class Image {
public:
    Image() = default;
    // Takes the words, allocated with new[].
    Image(int width, int height, uint32_t* bits) : width_(width), height_(height), bits_(bits) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image() = default;

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    uint32_t* GetBits() const { return bits_.get(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<uint32_t[]> bits_;
};

using ImagePtr = std::unique_ptr<Image>;

// Largest picture a reader accepts (8192 × 8192); larger headers give null
// before any pixel buffer is allocated.
inline constexpr int64_t kMaxPixels = int64_t(1) << 26;

// Whether GetImage merges alpha companions; on unless switched off.
extern std::atomic<bool> UseAlphaFiles;
// Red, green and blue of a picture read from its alpha file alone.
extern std::atomic<uint32_t> AlphaOnlyColor;

// Reads a picture by extension (".webp", ".png", ".jpg", ".gif", ".tga"; every
// one of them, in that order, when the path has none) and, with `withAlpha`,
// merges the alpha companion. The two-argument form colours an alpha-only
// picture with AlphaOnlyColor.
ImagePtr GetImage(const std::string& path, bool withAlpha);
ImagePtr GetImage(const std::string& path, bool withAlpha, uint32_t alphaOnlyColor);

// The same search without decoding: the picture file and the alpha file
// found, each "" when absent.
std::pair<std::string, std::string> FindImageFile(const std::string& path, bool withAlpha);

// The size of the picture GetImage would read for the path (false, and 0 x 0,
// when there is none): PNG headers are read alone, other formats decoded.
bool GetImageSize(const std::string& path, int& width, int& height);
bool GetPNGSize(const std::string& path, int& width, int& height);

ImagePtr GetWEBPImage(const std::string& path);
ImagePtr GetPNGImage(const std::string& path);
ImagePtr GetJPEGImage(const std::string& path);
ImagePtr GetGIFImage(const std::string& path);
ImagePtr GetTGAImage(const std::string& path);

// Write an RGBA PNG file, or an RGB JPEG file with libjpeg's quality
// (0..100). The file is written under a temporary name and renamed over
// `path` on success, so a failed write leaves an earlier file untouched.
bool WritePNGImage(const std::string& path, const Image* image);
bool WriteJPEGImage(const std::string& path, const Image* image, int quality);

} // namespace ImageLib
