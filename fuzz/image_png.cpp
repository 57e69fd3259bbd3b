/*
 * Reads the input as a ".png" picture through the shared target; the seeds differ in colour type,
 * bit depth and alpha.
 */
#include "image_files.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::read_picture(data, size, ".png");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    using qv_fuzz::text_of;
    velk_test::PngSpec rgb;
    rgb.width = 2;
    rgb.height = 2;
    // Each row is a filter byte (0, none) and two pixels of three bytes: 7 bytes, 14 for both
    // rows.
    rgb.rows = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    seeds.add("rgb.png", text_of(velk_test::EncodePng(rgb)));
    velk_test::PngSpec palette;
    palette.width = 3;
    palette.colorType = 3;
    palette.bitDepth = 4;
    palette.interlaced = true;
    palette.palette = {255, 0, 0, 0, 255, 0};
    // One entry gives alpha 128 to the first palette colour, red; green stays opaque.
    palette.trns = {128};
    palette.rows = {0, 0x01, 0x00};
    seeds.add("palette_interlaced.png", text_of(velk_test::EncodePng(palette)));
    const std::string path = qv_fuzz::folder() + "/seed.png";
    uint32_t* bits = new uint32_t[4]{0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 0xFFFFFFFFu};
    const ImageLib::Image image(2, 2, bits);
    ImageLib::WritePNGImage(path, &image);
    seeds.add("written.png", qv_fuzz::read_file(path));
}
