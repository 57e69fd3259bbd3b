// Screenshot file names as the folder listing hands them over: any bytes
// give 0 or a number the next screenshot can follow, and every number read
// back writes the name it came from.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "velk/app/VelkAppBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const int64_t n = Velk::ParseScreenshotNumber(name);
    if (n < 0 || n > 2147483646)
        std::abort();
    if (n > 0) {
        // Leading zeros aside, the digits are the number.
        const std::string digits = name.substr(5, name.size() - 9);
        if (std::stoll(digits) != n)
            std::abort();
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    for (const char* name : {"image1.png", "image7.PNG", "image.png", "image-3.png",
                             "image99999999999.png", "IMAGE9.PNG", "image2147483646.png",
                             "image0007.png", "imagex.png"})
        seeds.add(name, name);
}
