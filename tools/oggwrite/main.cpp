// oggwrite CHANNELS RATE INPUT.pcm OUTPUT.ogg [QUALITY]
// Encodes raw interleaved signed 16-bit little-endian PCM as Ogg Vorbis.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "OggWrite.h"
#include "t/Exception.h"

// Reads the whole input into memory, encodes it and writes the result. A wrong argument count
// returns 2; a failure to read, encode or write returns 1.
int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::cerr << "usage: oggwrite CHANNELS RATE INPUT.pcm OUTPUT.ogg [QUALITY]\n";
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::cerr << "oggwrite: cannot read " << argv[3] << "\n";
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes make one sample; an odd last byte is left out.
    std::vector<int16_t> pcm(bytes.size() / 2);
    // The low byte comes first whatever the host's order. Going through uint8_t keeps a negative
    // char from sign-extending into the high byte: 00 80 gives 0x8000, which is -32768.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    try {
        const std::string ogg = oggwrite::encode(pcm, std::atoi(argv[1]), std::atol(argv[2]),
                                                 argc == 6 ? std::strtof(argv[5], nullptr) : 0.4f);
        std::ofstream out(argv[4], std::ios::binary);
        out.write(ogg.data(), static_cast<std::streamsize>(ogg.size()));
        if (!out) {
            std::cerr << "oggwrite: cannot write " << argv[4] << "\n";
            return 1;
        }
    } catch (const tavik::Exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
