/*
 * Checks animation frames cut from a grid or loaded from a file, and paths of points that can be
 * streamed, transformed and walked at a set speed. For the file formats, the tests build the
 * expected or damaged bytes by hand from le32() and the header that an empty output stream leaves,
 * then compare them with what is saved or feed them to the loaders. Damaged counts must fail
 * without leaving a usable result, and coordinates at the ends of the int range must be clamped.
 * Streams are closed by leaving their block before the file is read back.
 */
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "paklib/PakIFStream.h"
#include "t/FileStream.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/AnimationData.h"
#include "wendle/PositionsPath.h"
#include "wendle_fixture.h"

using tavik::wendle::AnimationFrame;
using tavik::wendle::AnimationOptimizedData;
using tavik::wendle::AnimationRegularData;
using tavik::wendle::PositionsPath;
using tavik::wendle::PositionsPathWalker;

namespace {

std::string le32(int32_t v) {
    // Lowest byte first. The value is shifted as unsigned so that negative numbers work: -2
    // becomes FE FF FF FF.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}

class FramesTest : public WendleTest {
protected:
    // The object stream header that OFStream writes, taken from a real file.
    std::string header() {
        const std::string p = path("h.bin");
        { tavik::io::OFStream s(p); }
        return read(p);
    }
};

TEST_F(FramesTest, GridFramesRunColumnByColumn) {
    AnimationRegularData strip({200, 50}, {4, 1});
    ASSERT_EQ(strip.frame_count(), 4);
    EXPECT_EQ(strip.frame_size(), (tavik::math::Point2<int>{50, 50}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip.frame(i).left, 50 * i);

    // Cells are 200/2 by 50/2, that is 100 x 25. The index runs down a column first: frame 1 is at
    // (0,25) and frame 2 starts the next column at (100,0).
    AnimationRegularData grid({200, 50}, {2, 2});
    const int expected[4][2] = {{0, 0}, {0, 25}, {100, 0}, {100, 25}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(grid.frame(i).left, expected[i][0]);
        EXPECT_EQ(grid.frame(i).top, expected[i][1]);
    }
    // An index past the end gives an empty frame, unlike PositionsPath::position(), which throws.
    EXPECT_EQ(grid.frame(4), AnimationFrame());

    // A zero or negative cell count must yield no frames instead of a division by zero.
    for (auto g : {tavik::math::Point2<int>{0, 1}, {2, 0}, {-3, 2}}) {
        AnimationRegularData none({200, 50}, g);
        EXPECT_EQ(none.frame_count(), 0);
        EXPECT_EQ(none.frame_size(), (tavik::math::Point2<int>{0, 0}));
    }
    EXPECT_EQ(tavik::wendle::animation_data_path("data/x/tree.png"), "data/x/tree_anim.dat");
    // The dot belongs to the folder, so there is no extension to cut off and the suffix is simply
    // added.
    EXPECT_EQ(tavik::wendle::animation_data_path("data/x.y/tree"), "data/x.y/tree_anim.dat");
}

TEST_F(FramesTest, AnimDatSavesExactBytesAndLoadsBack) {
    AnimationOptimizedData data;
    AnimationFrame f;
    f.left = 1, f.top = 2, f.right = 3, f.bottom = 4, f.offsetX = 5, f.offsetY = 6;
    data.add_frame(f);
    data.set_frame_size({7, 8});
    const std::string file = path("a_anim.dat");
    ASSERT_TRUE(data.save(file));
    const std::string h = header();
    // A zero byte and the frame count come first, then for each frame a zero byte and its six
    // numbers, and the frame size last. The explicit length 1 matters: a plain "\0" literal would
    // make an empty string.
    const std::string expected = std::string("\0", 1) + le32(1) + std::string("\0", 1) + le32(1) +
                                 le32(2) + le32(3) + le32(4) + le32(5) + le32(6) + le32(7) +
                                 le32(8);
    EXPECT_EQ(read(file), h + expected);

    AnimationOptimizedData back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.frame(0), f);
    EXPECT_EQ(back.frame_size(), (tavik::math::Point2<int>{7, 8}));

    // When the first number is negative, the frame count follows it: -2 and then 3 loads three
    // frames. In the test below, -5 with nothing after it fails.
    std::string three = h + std::string("\0", 1) + le32(-2) + le32(3);
    for (int i = 0; i < 3; ++i)
        three += std::string("\0", 1) + le32(i) + le32(0) + le32(1) + le32(1) + le32(0) + le32(0);
    three += le32(1) + le32(1);
    AnimationOptimizedData marked;
    ASSERT_TRUE(marked.load(write("m_anim.dat", three)));
    EXPECT_EQ(marked.frame_count(), 3);
    EXPECT_EQ(marked.frame(2).left, 2);
}

TEST_F(FramesTest, BadAnimDatFailsWithoutAllocating) {
    const std::string h = header();
    // Read lowest byte first, these bytes are a count of 2147483519, far more than a 40-byte file
    // can hold.
    const std::string huge = h + std::string("\0", 1) + std::string("\x7F\xFF\xFF\x7F", 4);
    ASSERT_LT(huge.size(), 40u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"huge count, 40-byte file", huge + std::string(40 - huge.size(), '\0')},
        {"negative count", h + std::string("\0", 1) + le32(-5)},
        {"truncated frame", h + std::string("\0", 1) + le32(1) + std::string(10, '\0')},
        {"no frame size", h + std::string("\0", 1) + le32(0)},
    };
    for (const Case& c : cases) {
        AnimationOptimizedData data;
        EXPECT_FALSE(data.load(write("bad_anim.dat", c.bytes))) << c.name;
        // The truncated case announces one frame, so one may remain after the failure, but not
        // more.
        EXPECT_LE(data.frame_count(), 1) << c.name;
    }
    AnimationOptimizedData none;
    EXPECT_FALSE(none.load(path("none_anim.dat")));
}

TEST_F(FramesTest, MarkerImageOrdersByValueStably) {
    Velk::MemoryImage image;
    image.Create(4, 2);
    image.Clear();
    uint32_t* bits = image.GetBits();
    // The index is y * 4 + x, so these are (1,0) with 0x10, (3,0) with 5 and (2,1) with 5. Lower
    // values come first and equal ones keep their row order, which gives (3,0), (2,1), (1,0).
    bits[1] = 0xFF000010;
    bits[3] = 0xFF000005;
    bits[6] = 0xFF000005;
    image.BitsChanged();
    PositionsPath path(&image);
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path.position(0), (PositionsPath::Point{3, 0}));
    EXPECT_EQ(path.position(1), (PositionsPath::Point{2, 1}));
    EXPECT_EQ(path.position(2), (PositionsPath::Point{1, 0}));
    try {
        path.position(path.size());
        FAIL() << "no raise";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempt to take non-existent positions-path's position");
    }
}

