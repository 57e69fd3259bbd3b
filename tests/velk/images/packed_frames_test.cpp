// Packed video frames: the ".frames" record, its list counts and the rules
// its users rely on.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include <fstream>
#include <iterator>

#include "paklib/PakIFStream.h"
#include "t/FileStream.h"
#include "t/Stream.h"
#include "velk/images/PackedFrames.h"
#include "velk/video/video_fixture.h"

using namespace tavik::io;
using Velk::PackedFrames;

namespace {

// Writes the fields of a record in stream order, which lets a test stop early or put a bad value
// at a chosen place. It only borrows the stream, so it must not outlive it.
struct Writer {
    OStream& out;
    void i32(int32_t v) { write_int32(out, v); }
    // Takes 12 bytes, a size the truncation test counts on. The leading 7 is a filler that no
    // check reads back.
    void frame(int32_t video, int32_t list) {
        i32(7);
        i32(video);
        i32(list);
    }
    // Seven integers, 28 bytes; the checks look at the six arguments and not at the leading 99.
    void quad(int32_t l, int32_t t, int32_t r, int32_t b, int32_t sx, int32_t sy) {
        for (int32_t v : {99, l, t, r, b, sx, sy})
            i32(v);
    }
    // Everything after the frames: frame time, width, height, one list of two quads and the flags.
    // With a single list, the frames written before it must use list 0. The premultiplied byte
    // exists from version 1 on, so for version 0 that argument has no effect.
    void tail(int version, bool premultiplied, uint8_t loop = 1) {
        write_float(out, 0.04f);
        i32(256);
        i32(128);
        i32(1); // one quad list
        i32(2);
        quad(0, 0, 64, 32, 128, 64);
        quad(64, 0, 128, 32, 0, 0);
        write_uint8(out, loop);
        if (version >= 1)
            write_uint8(out, premultiplied ? 1 : 0);
    }
};

class PackedFramesTest : public ::testing::Test {
protected:
    video_test::VideoFolder dir;

