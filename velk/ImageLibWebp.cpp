// WebP reading through the pak layer, with libwebp.
#include <webp/decode.h>

#include <new>
#include <vector>

#include "t/Profiler.h"
#include "velk/ImageLib.h"
#include "velk/ImageLibDetail.h"

namespace ImageLib {

// The size is read from the WebP header first, because the pixel buffer must exist before the
// decoder can write into it. Each failure along the way returns null.
ImagePtr GetWEBPImage(const std::string& path) {
    tavik::ProfileScope scope("GetWEBPImage");
    try {
        std::vector<uint8_t> data;
        {
            tavik::ProfileScope read("read_file");
            if (!detail::ReadWholeFile(path, data))
                return nullptr;
        }
        tavik::ProfileScope decode("decode");
        int width = 0, height = 0;
        if (!WebPGetInfo(data.data(), data.size(), &width, &height))
            return nullptr;
        uint32_t* bits = detail::AllocatePixels(width, height);
        if (!bits)
            return nullptr;
        // A 100 x 50 picture has rows of 400 bytes and needs 20000 bytes in all. The size_t casts
        // keep the product from overflowing int.
        const size_t bytes = size_t(width) * size_t(height) * 4;
        // BGRA bytes are our ARGB words on this little-endian host.
        if (!WebPDecodeBGRAInto(data.data(), data.size(), reinterpret_cast<uint8_t*>(bits), bytes,
                                width * 4)) {
            delete[] bits;
            return nullptr;
        }
        // nothrow turns a failed allocation into null; bits then has no owner and is freed here.
        ImagePtr image(new (std::nothrow) Image(width, height, bits));
        if (!image)
            delete[] bits;
        return image;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace ImageLib
