// Opacity maps built from pictures and the image that answers hit tests from
// one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "image_helpers.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/OpacityMapImage.h"

using namespace Velk;
using velk_test::MakeImage;

namespace {

// Builds opacity maps from small pictures or from bytes and asks them which pixels are opaque. A
// map is a width, a height and ranges keyed by their first pixel, both ends included, where pixel
// (x, y) has the number y * width + x, so a range may run on into the next row. Build makes the
// ranges from an image, Read from a stream, and OpacityMapImage answers pixel and hit queries from
// a map.
OpacityMap BuildFromAlphas(int w, int h, const std::vector<int>& alphas) {
    std::vector<uint32_t> words;
    for (int a : alphas)
        words.push_back(uint32_t(a) << 24);
    auto img = MakeImage(w, h, words);
    OpacityMap map;
    map.Build(img.get(), 1, 10);
    return map;
}

// The bytes of 32-bit little-endian values.
std::string Le32(std::initializer_list<int64_t> values) {
    std::string bytes;
    // Least significant byte first by shifting, whatever the machine's own order; -5 becomes FB FF
    // FF FF.
    for (int64_t v : values)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(char((uint64_t(v) >> (8 * k)) & 0xFF));
    return bytes;
}

// buffer is declared before stream because the stream is attached to it and must be destroyed
// first. With mask 0 a failed read shows only in fail().
struct MapInput {
    std::stringbuf buffer;
    tavik::io::IStream stream;
    explicit MapInput(const std::string& bytes, uint32_t mask = 0)
        : buffer(bytes, std::ios::in | std::ios::binary) {
        stream.attach(&buffer);
        stream.exceptions(mask);
    }
};

} // namespace

TEST(OpacityMap, ReadsTheFileAndKeepsTheLaterEndOfARepeatedStart) {
    // After the first value come width, height, the count 3 and three pairs; start 0 occurs twice,
    // and the later end 7 wins over 5. The bytes behind the last pair don't matter.
    MapInput in(Le32({0x12345678, 300, 200, 3, 0, 5, 1000, 1099, 0, 7}) + "tail");
    OpacityMap map;
    map.ranges[50] = 60; // replaced, not merged
    map.Read(in.stream);
    EXPECT_FALSE(in.stream.fail());
    EXPECT_EQ(map.width, 300);
    EXPECT_EQ(map.height, 200);
    EXPECT_EQ(map.ranges, (std::map<int32_t, int32_t>{{0, 7}, {1000, 1099}}));
    // Pixel 3 * 300 + 100 = 1000 begins the second range; (0, 4) is pixel 1200, behind its end
    // 1099.
    EXPECT_TRUE(map.Contains(100, 3));
    EXPECT_FALSE(map.Contains(0, 4));
}

TEST(OpacityMap, ShortOrHostileFilesKeepWhatWasRead) {
    // What a map must hold after such bytes: a pair counts once both its values are complete, and
    // a negative count means no pairs without being an error.
    struct Case {
        const char* name;
        std::string bytes;
        int32_t width;
        std::map<int32_t, int32_t> ranges;
        bool failed;
    };
    const Case cases[] = {
        // A count promising far more pairs than the file holds: no allocation
        // is sized from it, the pairs present stay.
        {"huge count", Le32({0, 4, 4, 0x7FFFFFFF, 1, 2, 6, 9}), 4, {{1, 2}, {6, 9}}, true},
        {"pair cut inside", Le32({0, 4, 4, 2, 1, 2, 6}) + "\x09", 4, {{1, 2}}, true},
        {"negative count", Le32({0, 4, 4, -5, 1, 2}), 4, {}, false},
        {"no count", Le32({0, 4, 4}), 4, {}, true},
        {"empty file", "", 0, {}, true},
    };
    for (const Case& c : cases) {
        MapInput in(c.bytes);
        OpacityMap map;
        map.Read(in.stream);
        EXPECT_EQ(in.stream.fail(), c.failed) << c.name;
        EXPECT_EQ(map.width, c.width) << c.name;
        EXPECT_EQ(map.ranges, c.ranges) << c.name;
    }
    // A stream whose mask asks for it raises; the pairs read stay.
    MapInput raising(Le32({0, 4, 4, 3, 1, 2}), tavik::io::Stream::program_mask);
    OpacityMap map;
    EXPECT_THROW(map.Read(raising.stream), tavik::io::Failure);
    EXPECT_EQ(map.ranges, (std::map<int32_t, int32_t>{{1, 2}}));
}

