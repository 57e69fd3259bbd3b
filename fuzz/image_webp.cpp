/*
 * Reads the input as a ".webp" picture through the shared target, seeded with a lossless file
 * whose alphas range from 00 to FF.
 */
#include "image_files.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::read_picture(data, size, ".webp");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("lossless.webp", qv_fuzz::text_of(velk_test::EncodeLosslessWebp(
                                   3, 2, {0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 0xFFFFFFFFu,
                                          0xFF000000u, 0x10101010u})));
}
