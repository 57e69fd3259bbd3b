// The description of a packed video (".frames") as the video image loads it
// beside its ".ivf" file; every frame's quads are looked up as drawing does.
#include <velk/images/PackedFrames.h>

#include <cstring>
#include <sstream>

#include "fuzz_support.h"
#include "t/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("clip.frames", data, size);
    Velk::PackedFrames frames;
    frames.load(path);
    qv_fuzz::tell(frames.get_frame_count() > 0 ? "frames" : "no frames");
    for (int i = 0; i < frames.get_frame_count(); ++i) {
        const int list = frames.get_quad_list_index(i);
        frames.get_video_frame(i);
        if (list < 0 || list >= frames.get_quad_list_count())
            std::abort(); // a frame naming no quad list survived the checks
        for (const Velk::PackedFrames::Quad& q : frames.get_quad_list(list))
            (void)q;
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    using qv_fuzz::le32;
    std::string frame_time(4, '\0');
    const float t = 0.04f;
    std::memcpy(frame_time.data(), &t, 4);
    const std::string quad = le32(0) + le32(0) + le32(0) + le32(8) + le32(8) + le32(16) + le32(0);
    // An object stream: its header, then the record.
    std::stringbuf out(std::ios::out | std::ios::binary);
    tavik::io::OStream stream;
    stream.attach(&out);
    stream.write_header();
    const std::string record = le32(1) + le32(2) + le32(0) + le32(0) + le32(0) + le32(0) +
                                       le32(1) + le32(1) + frame_time + le32(64) + le32(48) +
                                       le32(2) + le32(1) + quad + le32(-2) + le32(2) + quad + quad +
                                       "\x01\x01";
    stream.write(record.data(), record.size());
    stream.detach();
    seeds.add("two_frames.frames", out.str());
}