    // The stream is closed when the function returns, so the path may be opened at once. All
    // records share one file name, so load a record before writing the next.
    std::string write(const std::function<void(Writer&)>& body) {
        const std::string path = dir.path("clip.frames");
        OFStream out(path);
        Writer w{out};
        body(w);
        return path;
    }
    // Bytes of a file, cut to `size`.
    std::string cut(const std::string& path, size_t size) {
        std::string bytes;
        {
            // Binary mode keeps the bytes as they are, and so keeps the offsets a caller computes
            // for the cut.
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // A second file name leaves the whole record in place. A `size` past the end copies all of
        // it.
        return dir.write("cut.frames", bytes.substr(0, size));
    }
};

} // namespace

TEST_F(PackedFramesTest, VersionsCountsAndFlags) {
    PackedFrames v0;
    v0.load(write([](Writer& w) {
        w.i32(0);
        w.i32(3);
        w.frame(0, 0);
        w.frame(1, 0);
        w.frame(2, 0);
        w.tail(0, false, 2);
    }));
    EXPECT_EQ(v0.get_frame_count(), 3);
    EXPECT_EQ(v0.get_video_frame(2), 2);
    EXPECT_FALSE(v0.get_premultiplied());
    EXPECT_TRUE(v0.get_loop()); // a loop byte of 2
    EXPECT_FLOAT_EQ(v0.get_frame_time(), 0.04f);
    EXPECT_EQ(v0.get_frame_width(), 256);
    EXPECT_EQ(v0.get_frame_height(), 128);
    ASSERT_EQ(v0.get_quad_list(0).size(), 2u);
    const PackedFrames::Quad& q = v0.get_quad_list(0)[0];
    EXPECT_EQ((std::vector<int>{q.left, q.top, q.right, q.bottom, q.sourceX, q.sourceY}),
              (std::vector<int>{0, 0, 64, 32, 128, 64}));

    PackedFrames v1;
    v1.load(write([](Writer& w) {
        w.i32(1);
        w.i32(-2); // the marker, then the count
        w.i32(3);
        for (int i = 0; i < 3; ++i)
            w.frame(i * 2, 0);
        w.tail(1, true);
    }));
    EXPECT_EQ(v1.get_frame_count(), 3);
    // The video frames are 0, 2 and 4, so the answer 2 for index 1 proves that the stored number
    // is returned and not the index.
    EXPECT_EQ(v1.get_video_frame(1), 2);
    EXPECT_TRUE(v1.get_premultiplied());

    PackedFrames empty;
    // A file without a single byte must leave a usable empty object.
    empty.load(write([](Writer&) {}));
    EXPECT_EQ(empty.get_frame_count(), 0);
    EXPECT_EQ(empty.get_quad_list_count(), 0);
    EXPECT_FALSE(empty.get_premultiplied());
}

TEST_F(PackedFramesTest, DamagedCountsFailTheStreamAndNeverThrow) {
    const std::string whole = write([](Writer& w) {
        w.i32(0);
        w.i32(5);
        for (int i = 0; i < 5; ++i)
            w.frame(i, 0);
        w.tail(0, false);
    });
    // Cut right after the videoFrame of the fourth frame: 21 header bytes,
    // the version, the count, three frames and 8 bytes of the fourth.
    {
        // That makes 73 bytes: the fourth frame has 8 of its 12, so its last integer is missing.
        // The three complete frames must be dropped as well.
        const std::string path = cut(whole, 21 + 4 + 4 + 3 * 12 + 8);
        // Read through a stream owned by the test, so that its fail state can be looked at
        // afterwards.
        tavik::wendle::PakIFStream s(path.c_str());
        PackedFrames p;
        EXPECT_NO_THROW(p.read(s));
        EXPECT_TRUE(s.fail());
        EXPECT_EQ(p.get_frame_count(), 0);
    }
    // A negative count, one far beyond what the file holds, and the marker -2 followed by a count
    // that is itself negative.
    for (int32_t count : {-5, 0x7FFFFFFF, -2}) {
        SCOPED_TRACE(count);
        PackedFrames p;
        EXPECT_NO_THROW(p.load(write([count](Writer& w) {
            w.i32(0);
            w.i32(count);
            if (count == -2)
                w.i32(-7);
            w.frame(0, 0);
            w.tail(0, false);
        })));
        EXPECT_EQ(p.get_frame_count(), 0);
        EXPECT_EQ(p.get_quad_list_count(), 0);
    }
    PackedFrames quads; // a quad list whose count runs past the end
    EXPECT_NO_THROW(quads.load(write([](Writer& w) {
        w.i32(0);
        w.i32(0);
        write_float(w.out, 0.04f);
        w.i32(16);
        w.i32(16);
        w.i32(1);
        w.i32(1000000);
        w.quad(0, 0, 1, 1, 0, 0);
    })));
    // One list was announced and stays, but it holds nothing: the single quad present is not kept
    // when 1000000 were promised.
    EXPECT_EQ(quads.get_quad_list_count(), 1);
    EXPECT_TRUE(quads.get_quad_list(0).empty());
}

TEST_F(PackedFramesTest, ARecordBreakingItsRulesIsEmptied) {
    struct Case {
        const char* what;
        int32_t quadList;
        float frameTime;
        int32_t width;
        int quads;
    };
    // Each row breaks one rule and keeps the others. Two lists are written below, so list numbers
    // 0 and 1 would be valid and 3 is not.
    const Case cases[] = {
        {"quadList past the lists", 3, 0.04f, 256, 1},
        {"negative quadList", -1, 0.04f, 256, 1},
        {"frame time 0", 0, 0.0f, 256, 1},
        {"frame time NaN", 0, std::numeric_limits<float>::quiet_NaN(), 256, 1},
        {"width 0", 0, 0.04f, 0, 1},
        {"8193 quads", 0, 0.04f, 256, 8193},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackedFrames p;
        p.load(write([&c](Writer& w) {
            w.i32(0);
            w.i32(1);
            w.frame(0, c.quadList);
            write_float(w.out, c.frameTime);
            w.i32(c.width);
            w.i32(128);
            w.i32(2);
            w.i32(c.quads);
            for (int i = 0; i < c.quads; ++i)
                w.quad(0, 0, 1, 1, 0, 0);
            // The quad count of the second list, which is empty. Being version 0, the record then
            // ends with the loop byte.
            w.i32(0);
            write_uint8(w.out, 0);
        }));
        EXPECT_EQ(p.get_frame_count(), 0);
        EXPECT_EQ(p.get_quad_list_count(), 0);
    }
    PackedFrames fine; // 8192 quads are allowed
    fine.load(write([](Writer& w) {
        w.i32(0);
        w.i32(1);
        // List 1 is the last valid number for two lists, so this record sits on two limits at
        // once.
        w.frame(0, 1);
        write_float(w.out, 0.04f);
        w.i32(256);
        w.i32(128);
        w.i32(2);
        w.i32(0);
        w.i32(8192);
        for (int i = 0; i < 8192; ++i)
            w.quad(0, 0, 1, 1, 0, 0);
        write_uint8(w.out, 0);
    }));
    EXPECT_EQ(fine.get_frame_count(), 1);
    EXPECT_EQ(fine.get_quad_list(1).size(), 8192u);
}