TEST(OpacityMap, SmallGapsAreSwallowedAndRangesCrossRows) {
    const OpacityMap map = BuildFromAlphas(4, 2, {255, 0, 255, 255, 255, 255, 0, 0});
    // The one-pixel gap at 1 is swallowed, and pixels 3 and 4 join across the row end.
    EXPECT_EQ(map.ranges, (std::map<int32_t, int32_t>{{0, 5}}));
    EXPECT_TRUE(map.Contains(1, 0));
    EXPECT_FALSE(map.Contains(2, 1));
    EXPECT_TRUE(map.HasData());
}

TEST(OpacityMap, GapOfMaxGapSplitsTheRange) {
    for (int gap : {9, 10}) {
        // Nine transparent pixels between two opaque ones still give one range, ten give two.
        std::vector<int> row(size_t(gap) + 2, 0);
        row.front() = row.back() = 255;
        const OpacityMap map = BuildFromAlphas(gap + 2, 1, row);
        EXPECT_EQ(map.ranges.size(), gap == 10 ? 2u : 1u) << gap;
    }
    // A row starting transparent starts a new range at its first opaque pixel.
    const OpacityMap map = BuildFromAlphas(3, 2, {255, 255, 255, 0, 255, 255});
    // The gap is one pixel, number 3, yet it splits the range since it begins row 1.
    EXPECT_EQ(map.ranges, (std::map<int32_t, int32_t>{{0, 2}, {4, 5}}));
    EXPECT_FALSE(map.Contains(0, 1));
}

TEST(OpacityMap, EmptyMapHasNoDataAndContainsNothing) {
    OpacityMap map = BuildFromAlphas(2, 1, {255, 255});
    map.Clear();
    EXPECT_FALSE(map.HasData());
    EXPECT_FALSE(map.Contains(0, 0));
    map.width = 10;
    map.ranges[5] = 7;
    EXPECT_FALSE(map.Contains(4, 0));
    EXPECT_TRUE(map.Contains(7, 0));
    EXPECT_FALSE(map.Contains(8, 0));
}

TEST(OpacityMapImage, AnswersFromTheMap) {
    const OpacityMap map = BuildFromAlphas(4, 2, {255, 0, 255, 255, 255, 255, 0, 0});
    OpacityMapImage img;
    img.SetMap("shape", map);
    EXPECT_EQ(img.GetWidth(), 4);
    EXPECT_EQ(img.GetHeight(), 2);
    EXPECT_EQ(img.GetPixel(1, 0), Color(0, 0, 0, 255));
    EXPECT_EQ(img.GetPixel(2, 1), Color(0, 0, 0, 0));
    // Left of the image the two differ: the hit test answers true, the opacity query false.
    EXPECT_TRUE(img.HitTest(-3, 0));
    EXPECT_FALSE(img.IsOpaqueAt(-3, 0));
    Image::Lock lock(&img, Rect(0, 0, 1, 1), Image::LockRead);
    EXPECT_EQ(lock.pixels, nullptr);

    OpacityMap three;
    three.width = 4;
    three.height = 4;
    three.ranges = {{0, 1}, {3, 4}, {8, 9}};
    img.SetMap("three", three);
    // Three ranges of two 4-byte values make 24 bytes.
    EXPECT_EQ(img.GetMemorySize(), 24);

    // Drawing into it changes nothing.
    Graphics g(&img);
    g.SetColor(Color(255, 255, 255));
    g.FillRect(0, 0, 4, 4);
    g.DrawLine(0, 0, 3, 3);
    EXPECT_EQ(img.GetMap().ranges, three.ranges);
}
