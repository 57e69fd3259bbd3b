/*
 * Checks a keyed cubic curve over 2D points: its values, the tangents it derives, the order of
 * keys at equal times, and its binary record. Several cases start from the curve that arc()
 * builds, which written() turns into bytes and read_back() loads into another curve. The record
 * cases compare bytes at fixed offsets, so a change of layout shows up even when reading and
 * writing still agree.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "core/stream_helpers.h"
#include "g/animation/CubicInterpolator.h"

using namespace tavik;
using V2 = math::Vector2<float>;
using Curve = g::CubicInterpolator<V2>;
using tavik::test::bytes_of;

namespace {

// The arc from (0, 0) to (100, 0), 50 high at t 0.5, ends at rest.
Curve arc() {
    Curve c;
    c.set_start_tangent({0, 0});
    c.set_end_tangent({0, 0});
    c.add_key(0.0f, {0, 0});
    c.add_key(0.5f, {50, -50});
    c.add_key(1.0f, {100, 0});
    return c;
}

std::string written(const Curve& c) {
    test::Written w(false);
    c.write(w.stream);
    return w.bytes();
}

// The buffer is declared before the stream, so it outlives the stream attached to it. Damage comes
// back as false.
bool read_back(Curve& c, const std::string& bytes) {
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    io::IStream s;
    s.attach(&buffer);
    c.read(s);
    return !s.fail();
}

} // namespace

TEST(CubicInterpolator, ValuesOfTheArcAndOutsideItsKeys) {
    const Curve c = arc();
    // Outside the keys the end points hold. At t 0.25, halfway through the first segment, each
    // point weighs one half and the incoming tangent (50, 0) weighs -0.125: x is 25 - 6.25 = 18.75
    // and y is -25.
    const struct {
        float t;
        V2 value;
    } cases[] = {{-1.0f, {0, 0}},    {0.0f, {0, 0}},   {0.25f, {18.75f, -25}},
                 {0.5f, {50, -50}},  {1.0f, {100, 0}}, {2.0f, {100, 0}}};
    for (const auto& row : cases)
        EXPECT_EQ(c.value(row.t), row.value) << "t " << row.t;
}

TEST(CubicInterpolator, MiddleTangentsFollowTensionAndContinuity) {
    Curve c = arc();
    // The pair is outgoing, then incoming. Here both are the mean of the chords (50, -50) and (50,
    // 50).
    EXPECT_EQ(c.tangents(1), (std::pair<V2, V2>{{50, 0}, {50, 0}}));
    // Cached until the next change; the tension is one.
    c.set_tension(1.0f);
    EXPECT_EQ(c.tangents(1), (std::pair<V2, V2>{{0, 0}, {0, 0}}));
    c.set_tension(0.0f);
    c.set_continuity(1.0f);
    // Din = (50, -50), Dout = (50, 50): outgoing is Dout, incoming Din.
    EXPECT_EQ(c.tangents(1), (std::pair<V2, V2>{{50, 50}, {50, -50}}));
    // The free end tangents are the end chords.
    Curve loose;
    loose.add_key(0.0f, {0, 0});
    loose.add_key(1.0f, {10, 0});
    EXPECT_EQ(loose.tangents(0).first, (V2{10, 0}));
    EXPECT_EQ(loose.tangents(1).second, (V2{10, 0}));
}

TEST(CubicInterpolator, AKeyAtAnEqualTimeGoesAfterAndWins) {
    Curve c;
    c.add_key(0.0f, {0, 0});
    c.add_key(1.0f, {1, 1});
    c.add_key(1.0f, {2, 2});
    c.add_key(2.0f, {3, 3});
    // Index 2 is the later of the two keys at time 1, so insertion order decides between equals.
    EXPECT_EQ(std::next(c.keys().begin(), 2)->second.point, (V2{2, 2}));
    EXPECT_EQ(c.value(1.0f), (V2{2, 2}));
    EXPECT_EQ(Curve().value(1.0f), (V2{0, 0}));
}

TEST(CubicInterpolator, RecordReadsBackToTheSameBytes) {
    Curve c = arc();
    c.set_bias(0.25f);
    c.value(0.25f); // tangents cached
    const std::string bytes = written(c);
    ASSERT_EQ(bytes.size(), 4u + 12 + 4 + 3 * 28 + 1 + 2 + 16);
    // Version 1, bias, then the first key: point, time, tangents.
    EXPECT_EQ(bytes.substr(0, 8), bytes_of<int32_t>(1) + bytes_of(0.25f));
    EXPECT_EQ(bytes.substr(20, 12), bytes_of(0.0f) + bytes_of(0.0f) + bytes_of(0.0f));
    Curve back;
    ASSERT_TRUE(read_back(back, bytes));
    EXPECT_EQ(back.change_count(), 0);
    EXPECT_EQ(written(back), bytes);
    EXPECT_EQ(back.value(0.25f), c.value(0.25f));

    // The count behind the marker -2.
    const std::string marked =
        bytes.substr(0, 16) + bytes_of<int32_t>(-2) + bytes.substr(16);
    // The marker goes in at offset 16, before the count. It is accepted on reading but not written
    // again.
    Curve again;
    ASSERT_TRUE(read_back(again, marked));
    EXPECT_EQ(written(again), bytes);
}

TEST(CubicInterpolator, DamagedRecordsFailTheStream) {
    const std::string bytes = written(arc());
    const std::string head = bytes.substr(0, 16);
    // The count lies at offset 16 and the first key's time at 28, behind its 8-byte point.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"count past the bytes left", head + bytes_of<int32_t>(1000000) + bytes.substr(20)},
        {"negative count", head + bytes_of<int32_t>(-3) + bytes.substr(20)},
        {"cut short", bytes.substr(0, bytes.size() - 3)},
        {"key without a time",
         bytes.substr(0, 28) + bytes_of(std::numeric_limits<float>::quiet_NaN()) +
             bytes.substr(32)},
    };
    for (const auto& row : cases) {
        Curve c;
        EXPECT_FALSE(read_back(c, row.bytes)) << row.name;
    }
}
