/*
 * Checks the linear and discrete key tracks: lookup between keys, blending by value type, rejected
 * keys, and the binary records with and without a leading marker. Tracks are filled through
 * insert() or from bytes given to read_from(), and written() returns the bytes to compare. A key
 * is stored as its value followed by its time, and the keys come after the range and their count.
 * Damaged records are expected to throw, because read_from() arms the stream's exceptions before
 * reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/stream_helpers.h"
#include "g/animation/Interpolator.h"
#include "t/Factory.h"

using namespace tavik;
using namespace tavik::g;
using tavik::math::Quaternion;
using tavik::math::Vector3;
using tavik::test::hex;

namespace {

template <class T> std::string written(const T& object) {
    test::Written w(false);
    object.write(w.stream);
    return w.bytes();
}

// The mask is set after attaching and before reading, so a failure during read() leaves as an
// exception instead of a state the caller must test.
template <class T> void read_from(T& object, const std::string& bytes,
                                  uint32_t mask = io::Stream::badbit | io::Stream::failbit) {
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    io::IStream s;
    s.attach(&buffer);
    s.exceptions(mask);
    object.read(s);
}

std::string f32(float v) {
    return test::bytes_of(v);
}

} // namespace

TEST(Interpolators, NewTracksWriteTheirEmptyRecords) {
    // The linear record opens with a four-byte marker, the discrete one with a single byte. Range
    // start, range end and a count of zero follow in both, which gives 16 and 13 bytes.
    EXPECT_EQ(written(LinearFloatTrack()), hex("01 FF FF FF FF FF 7F 7F 00 00 80 00 00 00 00 00"));
    EXPECT_EQ(written(DiscreteFloatTrack()), hex("00 FF FF 7F 7F 00 00 80 00 00 00 00 00"));
}

TEST(Interpolators, UnmarkedRecordReadsKeysInTimeOrder) {
    // No marker here: the first four bytes are already the range start. The keys are stored
    // backwards, value 1 at time 2 before value 0 at time 0, so the track has to sort them.
    const std::string bytes = f32(0) + f32(2) + hex("02 00 00 00") + f32(1) + f32(2) + f32(0) + f32(0);
    LinearFloatTrack track;
    read_from(track, bytes);
    EXPECT_EQ(track.range_start(), 0.0f);
    EXPECT_EQ(track.range_end(), 2.0f);
    ASSERT_EQ(track.key_count(), 2u);
    EXPECT_EQ(track.keys().begin()->time, 0.0f);
    // At 0.5 a quarter of the span from 0 to 2 has passed, giving 0.25. Times outside the keys
    // take the nearest end value, and the last row steps back in time after the later ones.
    const struct {
        float t, value;
    } cases[] = {{-1, 0}, {0.5f, 0.25f}, {2, 1}, {3, 1}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(track.value_at(c.t), c.value) << c.t;
    // Written again it carries the marker and reads back equal.
    LinearFloatTrack again;
    read_from(again, written(track));
    EXPECT_EQ(written(again), written(track));
    EXPECT_EQ(written(track).substr(0, 4), hex("01 FF FF FF"));
}

TEST(Interpolators, MarkedRecordsReplaceOrAddKeys) {
    LinearFloatTrack track;
    track.insert(9, 5);
    const std::string body = f32(0) + f32(1) + hex("01 00 00 00") + f32(3) + f32(1);
    read_from(track, hex("01 FF FF FF") + body); // -255 replaces
    EXPECT_EQ(track.key_count(), 1u);
    track.insert(9, 5);
    // The track holds times 1 and 5, and the record brings time 1 again. Two keys remain:
    // replacing would leave one, and keeping the repeat would make three.
    read_from(track, hex("00 FF FF FF") + body); // -256 adds
    EXPECT_EQ(track.key_count(), 2u);
}

TEST(Interpolators, DiscreteStepsAndRepeatedOrNanTimesAreDropped) {
    DiscreteIntTrack track;
    EXPECT_TRUE(track.insert(0, 0));
    EXPECT_TRUE(track.insert(5, 1));
    // The refusal is reported by the return value, and the value 5 already held at time 1 stays.
    EXPECT_FALSE(track.insert(7, 1));
    EXPECT_FALSE(track.insert(8, std::nanf("")));
    EXPECT_EQ(track.value_at(0.999f), 0);
    EXPECT_EQ(track.value_at(1), 5);
    EXPECT_EQ(track.value_at(-3), 0);
    EXPECT_EQ(track.value_at(10), 5);

    // A stored NaN time and a repeated time are dropped on reading too.
    DiscreteIntTrack read;
    // Three keys are stored: 1 at NaN, 2 at time 1 and 3 at time 1. The first valid one wins, so
    // the track ends with the single value 2.
    const std::string bytes = hex("00") + f32(0) + f32(1) + hex("03 00 00 00") + hex("01 00 00 00") +
                              f32(std::nanf("")) + hex("02 00 00 00") + f32(1) +
                              hex("03 00 00 00") + f32(1);
    read_from(read, bytes);
    ASSERT_EQ(read.key_count(), 1u);
    EXPECT_EQ(read.value_at(1), 2);
}

TEST(Interpolators, EmptyTracksAnswerZero) {
    EXPECT_EQ(LinearFloatTrack().value_at(1), 0.0f);
    EXPECT_EQ(DiscreteStringTrack().value_at(1), "");
    const auto b = LinearIntTrack().bracket(1);
    EXPECT_EQ(b.first, nullptr);
    EXPECT_EQ(b.second, nullptr);
}

TEST(Interpolators, BracketOfTheFrameTrack) {
    LinearIntTrack track;
    track.insert(10, 1);
    track.insert(20, 2);
    struct {
        // Between keys both neighbours are given. On or past the last key, and before the first,
        // there is only one key to hold, so the second pointer is null.
        float t;
        int first;
        int second; // -1 for none
    } cases[] = {{0, 10, -1}, {1, 10, 20}, {1.5f, 10, 20}, {2, 20, -1}, {3, 20, -1}};
    for (const auto& c : cases) {
        const auto b = track.bracket(c.t);
        ASSERT_NE(b.first, nullptr);
        EXPECT_EQ(b.first->value, c.first) << c.t;
        EXPECT_EQ(b.second ? b.second->value : -1, c.second) << c.t;
    }
}

TEST(Interpolators, QuaternionsTakeTheShorterArc) {
    const Quaternion<float> q(0, 0, 0.70710677f, 0.70710677f);
    LinearRotationTrack track;
    track.insert(q, 0);
    // The negated quaternion is the same rotation with dot -1. Blending the two halfway without
    // flipping a sign would cancel to zero; the expected result is the rotation itself.
    track.insert({-q.x, -q.y, -q.z, -q.w}, 1);
    const auto r = track.value_at(0.5f);
    EXPECT_NEAR(r.z, q.z, 1e-6);
    EXPECT_NEAR(r.w, q.w, 1e-6);

    // Dot 0.99 blends linearly; 0.98 spherically (longer than the chord).
    auto with_dot = [](float d) {
        const Quaternion<float> a(0, 0, 0, 1);
        // The x part makes b unit length, and its dot with the identity a is exactly its w, which
        // is d.
        const Quaternion<float> b(std::sqrt(1 - d * d), 0, 0, d);
        return quaternion_slerp(a, b, 0.5f);
    };
    const auto lin = with_dot(0.99f);
    EXPECT_FLOAT_EQ(lin.w, (1 + 0.99f) / 2);
    const auto sph = with_dot(0.98f);
    // The chord midpoint has w 0.99, while the arc gives the square root of 0.99, about 0.995, and
    // keeps unit length.
    EXPECT_GT(sph.w, (1 + 0.98f) / 2 + 1e-4f);
    EXPECT_NEAR(sph.x * sph.x + sph.w * sph.w, 1.0f, 1e-5);
}

TEST(Interpolators, VectorAndColourBlendPerComponent) {
    LinearVectorTrack v;
    v.insert({0, 10, -4}, 0);
    v.insert({2, 20, 4}, 4);
    // Time 1 of 4 is a weight of 0.25: 10 + 0.25 * 10 = 12.5 and -4 + 0.25 * 8 = -2.
    EXPECT_EQ(v.value_at(1), Vector3<float>(0.5f, 12.5f, -2));
    LinearColorTrack c;
    c.insert({0, 0, 0, 1}, 0);
    c.insert({1, 0.5f, 0, 0}, 1);
    const auto mid = c.value_at(0.5f);
    EXPECT_EQ(mid.r, 0.5f);
    EXPECT_EQ(mid.g, 0.25f);
    EXPECT_EQ(mid.a, 0.5f);
}

TEST(Interpolators, TracksRoundTripThroughTheirFactories) {
    // Registration comes first, since the lookups below depend on it.
    register_interpolator_types();
    DiscreteStringTrack names;
    names.insert("camera01", 0);
    names.insert("", 2);
    names.set_range(0, 2);
    LinearRotationTrack turns;
    turns.insert({0, 0, 1, 0}, 1);
    // A failed ASSERT returns from the lambda only, so the second track is still tried.
    auto round_trip = [](const io::Object& o, const char* name) {
        AbstractFactory* f = find_factory(name);
        ASSERT_NE(f, nullptr) << name;
        std::unique_ptr<io::Object> copy(static_cast<io::Object*>(f->create_obj()));
        const std::string bytes = written(o);
        read_from(*copy, bytes);
        EXPECT_EQ(written(*copy), bytes) << name;
    };
    round_trip(names, "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteKey<class "
                      "std::basic_string<char,struct std::char_traits<char>,class "
                      "std::allocator<char> > > >");
    round_trip(turns, "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<class "
                      "tavik::math::Quaternion<float> > >");
}

TEST(Interpolators, CountsPastTheBytesLeftFailBeforeAnyKey) {
    LinearFloatTrack track;
    track.insert(1, 1);
    // The count claims 16 keys but the bytes of one follow. The marker asks for replacement, yet
    // the failure must come before the held key is cleared.
    const std::string bytes = hex("01 FF FF FF") + f32(0) + f32(1) + hex("10 00 00 00") + f32(3) + f32(1);
    EXPECT_THROW(read_from(track, bytes), io::Failure);
    EXPECT_EQ(track.key_count(), 1u); // the held keys stay
    DiscreteStringTrack names;
    const std::string huge = hex("00") + f32(0) + f32(1) + hex("FF FF FF FF");
    EXPECT_THROW(read_from(names, huge), io::Failure);
    // One key whose string claims 65535 characters with only two present, so the length needs its
    // own check besides the key count.
    const std::string long_name = hex("00") + f32(0) + f32(1) + hex("01 00 00 00 FF FF 00 00") + "ab";
    EXPECT_THROW(read_from(names, long_name), io::Failure);
    EXPECT_EQ(names.key_count(), 0u);
}
