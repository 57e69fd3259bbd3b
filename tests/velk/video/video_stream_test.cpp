// The VP8 stream: scanning IVF files, seeking through key frames, and the
// colour and alpha converters.
#include <libyuv.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velk/video/VP8Stream.h"
#include "video_fixture.h"

using namespace video_test;
using ivfenc::MakeIvf;
using ivfenc::RawFrame;
using ivfenc::RawHeader;

namespace {

// Frame bytes whose first byte is the tag: 0x10 a shown key frame, 0x11 a
// shown inter frame, 0x00 / 0x01 frames that are not shown.
RawFrame frame(uint8_t tag, uint64_t stamp, size_t size = 8) {
    // The size includes the tag, so the default of 8 is the tag and 7 filler bytes; it must be at
    // least 1, or size - 1 wraps. With its 12-byte frame header such a frame takes 20 bytes in the
    // file, which the expected offsets below rely on.
    return RawFrame{stamp, std::string(1, char(tag)) + std::string(size - 1, '\x55')};
}

// The default rate of 1000 over a scale of 1 makes a timestamp a count of milliseconds. The 64 x
// 48 size matches the pixel buffers the tests copy into.
RawHeader header(uint32_t rate = 1000, uint32_t scale = 1) {
    RawHeader h;
    h.width = 64;
    h.height = 48;
    h.rate = rate;
    h.scale = scale;
    return h;
}

} // namespace

