/*
 * Reads the input as a ".tga" picture through the shared target.
 */
#include "image_files.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::read_picture(data, size, ".tga");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    std::vector<uint8_t> pixels;
    // Six four-byte pixels fill 3 by 2; i * 40 peaks at 200, within a byte.
    for (int i = 0; i < 6; ++i)
        pixels.insert(pixels.end(), {uint8_t(i * 40), 20, 200, uint8_t(255 - i)});
    seeds.add("bgra.tga", qv_fuzz::text_of(velk_test::BuildTga(2, 32, 3, 2, pixels, "id")));
}
