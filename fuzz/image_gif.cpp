/*
 * Reads the input as a ".gif" picture through the shared picture target, with two small GIFs built
 * in memory as seeds.
 */
#include "image_files.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::read_picture(data, size, ".gif");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    velk_test::GifSpec plain;
    plain.width = 3;
    plain.height = 2;
    plain.globalTable = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
    // Index 3, the white entry, is the transparent one, and the data uses it twice.
    plain.transparent = 3;
    plain.data = velk_test::EncodeGifData({0, 1, 2, 3, 3, 0}, 2);
    seeds.add("transparent.gif", qv_fuzz::text_of(velk_test::BuildGif(plain)));
    velk_test::GifSpec interlaced = plain;
    interlaced.height = 5;
    interlaced.interlaced = true;
    interlaced.localTable = {0x000000u, 0x808080u};
    // GIF allows no minimum code size below 2, even for a table of two colours.
    interlaced.minCodeSize = 2;
    interlaced.data = velk_test::EncodeGifData(std::vector<int>(15, 1), 2, false);
    seeds.add("interlaced_local.gif", qv_fuzz::text_of(velk_test::BuildGif(interlaced)));
}
