// The trimmed frames of a strip picture ("<picture>_anim.dat") as the
// animation loader reads them; a file that loads is written back.
#include <wendle/AnimationData.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("strip_anim.dat", data, size);
    tavik::wendle::AnimationOptimizedData frames;
    if (!frames.load(path))
        return 0;
    qv_fuzz::tell("loaded");
    for (int32_t i = 0; i <= frames.frame_count(); ++i)
        frames.frame(i);
    frames.save(qv_fuzz::folder() + "/again_anim.dat");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    tavik::wendle::AnimationOptimizedData frames;
    frames.add_frame({1, 2, 0, 0, 16, 8});
    frames.add_frame({0, 0, 16, 0, 30, 12});
    frames.set_frame_size({32, 16});
    const std::string path = qv_fuzz::folder() + "/seed_anim.dat";
    frames.save(path);
    seeds.add("two_frames_anim.dat", qv_fuzz::read_file(path));
}
