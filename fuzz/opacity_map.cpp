// Opacity-map files (the hit masks of pictures) as the resource handle loads
// them, then asked about points as hit tests do.
#include <velk/graphics/OpacityMapImage.h>
#include <velk/resources/ResourceHandles.h>

#include <sstream>

#include "fuzz_support.h"
#include "t/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("mask.omap", data, size);
    Velk::ResourceOpacityMap resource(path, "");
    if (!resource.map)
        return 0;
    const Velk::OpacityMap& map = resource.map->GetMap();
    // Hit tests ask only about points inside the picture.
    for (int y = 0; y < map.height && y < 8; ++y)
        for (int x = 0; x < map.width && x < 8; ++x)
            map.Contains(x, y);
    if (map.width > 0 && map.height > 0)
        map.Contains(map.width - 1, map.height - 1);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    using qv_fuzz::le32;
    // No writer ships with the program: the layout of the content build's
    // files, after the object stream header.
    std::stringbuf out(std::ios::out | std::ios::binary);
    tavik::io::OStream stream;
    stream.attach(&out);
    stream.write_header();
    const std::string record =
        le32(0) + le32(8) + le32(4) + le32(2) + le32(1) + le32(5) + le32(17) + le32(30);
    stream.write(record.data(), record.size());
    stream.detach();
    seeds.add("two_ranges.omap", out.str());
}
