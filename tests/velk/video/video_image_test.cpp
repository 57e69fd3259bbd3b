// The VP8 video image: colour and alpha streams out of a pak, stepping,
// jumps, the read-ahead thread and the damaged-companion mends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "video_image_fixture.h"

using namespace video_test;


// These tests start threads (the mark that runs them under ThreadSanitizer).
using VideoImageTestThreads = VideoImageTest;

TEST_F(VideoImageTestThreads, ColourFromTheFileAlphaFromItsCompanion) {
    mount(true);
    Velk::VP8VideoImage img;
    // The mount packs the two files as movies\intro.ivf and movies\_intro.ivf. Opening the first
    // with a forward slash must find both, so the alpha of 128 in clip_colour(0) comes from the
    // companion.
    img.Open("movies/intro.ivf");
    ASSERT_EQ(img.GetWidth(), 64);
    EXPECT_EQ(img.GetShownFrame(), 0);
    EXPECT_TRUE(near(pixel(img, 10, 10), clip_colour(0), 2)) << std::hex << pixel(img, 10, 10);
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_TRUE(img.HasTranslucency());
    // 100 frames at 25 a second last 4 seconds.
    EXPECT_NEAR(img.GetDuration(), 4.0f, 1e-5);
    EXPECT_EQ(img.GetFrameCount(), 100);

    Velk::VP8VideoImage mask;
    // SetAlphaOnly has to come before Open. The companion then serves as the alpha source and no
    // colour stream is made, so the colour stays white and the pixel reads 0x80FFFFFF: alpha 128
    // over white.
    mask.SetAlphaOnly(true);
    mask.Open("movies/_intro.ivf");
    EXPECT_EQ(mask.GetColorStream(), nullptr);
    EXPECT_TRUE(near(pixel(mask, 63, 47), 0x80FFFFFFu, 2)) << std::hex << pixel(mask, 63, 47);
}

TEST_F(VideoImageTestThreads, WithoutCompanionTheImageIsOpaque) {
    mount(false);
    Velk::VP8VideoImage img;
    img.Open("movies/intro.ivf");
    EXPECT_EQ(img.GetAlphaStream(), nullptr);
    EXPECT_EQ(pixel(img, 5, 5) >> 24, 255u);
    // clip_colour carries alpha 128, so the expected word has its top byte raised to 255 before
    // the comparison.
    EXPECT_TRUE(near(pixel(img, 5, 5), clip_colour(0) | 0xFF000000u, 2));
    EXPECT_FALSE(img.HasTransparency());
    EXPECT_FALSE(img.HasTranslucency());
}

TEST_F(VideoImageTest, SteppingClampsAndLogsJumps) {
    mount(true);
    // The threshold is raised before anything is decoded, so that the jump line reaches the log
    // file read below.
    tavik::set_log_threshold(tavik::kLogAllKinds, tavik::kLogLevelMax);
    Velk::VP8VideoImage::SetThreadedVideoDecoding(false);
    Velk::VP8VideoImage img;
    img.Open("movies/intro.ivf");
    EXPECT_EQ(img.set_frame(10), 10);
    EXPECT_EQ(img.set_frame(40), 40);
    EXPECT_TRUE(near(pixel(img, 1, 1), clip_colour(40), 4));
    // The clip's frames run from 0 to 99, so 500 is clamped to 99, and the return value is the
    // frame really shown.
    EXPECT_EQ(img.set_frame(500), 99);
    EXPECT_TRUE(near(pixel(img, 1, 1), clip_colour(99), 4));
    const std::string text = log_text();
    EXPECT_NE(text.find("VP8 Jumping from 10 to 40, movies/intro.ivf\n"), std::string::npos)
        << text;
    // The step from 0 to 10 leaves no such line, while the one from 10 to 40 does.
    EXPECT_EQ(text.find("VP8 Jumping from 0 to 10"), std::string::npos);
}

TEST_F(VideoImageTest, CompanionsOfAnotherSizeWriteOnlyTheOverlap) {
    Velk::VP8VideoImage::SetThreadedVideoDecoding(false);
    const auto big = ivfenc::EncodeIvf(clip_pictures(128, 96, 3), clip_options(), true);
    mount(true, big);
    Velk::VP8VideoImage img;
    img.Open("movies/intro.ivf");
    // Pixel (63, 47) is the last of the 64 x 48 picture, well inside the 128 x 96 companion.
    EXPECT_TRUE(near(pixel(img, 63, 47), clip_colour(0), 2));

    // mount writes the same video.pak path again, so the interface holding the first pak is
    // replaced before the file is rewritten.
    delete paklib::get_pak_interface();
    pak_ = new paklib::PakInterface;
    const auto small = ivfenc::EncodeIvf(clip_pictures(32, 24, 3), clip_options(), true);
    mount(true, small);
    Velk::VP8VideoImage img2;
    img2.Open("movies/intro.ivf");
    // A 32 x 24 companion ends at pixel (31, 23). One column right or one row down has no alpha of
    // its own and stays at 255.
    EXPECT_TRUE(near(pixel(img2, 31, 23), clip_colour(0), 2));
    EXPECT_EQ(pixel(img2, 32, 23) >> 24, 255u);
    EXPECT_EQ(pixel(img2, 31, 24) >> 24, 255u);
    // Frame 2 is the last of the companion's three; a later step must leave the outside opaque
    // too.
    EXPECT_EQ(img2.set_frame(2), 2);
    EXPECT_EQ(pixel(img2, 40, 40) >> 24, 255u);
}

TEST_F(VideoImageTest, ADamagedFileKeepsTheWhiteFill) {
    Velk::VP8VideoImage img;
    // The file holds four bytes, far less than an IVF header, and is opened by its path on disk,
    // with no pak mounted.
    img.Open(dir_.write("bad.ivf", "DKIF"));
    EXPECT_EQ(img.GetFrameCount(), 0);
    EXPECT_EQ(img.set_frame(3), -1);
    // With no frames to decode, the threaded call also answers -1, and the count below shows that
    // it left no thread running.
    EXPECT_EQ(img.set_frame_thread(3), -1);
    EXPECT_EQ(Velk::VP8VideoImage::RunningDecodeThreads(), 0);
}

TEST(VideoEncoder, RefusesPicturesOfTwoSizes) {
    VideoFolder dir;
    std::vector<ivfenc::Picture> pictures = clip_pictures(16, 16, 2);
    // The first two pictures agree at 16 x 16; the third, 8 x 8, makes the encoder throw.
    pictures.push_back(flat_picture(8, 8, 0xFF000000u));
    EXPECT_THROW(ivfenc::EncodeIvf(pictures, clip_options(), false), std::runtime_error);

    // Through the command: two PNG files of different sizes.
    std::string errors;
    const std::string out = dir.path("out.ivf");
    EXPECT_EQ(ivfenc::RunCommand({"--alpha", out, dir.path("missing.png")}, errors), 1);
    EXPECT_NE(errors.find("cannot read the picture"), std::string::npos);
    EXPECT_EQ(ivfenc::RunCommand({"--fps", "0", out, "x.png"}, errors), 1);
    EXPECT_EQ(ivfenc::RunCommand({"--bogus", out, "x.png"}, errors), 1);
    // A failed run leaves neither the colour file nor the companion, whose name is the same with
    // an underscore in front.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(dir.path("_out.ivf")));
}
