// Frames for comparison: the presented 800 × 600 picture as ARGB words,
// its hash, its 200 × 150 box-filtered reference and a picture of the
// differences between two references.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv_e2e {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> words; // ARGB, rows top down
};

// SHA-256 of the words, each little-endian.
std::string frame_hash(const Picture& frame);
// Each output pixel is the rounded mean of a factor × factor box, per channel.
Picture box_reduce(const Picture& frame, int factor);
// The first pixel (row-major) where the two differ, or -1 when none does;
// pictures of different sizes differ at 0.
long first_difference(const Picture& a, const Picture& b);
// Differing pixels in magenta over a darkened copy of `actual`.
Picture difference_picture(const Picture& expected, const Picture& actual);

bool write_png(const std::string& path, const Picture& picture);
// Empty (0 × 0) when the file cannot be read.
Picture read_png(const std::string& path);

} // namespace qv_e2e
