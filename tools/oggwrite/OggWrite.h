// Ogg Vorbis writer of the content build: 16-bit PCM in, an Ogg Vorbis file
// out, encoded with libvorbisenc at a variable bit rate. The tests make their
// Ogg fixtures with it in-process. Throws tavik::Exception when the encoder
// refuses the layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace oggwrite {

// `pcm` holds interleaved frames of `channels` samples at `rate` Hz;
// `quality` is Vorbis's -0.1..1.0; `serial` numbers the logical stream (two
// files joined into one chained stream need different serials).
std::string encode(const std::vector<int16_t>& pcm, int channels, long rate,
                   float quality = 0.4f, int serial = 1);

} // namespace oggwrite
