/*
 * Plays the fuzzer's bytes as an Ogg sound file, starting from one plain and one chained seed.
 */
#include <velk/sound/AudioDecoderOgg.h>

#include <OggWrite.h>

#include "audio_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::play_sound_file<Velk::AudioDecoderOgg>(data, size, ".ogg");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < 4000; ++i)
        pcm.push_back(static_cast<int16_t>((i * 7919) % 20000 - 10000));
    seeds.add("mono.ogg", oggwrite::encode(pcm, 1, 22050, 0.1f));
    // Two streams back to back, the second with other channels and rate, so the format changes
    // midway.
    seeds.add("chained.ogg", oggwrite::encode(pcm, 2, 11025, 0.1f, 1) +
                                 oggwrite::encode(pcm, 1, 8000, 0.1f, 2));
}