TEST(VideoScan, HeadersAndFramesOfRawFiles) {
    VideoFolder dir;
    struct Case {
        const char* what;
        std::string bytes;
        std::string error; // "" usable; "*" the file name + " is not an IVF file."
        int frames;
        // Both durations are in seconds. At millisecond timing, stamps of 0, 40, 80 and 120 give
        // 0.04 a frame and 4 * 0.04 = 0.16 in all.
        float frameDuration;
        float duration;
        // Maps the index of a shown frame to the file offset where decoding for it starts, that of
        // the key frame's 12-byte header. The first is 32, just after the file header; a key frame
        // behind two 20-byte frames is at 32 + 2 * 20 = 72.
        std::map<int, int> keys;
    };
    RawHeader v1 = header();
    v1.version = 1;
    RawHeader riff = header();
    riff.signature = "RIFF";
    RawHeader wide = header();
    wide.width = 0;
    RawHeader huge = header();
    // Each side alone fits the 14 bits VP8 has for it; it is the product, 268402689, that goes
    // over 67108864.
    huge.width = 16383;
    huge.height = 16383; // over 2^26 pixels
    const std::string full = MakeIvf(header(), {frame(0x10, 0), frame(0x11, 40), frame(0x11, 80),
                                                frame(0x11, 120)});
    std::string cut = MakeIvf(header(), {frame(0x10, 0), frame(0x11, 40), frame(0x11, 80)});
    cut.resize(cut.size() - 3); // the last frame runs past the end
    std::string zero = MakeIvf(header(), {frame(0x10, 0), frame(0x11, 40)});
    zero += std::string(12, '\0') + std::string(20, '\x11'); // a size of 0 ends the scan
    // A rate of 30 is halved to 15, so two frames last 2 / 15 seconds. Where a hidden frame stands
    // between stamps 0 and 40, the expected frame time is still 0.04, the distance between the
    // shown ones. A single shown frame has no distance to measure, and its durations are 0.
    const std::vector<Case> cases = {
        {"20-byte header", MakeIvf(header(), {}).substr(0, 20), "*", 0, 0, 0, {}},
        {"RIFF signature", MakeIvf(riff, {frame(0x10, 0)}), "*", 0, 0, 0, {}},
        {"version 1", MakeIvf(v1, {frame(0x10, 0)}),
         "Error: Unrecognized IVF version! This file may not decode properly.", 0, 0, 0, {}},
        {"width 0", MakeIvf(wide, {frame(0x10, 0)}), "*", 0, 0, 0, {}},
        {"more than 2^26 pixels", MakeIvf(huge, {frame(0x10, 0)}), "*", 0, 0, 0, {}},
        {"rate 30 halved", MakeIvf(header(30, 1), {frame(0x10, 0), frame(0x11, 1)}), "", 2,
         1.0f / 15, 2.0f / 15, {{0, 32}}},
        {"millisecond timing", full, "", 4, 0.04f, 0.16f, {{0, 32}}},
        {"a frame not shown is not counted",
         MakeIvf(header(), {frame(0x10, 0), frame(0x01, 20), frame(0x11, 40)}), "", 2, 0.04f,
         0.08f, {{0, 32}}},
        {"a key frame starts the shown frame after it",
         MakeIvf(header(), {frame(0x10, 0), frame(0x11, 40), frame(0x10, 80)}), "", 3, 0.04f,
         0.12f, {{0, 32}, {2, 32 + 2 * 20}}},
        {"a last frame past the end", cut, "", 2, 0.04f, 0.08f, {{0, 32}}},
        {"a frame of size 0", zero, "", 2, 0.04f, 0.08f, {{0, 32}}},
        {"one shown frame, millisecond timing", MakeIvf(header(), {frame(0x10, 0)}), "", 1, 0, 0,
         {{0, 32}}},
        {"rate 1", MakeIvf(header(1, 1), {frame(0x10, 0), frame(0x11, 1)}), "", 2, 0, 0,
         {{0, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is rewritten for every case; the stream of the previous case has gone out
        // of scope by then.
        const std::string path = dir.write("clip.ivf", c.bytes);
        Velk::VP8Stream s(path);
        // The "*" stands for a message that contains the path, which is known only at run time.
        EXPECT_EQ(s.GetError(), c.error == "*" ? path + " is not an IVF file." : c.error);
        EXPECT_EQ(s.GetFrameCount(), c.frames);
        EXPECT_FLOAT_EQ(s.GetFrameDuration(), c.frameDuration);
        EXPECT_FLOAT_EQ(s.GetDuration(), c.duration);
        EXPECT_EQ(s.GetKeyFrames(), c.keys);
        // Nothing is decoded from a file in error; a copy answers false.
        std::vector<uint32_t> px(64 * 48);
        s.DecodeToFrame(0);
        // The usable files hold filler instead of real VP8 data, so the result of a copy is
        // asserted only for files in error, where it must be false.
        if (!c.error.empty()) {
            EXPECT_FALSE(s.CopyFrameToBuffer(px.data(), 64 * 4, 64, 48));
        }
    }
    // A file that does not exist gives the same message as one with a bad header.
    Velk::VP8Stream missing(dir.path("none.ivf"));
    EXPECT_EQ(missing.GetError(), dir.path("none.ivf") + " is not an IVF file.");
}

TEST(VideoScan, GarbageFramesDecodeNothingAndNeverCrash) {
    VideoFolder dir;
    std::vector<RawFrame> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(frame(i == 0 ? 0x10 : 0x11, uint64_t(i * 40), 50));
    std::string bytes = MakeIvf(header(), frames);
    // Added to an offset in 32 bits, this size would wrap round to just below that offset and pass
    // for a frame inside the file. The scan must stop here and keep the ten frames before it.
    bytes += "\xFF\xFF\xFF\xFF" + std::string(8, '\0') + "\x11"; // a size near 2^32
    Velk::VP8Stream s(dir.write("garbage.ivf", bytes));
    EXPECT_EQ(s.GetFrameCount(), 10);
    s.DecodeToFrame(9);
    // The position moves on to 9 even though the data is garbage, and the count below is of frames
    // handed over, not of frames decoded with success.
    EXPECT_EQ(s.GetCurrentFrame(), 9);
    EXPECT_EQ(s.FramesHandedToDecoder(), 10);
    std::vector<uint32_t> px(64 * 48);
    s.CopyFrameToBuffer(px.data(), 64 * 4, 64, 48); // whatever libvpx made of it
}

TEST(VideoScanThreads, AKeyFrameOfAnotherSizeThanTheHeaderEndsTheStream) {
    VideoFolder dir;
    ivfenc::Options options;
    options.fps = 25;
    const std::vector<RawFrame> small =
        ivfenc::EncodeFrames(clip_pictures(16, 8, 2), options, false);
    std::vector<RawFrame> large = ivfenc::EncodeFrames(clip_pictures(32, 16, 1), options, false);
    ASSERT_EQ(small.size(), 2u);
    // At 25 frames a second and 1000 ticks a second a frame lasts 40 ticks, so the third one
    // belongs at 2 * 40 = 80.
    large[0].timestamp = 80;
    RawHeader h = header();
    h.width = 16;
    h.height = 8;
    const std::string path = dir.write("grown.ivf", MakeIvf(h, {small[0], small[1], large[0]}));

    Velk::VP8Stream s(path);
    // The scan accepts the file and counts all three frames; the size of the key frame is found
    // out only when decoding reaches it.
    EXPECT_EQ(s.GetError(), "");
    EXPECT_EQ(s.GetFrameCount(), 3);
    std::vector<uint32_t> px(32 * 16);
    s.DecodeToFrame(1);
    // The buffer is larger than the 16 x 8 video and the copy still succeeds, so the false further
    // down is due to the error and not to the buffer's size.
    EXPECT_TRUE(s.CopyFrameToBuffer(px.data(), 32 * 4, 32, 16));
    s.DecodeToFrame(2);
    EXPECT_EQ(s.GetError(), path + ": a key frame of 32 x 16 in a video of 16 x 8.");
    // The large frame is turned away before it reaches the decoder, so the count stays at the two
    // small ones.
    EXPECT_EQ(s.FramesHandedToDecoder(), 2);
    EXPECT_FALSE(s.CopyFrameToBuffer(px.data(), 32 * 4, 32, 16));

    // Straight to it through the key-frame index: the same.
    Velk::VP8Stream t(path);
    t.DecodeToFrame(2);
    EXPECT_FALSE(t.GetError().empty());
    // Frame 2 is itself a key frame, so the seek starts right at it: the small frames are skipped,
    // the large one is refused, and nothing is handed over.
    EXPECT_EQ(t.FramesHandedToDecoder(), 0);
}

class TheClip : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer writes the clip into this folder.
    VideoFolder dir;
    std::string path = dir.write("clip.ivf", clip_bytes());

    // Reads the pixel at column 32, row 24. The buffer starts with alpha 255 and the copy of a
    // colour stream leaves the alpha alone, which is why callers set the top byte of the expected
    // colour to 0xFF.
    static uint32_t centre(Velk::VP8Stream& s) {
        std::vector<uint32_t> px(64 * 48, 0xFF000000u);
        EXPECT_TRUE(s.CopyFrameToBuffer(px.data(), 64 * 4, 64, 48));
        return px[24 * 64 + 32];
    }
};

TEST_F(TheClip, HeaderDurationsAndKeyFrames) {
    const unsigned char expected[28] = {0x44, 0x4B, 0x49, 0x46, 0x00, 0x00, 0x20, 0x00, 0x56, 0x50,
                                        0x38, 0x30, 0x40, 0x00, 0x30, 0x00, 0xE8, 0x03, 0x00, 0x00,
                                        0x01, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00};
    ASSERT_GE(clip_bytes().size(), 28u);
    // The length is passed because the bytes contain zeros, which would otherwise end the string
    // early.
    EXPECT_EQ(clip_bytes().substr(0, 28), std::string(reinterpret_cast<const char*>(expected), 28));
    Velk::VP8Stream s(path);
    EXPECT_EQ(s.GetError(), "");
    EXPECT_EQ(s.GetFrameCount(), 100);
    EXPECT_NEAR(s.GetDuration(), 4.0f, 1e-5);
    EXPECT_NEAR(s.GetFrameDuration(), 0.04f, 1e-6);
    std::vector<int> keys;
    for (const auto& [shown, offset] : s.GetKeyFrames())
        keys.push_back(shown);
    // The options ask for a key frame at 50 only; the one at 0 is there because a VP8 stream has
    // to start with one.
    EXPECT_EQ(keys, (std::vector<int>{0, 50}));
}

// These tests start threads (the mark that runs them under ThreadSanitizer).
using TheClipThreads = TheClip;

TEST_F(TheClipThreads, SeeksThroughTheKeyFrameIndex) {
    Velk::VP8Stream s(path);
    s.DecodeToFrame(10);
    // Frames 0 to 10 are 11 frames. The counts in this test tell a seek from plain decoding, which
    // the picture alone could not.
    ASSERT_EQ(s.FramesHandedToDecoder(), 11);
    EXPECT_TRUE(near(centre(s) | 0xFF000000u, clip_colour(10) | 0xFF000000u, 4));

    s.DecodeToFrame(70); // the key frame of 50, then 50 to 70
    EXPECT_EQ(s.FramesHandedToDecoder(), 11 + 21);
    EXPECT_TRUE(near(centre(s), clip_colour(70) | 0xFF000000u, 4)) << std::hex << centre(s);

    Velk::VP8Stream t(path);
    t.DecodeToFrame(10);
    t.DecodeToFrame(40); // forward, no seek
    // No key frame lies between 10 and 40, so decoding goes on from where it was: 11 to 40 are 30
    // frames.
    EXPECT_EQ(t.FramesHandedToDecoder(), 11 + 30);
    t.DecodeToFrame(5); // back to the key frame of 0
    // An inter frame builds on the one before it, so going back means starting again at a key
    // frame: 0 to 5 are 6 frames.
    EXPECT_EQ(t.FramesHandedToDecoder(), 11 + 30 + 6);
    EXPECT_EQ(t.GetCurrentFrame(), 5);
    EXPECT_TRUE(near(centre(t), clip_colour(5) | 0xFF000000u, 4));
}

TEST_F(TheClipThreads, AFrameNotShownIsDecodedAndPassedOver) {
    std::string bytes = clip_bytes();
    // Starts at the first frame header and steps over five frames, each 12 bytes of header plus
    // the little-endian size in its first four bytes, to land on the header of frame 5. The casts
    // to uint8_t keep bytes above 0x7F from being sign-extended.
    size_t at = 32;
    for (int i = 0; i < 5; ++i)
        at += 12 + (uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 |
                    uint8_t(bytes[at + 2]) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
    // Bit 0x10 of the first data byte marks a VP8 frame as shown. Clearing it hides frame 5 and
    // leaves the rest of its data as it was.
    bytes[at + 12] = char(bytes[at + 12] & ~0x10);
    Velk::VP8Stream s(dir.write("hidden.ivf", bytes));
    EXPECT_EQ(s.GetFrameCount(), 99);
    s.DecodeToFrame(5);
    // With frame 5 hidden, shown index 5 is the old frame 6, hence clip_colour(6). Frame 6 is
    // predicted from what came before it, so the hidden frame has to be decoded all the same.
    EXPECT_TRUE(near(centre(s), clip_colour(6) | 0xFF000000u, 4)) << std::hex << centre(s);
}

TEST_F(TheClipThreads, ClosedStreamIsInert) {
    Velk::VP8Stream s(path);
    s.DecodeToFrame(3);
    s.Close();
    // After Close this must do nothing, and the copy below reports false instead of giving back
    // frame 3.
    s.DecodeToFrame(4);
    std::vector<uint32_t> px(64 * 48);
    EXPECT_FALSE(s.CopyFrameToBuffer(px.data(), 64 * 4, 64, 48));
    // The same object can be opened again and decodes from the start.
    s.open(path);
    s.DecodeToFrame(0);
    EXPECT_TRUE(s.CopyFrameToBuffer(px.data(), 64 * 4, 64, 48));
}

TEST(VideoConvert, StudioRangeEnds) {
    EXPECT_EQ(Velk::VideoLumaLevel(16), 0);
    EXPECT_EQ(Velk::VideoLumaLevel(235), 255);
    // Chroma of 128 is neutral, so luma 16 and 235 must come out as pure black and pure white.
    const uint8_t y[2] = {16, 235}, u = 128, v = 128;
    uint32_t px[2] = {0x12345678u, 0xABCDEF01u};
    Velk::ConvertI420ToArgb(y, 2, &u, 1, &v, 1, px, 8, 2, 1);
    // The converter writes the three colour bytes and keeps the alpha already in the buffer, here
    // 0x12 and 0xAB.
    EXPECT_EQ(px[0], 0x12000000u);
    EXPECT_EQ(px[1], 0xABFFFFFFu);
}

TEST(VideoConvert, OwnConverterFollowsTheLibraryOverEveryColour) {
    // Each 2 x 2 block shares one (U, V) and holds four luma values, so 64
    // pictures of 256 x 256 blocks cover every (Y, U, V).
    const int w = 512, h = 512;
    std::vector<uint8_t> Y(w * h), U(256 * 256), V(256 * 256);
    for (int by = 0; by < 256; ++by)
        for (int bx = 0; bx < 256; ++bx) {
            U[by * 256 + bx] = uint8_t(bx);
            V[by * 256 + bx] = uint8_t(by);
        }
    std::vector<uint32_t> own(w * h), lib(w * h);
    int worst = 0;
    // Each base covers four luma values, base + 0 to base + 3, one per pixel of a block; the last
    // base, 252, reaches 255.
    for (int base = 0; base < 256; base += 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Y[y * w + x] = uint8_t(base + (y % 2) * 2 + x % 2);
        Velk::ConvertI420ToArgb(Y.data(), w, U.data(), 256, V.data(), 256, own.data(), w * 4, w, h);
        libyuv::I420ToARGB(Y.data(), w, U.data(), 256, V.data(), 256,
                           reinterpret_cast<uint8_t*>(lib.data()), w * 4, w, h);
        // Stops below bit 24 because the alphas differ by design: the own converter keeps the 0 of
        // the buffer, while libyuv writes 255.
        for (int i = 0; i < w * h; ++i)
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int(own[i] >> shift & 0xFF) -
                                                 int(lib[i] >> shift & 0xFF)));
    }
    EXPECT_LE(worst, 3);
}

TEST(VideoConvert, OddSizesStayInsideTheirRows) {
    const int w = 33, h = 17;
    // Chroma sizes round up: (33 + 1) / 2 = 17 and (17 + 1) / 2 = 9. Rounding down would leave the
    // last column and row without chroma.
    std::vector<uint8_t> Y(w * h, 100), U(17 * 9, 90), V(17 * 9, 160);
    std::vector<uint32_t> px(size_t(w) * h, 0x7F000000u); // exactly the rows, for ASan
    Velk::ConvertI420ToArgb(Y.data(), w, U.data(), 17, V.data(), 17, px.data(), w * 4, w, h);
    EXPECT_EQ(px.back() >> 24, 0x7Fu);
    // The planes are uniform, so the pixel in the odd last column and row must equal the first
    // one.
    EXPECT_EQ(px.front(), px.back());
}