TEST_F(FramesTest, PathStreamsExactBytesAndRejectsBadCounts) {
    Velk::MemoryImage marker;
    marker.Create(10, 20);
    marker.Clear();
    // The cleared image gives no points, but its size of 10 x 20 goes into the stream ahead of the
    // point count.
    PositionsPath points(&marker);
    points.push_back({1, 2});
    points.push_back({3, 4});
    const std::string file = this->path("p.bin");
    {
        tavik::io::OFStream out(file);
        points.write(out);
    }
    const std::string h = header();
    EXPECT_EQ(read(file),
              h + le32(0) + le32(10) + le32(20) + le32(2) + le32(1) + le32(2) + le32(3) + le32(4));
    {
        tavik::wendle::PakIFStream in(file.c_str());
        PositionsPath back;
        back.read(in);
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ(back.position(1), (PositionsPath::Point{3, 4}));
    }
    // A negative count, a huge one, and one that promises three points where a single number
    // follows. Each must set the stream's fail state and leave no points behind.
    for (int32_t count : {-7, 0x7FFFFFFF, 3}) {
        write("bad.bin", h + le32(0) + le32(1) + le32(1) + le32(count) + le32(5));
        tavik::wendle::PakIFStream in(this->path("bad.bin").c_str());
        PositionsPath back;
        back.read(in);
        EXPECT_TRUE(in.fail()) << count;
        EXPECT_EQ(back.size(), 0) << count;
    }
}

