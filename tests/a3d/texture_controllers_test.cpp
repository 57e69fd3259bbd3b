/*
 * Checks the controllers that drive a map's picture frame and texture matrix and an object's
 * visibility. Times go in through update() of a Map or Object, which runs the controllers attached
 * to it, and the results are read back from that owner; the frame rules and matrices are also
 * checked directly, without an owner. Stored forms pass through round_trip(), which writes a
 * record, reads it back by type name and compares bytes. The tests call register_scene_types()
 * before their first read by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "a3d/Map.h"
#include "a3d/SceneObjects.h"
#include "a3d/TextureControllers.h"
#include "core/stream_helpers.h"
#include "t/Factory.h"
#include "velk/graphics/MemoryImage.h"

using namespace tavik;
using namespace tavik::wendle::a3d;

namespace {

// Writes through a stream of its own, so two results can be compared byte for byte without traces
// of earlier objects.
template <class T> std::string written_object(const T& object, const char* name) {
    test::Written w;
    w.stream.write_object(&object, name);
    return w.bytes();
}

// Reads the record back by its name; read back, it writes the same bytes
// again (a read fits begin and end to the keys, so the fixed point is the
// object as read).
std::unique_ptr<io::Object> round_trip(const io::Object& object, const char* name) {
    // With both bits in the mask a failed read throws instead of returning a half-filled object. A
    // null result or another type name is a test failure, but the pointer still goes back to the
    // caller.
    auto read = [name](const std::string& bytes) {
        test::Reading r(bytes, io::Stream::badbit | io::Stream::failbit);
        std::unique_ptr<io::Object> back(r.stream.read_object());
        EXPECT_NE(back, nullptr) << name;
        if (back) {
            EXPECT_EQ(type_name_of(*back), name);
        }
        return back;
    };
    std::unique_ptr<io::Object> back = read(written_object(object, name));
    // Null goes on to the caller, which has to stop before using the object; the tests do so with
    // ASSERT_NE after their cast.
    if (!back)
        return back;
    // The comparison starts from the object as read, not from the argument, because reading may
    // move begin and end.
    const std::string bytes = written_object(*back, name);
    std::unique_ptr<io::Object> again = read(bytes);
    if (again) {
        EXPECT_EQ(written_object(*again, name), bytes) << name;
    }
    return back;
}

} // namespace

TEST(TextureAnimations, SequenceFrames) {
    // Ten frames of 0.1 s starting at 1.0. The frame follows the distance from the start in either
    // direction: 1.25 is 2.5 frames after it and 0.75 is 2.5 frames before it, and both give 2.
    // Distances past the end stay at frame 9, infinity included, while NaN gives 0.
    const TextureSequence seq(10, 0.1f, 1.0f);
    const struct {
        float t;
        int32_t frame;
    } cases[] = {{1.25f, 2}, {0.75f, 2}, {5.0f, 9}, {1.0f, 0}, {-1e30f, 9},
                 {std::numeric_limits<float>::infinity(), 9}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(seq.frame_index(c.t), c.frame) << c.t;
    // 1.0 + 10 * 0.1.
    EXPECT_EQ(seq.end_time(), 2.0f);
    EXPECT_EQ(TextureSequence(1, 0.1f, 0).frame_index(3), 0);
    // A frame time that is zero, negative, NaN or infinite cannot divide the time into frames, so
    // the index falls back to 0.
    for (const float bad : {0.0f, -0.1f, std::nanf(""), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(TextureSequence(10, bad, 0).frame_index(3), 0) << bad;
}

TEST(TextureAnimations, SwitcherFrames) {
    TextureSwitcher sw;
    sw.count = 4;
    // Without keys the index is 0.
    EXPECT_EQ(sw.frame_index(1), 0);
    sw.add_key(0, 1);
    sw.add_key(1, 7);
    sw.add_key(2, -3);
    EXPECT_EQ(sw.frame_index(0.5f), 1);
    // Keys hold their value until the next one, and the value is limited to 0 .. count - 1: with
    // count 4 the key 7 gives 3, and -3 gives 0.
    EXPECT_EQ(sw.frame_index(1), 3);
    EXPECT_EQ(sw.frame_index(2), 0);
    EXPECT_EQ(sw.keys.range_start(), 0);
    EXPECT_EQ(sw.keys.range_end(), 2);
    // With no pictures the upper limit would be -1; the index has to stay at 0 even though the key
    // at time 1 says 7.
    sw.count = 0;
    EXPECT_EQ(sw.frame_index(1), 0);
    sw.clear_keys();
    EXPECT_EQ(sw.keys.key_count(), 0u);
}

TEST(TextureAnimations, ControllerShowsTheFrameImage) {
    Map map;
    std::vector<std::shared_ptr<Velk::Image>> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(std::make_shared<Velk::MemoryImage>());
    map.set_frame_images(images);
    auto sw = std::make_shared<TextureSwitcher>();
    sw->count = 4;
    sw->add_key(0, 0);
    sw->add_key(1, 2);
    auto c = std::make_shared<TextureAnimationController>();
    c->animation = sw;
    c->set_mode(g::Controller::clamp);
    map.add_controller(c);
    // Time 0.5 lies between the keys and holds the first one's 0; 1.5 lies past the last key and
    // keeps its 2. The images are compared by pointer, so equal blank pictures do not hide a wrong
    // index.
    for (const auto& [t, k] : {std::pair{0.5f, 0}, std::pair{1.5f, 2}}) {
        map.update(t);
        EXPECT_EQ(map.frame_index(), k);
        EXPECT_EQ(map.image(), images[size_t(k)]);
    }
    // Without an animation: nothing, and a read keeps begin and end.
    auto empty = std::make_shared<TextureAnimationController>();
    empty->set_begin(3);
    empty->set_end(4);
    map.add_controller(empty);
    // Both controllers run here. The first sets the frame back from 2 to 0, and the one without an
    // animation must neither fail nor disturb that.
    map.update(0.5f);
    EXPECT_EQ(map.frame_index(), 0);
    register_scene_types();
    auto back = round_trip(*empty, "class tavik::wendle::a3d::TextureAnimationController");
    auto* read = dynamic_cast<TextureAnimationController*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->begin(), 3);
    EXPECT_EQ(read->end(), 4);
}

TEST(TextureTransformations, Matrices) {
    // Multiplies the row vector (u, v, 1, 1) by the matrix, so a translation counts whether it
    // sits in row 2 or in row 3.
    auto apply = [](const float value[5], float u, float v) {
        const g::Matrix4x4 m = texture_matrix_of(value);
        return std::pair{u * m.m[0][0] + v * m.m[1][0] + m.m[2][0] + m.m[3][0],
                         u * m.m[0][1] + v * m.m[1][1] + m.m[2][1] + m.m[3][1]};
    };
    const float plain[5] = {0, 0, 1, 1, 0};
    EXPECT_TRUE(texture_matrix_of(plain).is_identity());
    // The five values are offset u, offset v, scale u, scale v and angle. The offset is subtracted
    // from the coordinate: 0.6 - 0.25 = 0.35.
    const float offset[5] = {0.25f, 0, 1, 1, 0};
    const auto o = apply(offset, 0.6f, 0.3f);
    EXPECT_NEAR(o.first, 0.35f, 1e-6);
    EXPECT_NEAR(o.second, 0.3f, 1e-6);
    const float turn[5] = {0, 0, 1, 1, 1.5707964f};
    const auto c = apply(turn, 0.5f, 0.5f);
    EXPECT_NEAR(c.first, 0.5f, 1e-6);
    EXPECT_NEAR(c.second, 0.5f, 1e-6);
    // A quarter turn about the centre (0.5, 0.5): the point lies (0.5, 0) from it and goes to (0,
    // -0.5) from it, which is (0.5, 0).
    const auto e = apply(turn, 1, 0.5f);
    EXPECT_NEAR(e.first, 0.5f, 1e-6);
    EXPECT_NEAR(e.second, 0, 1e-6);
    const float scaled[5] = {0, 0, 2, 1, 0};
    // (1 - 0.5) * 2 + 0.5 = 1.5.
    EXPECT_NEAR(apply(scaled, 1, 0).first, 1.5f, 1e-6); // about the centre
}

TEST(TextureTransformations, TracksConstantsAndRanges) {
    register_scene_types();
    Map map;
    auto c = std::make_shared<TextureTransformationController>();
    // Channel 1 has no keys, so its constant supplies the value; channel 0 has keys and takes its
    // value from the track.
    c->constants[1] = 0.5f;
    // The value comes first and the time second: 0 at time 1 and 1 at time 3, so time 2 gives 0.5.
    c->tracks[0].insert(0, 1);
    c->tracks[0].insert(1, 3);
    c->tracks[0].set_range(1, 3);
    c->set_mode(g::Controller::clamp);
    map.add_controller(c);
    map.update(2);
    // Offsets land negated in row 2, here 0.5 from the track and 0.5 from the constant.
    EXPECT_EQ(map.texture_matrix().m[2][0], -0.5f);
    EXPECT_EQ(map.texture_matrix().m[2][1], -0.5f);
    auto back = round_trip(*c, "class tavik::wendle::a3d::TextureTransformationController");
    auto* read = dynamic_cast<TextureTransformationController*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->key_begin, 1); // tracks without keys do not count
    EXPECT_EQ(read->key_end, 3);

    DiscreteTextureTransformationController d;
    d.tracks[4].insert(1.5707964f, 0);
    d.tracks[4].set_range(0, 0);
    auto dback = round_trip(d, "class tavik::wendle::a3d::DiscreteTextureTransformationController");
    auto* dread = dynamic_cast<DiscreteTextureTransformationController*>(dback.get());
    ASSERT_NE(dread, nullptr);
    EXPECT_EQ(dread->key_begin, 0); // every track counts, keys or not
    // All the tracks end at 0, yet the end read back is the smallest positive normal float, so the
    // range keeps a length above zero.
    EXPECT_EQ(dread->key_end, 1.1754944e-38f);
    // Time 5 is past the single key, whose quarter turn still holds: m[0][1] is minus the sine of
    // the angle.
    EXPECT_NEAR(dread->matrix_at(5).m[0][1], -1, 1e-6);

    // A disabled controller changes nothing.
    Map other;
    // The same controller turned other maps' matrices before, so an identity here comes from the
    // flag alone.
    c->set_enabled(false);
    other.add_controller(c);
    other.update(2);
    EXPECT_TRUE(other.texture_matrix().is_identity());
}

TEST(Visibility, ControllersDriveTheObject) {
    register_scene_types();
    Object o;
    auto none = std::make_shared<VisibilityController>();
    o.add_controller(none);
    o.update(1);
    EXPECT_EQ(o.visibility, 1.0f);
    auto back = round_trip(*none, "class tavik::wendle::a3d::VisibilityController");
    auto* read = dynamic_cast<VisibilityController*>(back.get());
    ASSERT_NE(read, nullptr);
    // Without a track the range read back is inverted, with begin above end.
    EXPECT_EQ(read->key_begin, 100000);
    EXPECT_EQ(read->key_end, 0);

    auto d = std::make_shared<DiscreteVisibilityController>();
    d->track = std::make_shared<g::DiscreteVisibilityTrack>();
    d->track->insert(0.25f, 0);
    d->track->insert(0.75f, 1);
    d->track->set_range(0, 1);
    d->set_mode(g::Controller::clamp);
    o.add_controller(d);
    o.update(0.9f);
    // No blending between keys: 0.9 still shows the key at 0, where a linear track would give 0.7.
    // The controller without a track is attached as well and leaves the value alone.
    EXPECT_EQ(o.visibility, 0.25f);
    auto dback = round_trip(*d, "class tavik::wendle::a3d::DiscreteVisibilityController");
    auto* dread = dynamic_cast<DiscreteVisibilityController*>(dback.get());
    ASSERT_NE(dread, nullptr);
    ASSERT_NE(dread->track, nullptr);
    EXPECT_EQ(dread->key_end, 1);
    EXPECT_EQ(dread->track->value_at(2), 0.75f);
}

TEST(TextureAnimations, RecordsRoundTrip) {
    register_scene_types();
    TextureSwitcher sw;
    sw.names = {"a.png", "b.png"};
    sw.count = 2;
    sw.add_key(0, 1);
    sw.start = 0.5f;
    auto back = round_trip(sw, "class tavik::wendle::a3d::TextureSwitcher");
    auto* read = dynamic_cast<TextureSwitcher*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->names, sw.names);
    EXPECT_EQ(read->start, 0.5f);
    // The result is dropped because the checks on type and bytes are made inside round_trip().
    round_trip(TextureSequence(5, 0.2f, 1), "class tavik::wendle::a3d::TextureSequence");

    // A controller sharing one animation with another: one animation back.
    auto seq = std::make_shared<TextureSequence>(3, 0.5f, 0);
    TextureAnimationController a, b;
    a.animation = seq;
    b.animation = seq;
    test::Written w;
    // Both records go through one stream and are read in the same order by one stream; sharing can
    // only be recognised within it.
    w.stream.write_object(&a, "class tavik::wendle::a3d::TextureAnimationController");
    w.stream.write_object(&b, "class tavik::wendle::a3d::TextureAnimationController");
    test::Reading r(w.bytes(), io::Stream::badbit | io::Stream::failbit);
    std::unique_ptr<io::Object> ra(r.stream.read_object());
    std::unique_ptr<io::Object> rb(r.stream.read_object());
    auto* ca = dynamic_cast<TextureAnimationController*>(ra.get());
    auto* cb = dynamic_cast<TextureAnimationController*>(rb.get());
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->animation, cb->animation);
    // 0 + 3 * 0.5: the controller's end comes from the animation it was read with.
    EXPECT_EQ(ca->end(), 1.5f);

    // A name list past the bytes left fails before any name.
    TextureSwitcher bad;
    test::Reading rbad(tavik::test::hex("01 00 00 00 00 40 00 00 00"),
                       io::Stream::badbit | io::Stream::failbit);
    EXPECT_THROW(bad.read(rbad.stream), io::Failure);
    // A count from the record must not lead to partly filled names, so the list is still empty
    // after the throw.
    EXPECT_TRUE(bad.names.empty());
}
