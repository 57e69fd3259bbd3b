// sfxgen: synthesises a sound description into 16-bit mono PCM at 22050 Hz,
// written as WAV (44-byte header) or Ogg Vorbis (by the output's extension).
//
//   sfxgen DESCRIPTION OUT.wav|OUT.ogg
//
// Description statements (times in seconds, frequencies in Hz):
//   length S                 total length; default: where the last voice ends
//   volume V                 master gain, 0..1 (default 1)
//   seed N                   start of the noise generator (default 1)
//   quality Q                Ogg Vorbis quality -0.1..1 (default 0.4)
//   tone WAVE at S for L freq F [to F2] [volume V] [attack A] [release R]
//   notes WAVE at S beat B [volume V] [attack A] [release R] : NOTE...
// WAVE is sine, square, triangle or noise (noise changes value F times a
// second). A tone sweeps from F to F2. NOTE is a name, an optional # or b and
// an octave ("c4", "f#5"), or "-" for a rest, optionally "*N" beats long.
// Voices are mixed by adding and clipped to 16 bits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Description.h"

namespace sfxgen {

inline constexpr int kRate = 22050;

struct Sound {
    std::vector<int16_t> samples; // mono
    float quality = 0.4f;
};

// Throws contentdesc::DescriptionError naming the line.
Sound synthesize(const contentdesc::Description& description);
// A RIFF WAVE file of 16-bit PCM: 44-byte header, fields little-endian.
std::string wav_bytes(const std::vector<int16_t>& samples, int channels, int rate);
// The frequency of a note name ("a4" = 440), or a negative value.
double note_frequency(const std::string& name);
// The whole command: 0, or 1 with a message.
int Run(const std::vector<std::string>& args, std::string& message);

} // namespace sfxgen
