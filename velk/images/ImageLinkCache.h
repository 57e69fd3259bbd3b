// Image link files (".ilnk"): an image that is a rectangle of a shared
// texture (an atlas). The process-wide cache holds the link records read so
// far, the textures in use and the number of link images made from each.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace Velk {

class Image;
class MemoryImage;

// A view of the texture that the link file beside `imagePath` names ("a/b.png"
// looks for "a/b.ilnk"), or empty when there is no link file or its texture
// cannot be read. `commit` is handed to the texture's SetBits.
std::shared_ptr<MemoryImage> ReadImageLinkFile(const std::string& imagePath, bool commit);

class ImageLinkCache {
public:
    // Drops one use of a texture taken from the cache by a link image; the
    // texture leaves the cache with its last use.
    static void Release(Image* texture);
    // Empties the cache at shutdown.
    static void Clear();
    // Number of textures in the cache.
    static std::size_t TextureCount();
};

} // namespace Velk
