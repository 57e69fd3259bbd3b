// A fixture for the video image tests: a fresh pak interface and log
// state, the read-ahead switched on and the decode gate open.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "t/Log.h"
#include "velk/video/VP8VideoImage.h"
#include "video_fixture.h"

namespace video_test {

class VideoImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        delete paklib::get_pak_interface();
        pak_ = new paklib::PakInterface;
        log_ = dir_.path("video.log");
        tavik::reset_log_state_for_tests(log_);
        Velk::video_testing::hold_decode_threads(false);
        Velk::VP8VideoImage::SetThreadedVideoDecoding(true);
    }
    void TearDown() override {
        Velk::video_testing::hold_decode_threads(false);
        Velk::VP8VideoImage::SetThreadedVideoDecoding(true);
        tavik::reset_log_state_for_tests(log_);
        delete paklib::get_pak_interface();
    }

    // Packs the clip as movies/intro.ivf, with or without its companion.
    void mount(bool companion, const std::string& alphaBytes = clip_alpha_bytes()) {
        std::vector<paklib::PakWriteEntry> entries{{"movies\\intro.ivf", clip_bytes()}};
        if (companion)
            entries.emplace_back("movies\\_intro.ivf", alphaBytes);
        const std::string path = dir_.path("video.pak");
        paklib::WritePak(path, entries);
        ASSERT_TRUE(pak_->AddPakFile(path));
    }

    std::string log_text() const {
        std::ifstream in(log_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static uint32_t pixel(Velk::VP8VideoImage& img, int x, int y) {
        return img.GetBits()[y * img.GetWidth() + x];
    }

    VideoFolder dir_;
    paklib::PakInterface* pak_ = nullptr;
    std::string log_;
};


} // namespace video_test
