// Clips for the video tests, made with the IVF encoder library: "the clip"
// is 100 frames of 64 x 48, frame i flat (red 2i, green 255 - 2i, blue 64)
// with alpha 128, 25 frames a second, key frames at 0 and 50, and its alpha
// companion.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/ivfenc/IvfEncoder.h"

namespace video_test {

inline ivfenc::Picture flat_picture(int w, int h, uint32_t argb) {
    ivfenc::Picture p;
    p.width = w;
    p.height = h;
    p.argb.assign(size_t(w) * h, argb);
    return p;
}

inline uint32_t clip_colour(int i) {
    return 0x80000000u | uint32_t(2 * i) << 16 | uint32_t(255 - 2 * i) << 8 | 64u;
}

inline std::vector<ivfenc::Picture> clip_pictures(int w = 64, int h = 48, int frames = 100) {
    std::vector<ivfenc::Picture> pictures;
    for (int i = 0; i < frames; ++i)
        pictures.push_back(flat_picture(w, h, clip_colour(i)));
    return pictures;
}

inline ivfenc::Options clip_options() {
    ivfenc::Options o;
    o.fps = 25;
    o.keys = {50};
    return o;
}

// The clip's colour file and alpha companion, encoded once per process.
inline const std::string& clip_bytes() {
    static const std::string bytes = ivfenc::EncodeIvf(clip_pictures(), clip_options(), false);
    return bytes;
}
inline const std::string& clip_alpha_bytes() {
    static const std::string bytes = ivfenc::EncodeIvf(clip_pictures(), clip_options(), true);
    return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A folder of the test's own.
class VideoFolder {
public:
    VideoFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("qv_video_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~VideoFolder() { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        write_file(path(name), bytes);
        return path(name);
    }

private:
    std::filesystem::path dir_;
};

inline bool near(uint32_t word, uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(word >> shift & 0xFF), b = int(expected >> shift & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

} // namespace video_test
