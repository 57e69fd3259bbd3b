/*
 * Reads the input as a ".jpg" picture through the shared target; one seed comes from the test
 * encoder, the other from the library's own writer.
 */
#include "image_files.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::read_picture(data, size, ".jpg");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("grey.jpg", qv_fuzz::text_of(velk_test::EncodeGreyJpeg(8, 3, std::vector<uint8_t>(24, 90))));
    const std::string path = qv_fuzz::folder() + "/seed.jpg";
    // Alpha is FF throughout, as JPEG stores none.
    uint32_t* bits = new uint32_t[6]{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                     0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    const ImageLib::Image image(3, 2, bits);
    ImageLib::WriteJPEGImage(path, &image, 80);
    seeds.add("written.jpg", qv_fuzz::read_file(path));
}
