// The video image's read-ahead thread: hand-over through the ready flag,
// the switch that waits for running threads, and joins on Open, Close and
// destruction. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/wait.h"
#include "velk/video/video_image_fixture.h"

using namespace video_test;

// Every test here starts decode threads (the ThreadSanitizer build runs them).
class VideoThreadTest : public VideoImageTest {};

TEST_F(VideoThreadTest, ReadAheadShowsTheNextFrameOneCallLater) {
    mount(true);
    Velk::video_testing::hold_decode_threads(true);
    Velk::VP8VideoImage img;
    img.Open("movies/intro.ivf"); // frame 0 shown, frame 1 held at the gate
    EXPECT_EQ(img.set_frame_thread(1), 0);
    EXPECT_EQ(Velk::VP8VideoImage::RunningDecodeThreads(), 1);
    Velk::video_testing::hold_decode_threads(false);
    ASSERT_TRUE(qv_test::wait_until([] { return Velk::VP8VideoImage::RunningDecodeThreads() == 0; }));
    const int64_t handed = img.GetColorStream()->FramesHandedToDecoder();
    EXPECT_EQ(handed, 2);
    EXPECT_EQ(img.set_frame_thread(1), 1); // shows 1 and reads 2 ahead
    EXPECT_TRUE(near(pixel(img, 3, 3), clip_colour(1), 4));
    Velk::VP8VideoImage::SetThreadedVideoDecoding(false); // waits for the read-ahead
    EXPECT_EQ(Velk::VP8VideoImage::RunningDecodeThreads(), 0);
    EXPECT_EQ(img.GetColorStream()->FramesHandedToDecoder(), 3);
    Velk::VP8VideoImage::SetThreadedVideoDecoding(true);
    EXPECT_EQ(img.set_frame_thread(1), 1); // the shown frame: nothing starts
    EXPECT_EQ(Velk::VP8VideoImage::RunningDecodeThreads(), 0);
}


TEST_F(VideoThreadTest, PlaysThroughWithTheReadAheadThread) {
    mount(true);
    Velk::VP8VideoImage img;
    img.Open("movies/intro.ivf");
    for (int i = 1; i < 100; ++i) {
        // The frame shows once its read-ahead is done, however late it runs.
        ASSERT_TRUE(qv_test::wait_until([&img, i] { return img.set_frame_thread(i) == i; })) << i;
        ASSERT_TRUE(near(pixel(img, 7, 7), clip_colour(i), 4)) << i;
    }
    EXPECT_EQ(img.set_frame_thread(99), 99);
    img.Close();
    EXPECT_EQ(Velk::VP8VideoImage::RunningDecodeThreads(), 0);
}


TEST_F(VideoThreadTest, CloseAndReopenWhileTheReadAheadDecodes) {
    mount(true);
    Velk::video_testing::hold_decode_threads(true);
    {
        Velk::VP8VideoImage img;
        img.Open("movies/intro.ivf");
        const pid_t main_thread = qv_test::current_thread_id();
        // Released once the second Open waits for the held read-ahead.
        std::thread release([main_thread] {
            qv_test::wait_until_sleeping(main_thread);
            Velk::video_testing::hold_decode_threads(false);
        });
        img.Open("movies/intro.ivf"); // joins the first Open's read-ahead
        release.join();
        img.Close();
        img.set_frame(30); // a closed image decodes nothing and keeps its last pixels
        img.set_frame_thread(31);
        Velk::VP8VideoImage::SetThreadedVideoDecoding(false);
        Velk::VP8VideoImage::SetThreadedVideoDecoding(true);
        EXPECT_TRUE(near(pixel(img, 2, 2), clip_colour(0), 2));
        Velk::video_testing::hold_decode_threads(true);
        std::thread late([main_thread] {
            qv_test::wait_until_sleeping(main_thread);
            Velk::video_testing::hold_decode_threads(false);
        });
        img.Open("movies/intro.ivf");
        late.join();
    } // destruction joins the held read-ahead
    EXPECT_EQ(Velk::VP8VideoImage::RunningDecodeThreads(), 0);
}


// One decode thread serves a whole play: started by the first read-ahead, fed
// frame by frame, ended by Close; the next play starts one again.
TEST_F(VideoThreadTest, OneDecodeThreadServesTheWholePlay) {
    mount(true);
    const int started = Velk::VP8VideoImage::StartedDecodeThreads();
    Velk::VP8VideoImage img;
    img.Open("movies/intro.ivf");
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i < 60; ++i) {
            int guard = 0;
            while (img.set_frame_thread(i) != i)
                ASSERT_LT(++guard, 1000000);
            ASSERT_TRUE(near(pixel(img, 7, 7), clip_colour(i), 4)) << i;
        }
        // Stepping on the calling thread waits for the read-ahead and keeps
        // the thread.
        EXPECT_EQ(img.set_frame(70), 70);
        EXPECT_TRUE(near(pixel(img, 7, 7), clip_colour(70), 4));
        EXPECT_EQ(Velk::VP8VideoImage::StartedDecodeThreads(), started + 1 + round);
        img.Close();
        EXPECT_EQ(Velk::VP8VideoImage::RunningDecodeThreads(), 0);
        img.Open("movies/intro.ivf");
    }
}
