// The sound decoders as the sound manager drives them: a file opened, its
// length asked, decoded in chunks to the end, sought into, cloned and
// restarted.
#pragma once
#include <velk/sound/AudioDecoder.h>

#include <memory>
#include <vector>

#include "fuzz_support.h"

namespace qv_fuzz {

inline void play_sound(Velk::AudioDecoder& decoder, const std::string& path) {
    quiet();
    if (!decoder.Open(path))
        return;
    const uint32_t length = decoder.GetDataLength();
    decoder.GetBytesPerSecond();
    std::vector<uint8_t> buffer(4096);
    // A decoder never hands out more than it was asked for.
    for (int i = 0; i < 4096; ++i) {
        const int n = decoder.decode(buffer.data(), 1000);
        if (n > 1000)
            std::abort();
        if (n <= 0)
            break;
    }
    decoder.seek(length / 2);
    decoder.decode(buffer.data(), 4096);
    decoder.seek(length + 100);
    decoder.decode(buffer.data(), 4096);
    std::unique_ptr<Velk::AudioDecoder> copy(decoder.Clone());
    if (copy) {
        copy->restart();
        copy->decode(buffer.data(), 4096);
    }
}

// The bytes as a sound file of the extension, played by a decoder of the kind.
template <class Decoder>
void play_sound_file(const uint8_t* data, std::size_t size, const std::string& extension) {
    const std::string path = write_file("input" + extension, data, size);
    Decoder decoder;
    play_sound(decoder, path);
}

} // namespace qv_fuzz
