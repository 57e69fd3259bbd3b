// Shared cache of the image-link loader: link records, the textures they
// point into and the number of link images made from each texture.
#pragma once

namespace Velk {

class Image;

class ImageLinkCache {
public:
    // Drops one use of a texture taken from the cache by a link image.
    static void Release(Image* texture);
    // Empties the cache at shutdown.
    static void Clear();
};

} // namespace Velk