TEST_F(FramesTest, Transforms) {
    PositionsPath path;
    path.push_back({10, 20});
    path.push_back({2, 0});
    path.rotate(0, {0, 0});
    EXPECT_EQ(path.position(0), (PositionsPath::Point{10, 20}));
    EXPECT_EQ(path.position(1), (PositionsPath::Point{2, 0}));
    // The points are now (6,20) and (-2,0). A box from -2 with width 8 ends exactly at 6 and holds
    // both; with width 7 it ends at 5.
    path.offset({-4, 0});
    EXPECT_TRUE(path.is_inside({-2, 0}, {8, 20})) << "the far edge is inside";
    EXPECT_FALSE(path.is_inside({-2, 0}, {7, 20}));
    path.scale(0.85f, 1.0f, {0, 0}); // -1.7 becomes -1, 5.1 becomes 5
    EXPECT_EQ(path.position(1), (PositionsPath::Point{-1, 0}));
    EXPECT_EQ(path.position(0), (PositionsPath::Point{5, 20}));

    // Points read from a file may lie anywhere in the int range: lengths
    // and transforms neither overflow nor wrap, results stay in the range.
    PositionsPath far;
    far.push_back({INT32_MIN, 0});
    far.push_back({1 << 26, 0});
    {
        // The length is 2^31 + 2^26, or 2214592512, more than an int holds. At 1e9 per second,
        // three seconds are enough to reach the end.
        PositionsPathWalker walker(far);
        walker.set_speed(1e9f);
        walker.start(false);
        walker.update(3.0f);
        EXPECT_TRUE(walker.is_finished());
        EXPECT_FLOAT_EQ(walker.position().x, float(1 << 26));
    }
    // The first point can't go lower and stays at INT32_MIN, while the second becomes 2^26 - 5.
    // Mirroring then gives INT32_MAX and -(2^26 - 5) - 1, which is -2^26 + 4.
    far.offset({-5, 0});
    EXPECT_EQ(far.position(0).x, INT32_MIN);
    far.mirror_horizontally(); // width 0: x becomes -x - 1
    EXPECT_EQ(far.position(0).x, INT32_MAX);
    EXPECT_EQ(far.position(1).x, -(1 << 26) + 4);
    // The distance from this centre to INT32_MAX is 2^32 - 1, too wide for int arithmetic.
    // Doubling it must stop at INT32_MAX.
    far.rotate(0, {INT32_MIN, 0});
    far.scale(2.0f, 1.0f, {INT32_MIN, 0});
    EXPECT_EQ(far.position(0).x, INT32_MAX);
}

TEST_F(FramesTest, WalkerMovesAtSpeedAndEnds) {
    PositionsPath path;
    path.push_back({0, 0});
    path.push_back({100, 0});
    PositionsPathWalker walker(path);
    walker.set_speed(500);
    walker.start(false);
    walker.update(0.1f);
    EXPECT_FLOAT_EQ(walker.position().x, 50);
    EXPECT_FALSE(walker.is_finished());
    // Together 0.3 seconds at 500 would reach 150; the walker stops at the last point.
    walker.update(0.2f);
    EXPECT_TRUE(walker.is_finished());
    EXPECT_FLOAT_EQ(walker.position().x, 100);
    EXPECT_FLOAT_EQ(walker.progress(), 1);

    PositionsPath same;
    same.push_back({5, 5});
    same.push_back({5, 5});
    PositionsPathWalker looping(same);
    // A path of length zero must finish even when looping, since no movement could ever complete a
    // round.
    looping.set_loop(true);
    looping.start(false);
    looping.update(0.1f);
    EXPECT_TRUE(looping.is_finished());
    EXPECT_FLOAT_EQ(looping.progress(), 1);

    PositionsPath empty;
    PositionsPathWalker none(empty);
    // Building a walker on an empty path is allowed; starting it is what throws.
    EXPECT_THROW(none.start(false), std::runtime_error);
}

} // namespace
