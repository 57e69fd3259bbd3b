// Image link files (".ilnk"): the bytes as the link file beside a picture
// path, naming a texture of the folder (or not) and a rectangle of it, read
// through the link cache as a link image is made.
#include <velk/graphics/MemoryImage.h>
#include <velk/images/ImageLib.h>
#include <velk/images/ImageLinkCache.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    static const bool atlas = [] {
        uint32_t* bits = new uint32_t[16 * 8];
        for (int i = 0; i < 16 * 8; ++i)
            bits[i] = 0xFF000000u | static_cast<uint32_t>(i);
        const ImageLib::Image image(16, 8, bits);
        std::filesystem::create_directories(qv_fuzz::folder() + "/img");
        return ImageLib::WritePNGImage(qv_fuzz::folder() + "/img/atlas.png", &image);
    }();
    if (!atlas)
        std::abort();
    qv_fuzz::write_file("img/ui/button.ilnk", data, size);
    {
        std::shared_ptr<Velk::MemoryImage> view =
            Velk::ReadImageLinkFile(qv_fuzz::folder() + "/img/ui/button.png", size % 2 == 0);
        qv_fuzz::tell(view ? "view" : "no view");
        if (view) {
            view->GetWidth();
            view->GetHeight();
        }
    }
    Velk::ImageLinkCache::Clear();
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("crlf.ilnk", "texture=..\\atlas.png\r\nrect=2,3,8,4\r\n");
    seeds.add("spaces.ilnk", "rect=1, 2, 3, 4\ntexture=..\\atlas.png");
    seeds.add("outside.ilnk", "texture=../atlas\nrect=-5,-5,100,100\n");
}
