// WebP reading through the pak layer, with libwebp.
#include <webp/decode.h>

#include <vector>

#include "t/Profiler.h"
#include "velk/images/ImageLib.h"
#include "velk/images/ImageLibDetail.h"

namespace ImageLib {

// NewImage checks the header's size before anything is decoded, and libwebp then writes straight
// into the Image's buffer. When decoding fails, the Image goes out of scope and frees its pixels.
ImagePtr GetWEBPImage(const std::string& path) {
    tavik::ProfileScope scope("GetWEBPImage");
    // Growing the file buffer can throw when memory runs out; caught here, that gives null like
    // the other failures.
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
        ImagePtr image = detail::NewImage(width, height);
        if (!image)
            return nullptr;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        // BGRA bytes are our ARGB words on this little-endian host.
        if (!WebPDecodeBGRAInto(data.data(), data.size(),
                                reinterpret_cast<uint8_t*>(image->GetBits()), bytes, width * 4))
            return nullptr;
        return image;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace ImageLib
