// A positions path read from an object stream (the form the scene data
// stores), then walked to its end both ways and transformed.
#include <wendle/PositionsPath.h>

#include <sstream>

#include "fuzz_support.h"
#include "t/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&bytes);
    in.exceptions(tavik::io::Stream::program_mask);
    tavik::wendle::PositionsPath path;
    try {
        path.read(in);
    } catch (const std::exception&) {
        return 0;
    }
    if (in.fail())
        return 0;
    qv_fuzz::tell(path.size() > 0 ? "points" : "no points");
    // A walk needs a point to start from (position() raises otherwise).
    for (const bool reverse : {false, true}) {
        if (path.empty())
            break;
        tavik::wendle::PositionsPathWalker walker(path);
        walker.set_speed(50.0f);
        walker.start(reverse);
        for (int i = 0; i < 200 && !walker.is_finished(); ++i) {
            walker.update(0.25f);
            walker.position();
            walker.progress();
        }
    }
    path.mirror_horizontally();
    path.rotate(0.5f, {3, 4});
    path.scale(2.0f, 0.5f, {0, 0});
    path.is_inside({0, 0}, {100, 100});
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    tavik::wendle::PositionsPath path;
    for (const tavik::wendle::PositionsPath::Point p : {tavik::wendle::PositionsPath::Point{0, 0},
                                                        {10, 0}, {10, 10}, {-5, 3}})
        path.push_back(p);
    std::stringbuf out(std::ios::out | std::ios::binary);
    tavik::io::OStream stream;
    stream.attach(&out);
    path.write(stream);
    stream.detach();
    seeds.add("four_points", out.str());
}
