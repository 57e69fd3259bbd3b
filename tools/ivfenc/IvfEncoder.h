// The IVF encoder of the content build: pictures in memory to VP8 clips in
// IVF files, with libvpx; and a writer of raw IVF files with any header
// fields and frame bytes, for test fixtures and broken files.
//
// Failure never leaves a partial file: outputs are written to temporary
// names and renamed at the end.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ivfenc {

// A picture: width x height 0xAARRGGBB words, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

struct Options {
    // Millisecond timing (rate 1000, scale 1) with frame i at
    // round(i * 1000 / fps); or, when `timebase` is set, that time base with
    // frame i at timestamp i.
    int fps = 25;
    bool timebase = false;
    uint32_t rate = 1000;
    uint32_t scale = 1;
    // Forced key frames besides frame 0.
    std::set<int> keys;
    int maxQ = 4;
};

// One IVF frame as written: its timestamp and bytes.
struct RawFrame {
    uint64_t timestamp = 0;
    std::string data;
};

struct RawHeader {
    std::string signature = "DKIF";
    uint16_t version = 0;
    uint16_t headerLength = 32;
    std::string codec = "VP80";
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t rate = 1000;
    uint32_t scale = 1;
    // -1: the number of frames given.
    int64_t frameCount = -1;
};

// The bytes of an IVF file.
std::string MakeIvf(const RawHeader& header, const std::vector<RawFrame>& frames);

// Encodes the pictures; with `alphaMask` each picture's alpha becomes the
// luma (the level whose studio-range value is nearest) and the chroma is 128.
// Throws std::runtime_error with a message on failure.
std::vector<RawFrame> EncodeFrames(const std::vector<Picture>& pictures, const Options& options,
                                   bool alphaMask);
std::string EncodeIvf(const std::vector<Picture>& pictures, const Options& options,
                      bool alphaMask);

// Writes bytes to `path` through a temporary name; false on failure.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// The command: ivfenc [--fps N | --timebase RATE/SCALE] [--keys LIST]
// [--max-q Q] [--alpha | --alpha-only] OUT.ivf PICTURE...
// Returns the exit status; messages go to `errors`.
int RunCommand(const std::vector<std::string>& args, std::string& errors);

} // namespace ivfenc
