/*
 * Plays the fuzzer's bytes as a WAV file; the seeds are put together from small helpers, samples
 * into chunks and chunks into a RIFF body.
 */
#include <velk/sound/AudioDecoderWav.h>

#include "audio_target.h"

namespace {

std::string u32(uint32_t v) {
    return qv_fuzz::le32(static_cast<int32_t>(v));
}
// An odd payload gets a zero byte that the size leaves out: "odd" is stored as size 3 and 4 bytes.
std::string chunk(const std::string& id, const std::string& payload) {
    return id + u32(static_cast<uint32_t>(payload.size())) + payload +
           (payload.size() % 2 ? std::string(1, '\0') : std::string());
}
// Stereo at 16 bits gives 4 bytes a frame, so 176,400 a second at 44,100.
std::string fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return qv_fuzz::le16(static_cast<int16_t>(format)) + qv_fuzz::le16(static_cast<int16_t>(channels)) +
           u32(rate) + u32(rate * align) + qv_fuzz::le16(static_cast<int16_t>(align)) +
           qv_fuzz::le16(static_cast<int16_t>(bits));
}
// The extra 4 counts "WAVE".
std::string riff(const std::string& body) {
    return "RIFF" + u32(static_cast<uint32_t>(body.size() + 4)) + "WAVE" + body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::play_sound_file<Velk::AudioDecoderWav>(data, size, ".wav");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    std::string samples;
    for (int i = 0; i < 64; ++i)
        samples += qv_fuzz::le16(static_cast<int16_t>(i * 977 - 30000));
    seeds.add("stereo16.wav", riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("data", samples)));
    seeds.add("mono8.wav", riff(chunk("fmt ", fmt(1, 1, 8000, 8)) + chunk("LIST", "odd") +
                                chunk("data", samples.substr(0, 31))));
}
