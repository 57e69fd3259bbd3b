/*
 * Checks how a texture map matches names, reads and writes its record, and picks frames. The
 * record tests build bytes by hand, push them through read_from and inspect the resulting map; the
 * others call the map directly. FakeVideo serves as a plain picture where only the pointer
 * matters, and as a recorder of requested frames where a controller drives it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "a3d/Map.h"
#include "bytes.h"
#include "core/stream_helpers.h"
#include "fake_video.h"

using namespace tavik;
using namespace tavik::wendle::a3d;
using tavik::test::hex;
using a3d_test::FakeVideo;
using namespace a3d_test;

namespace {

// Passes badbit and failbit so that a failed read raises io::Failure, which
// BadRecordsFailBeforeAppending waits for.
void read_from(Map& map, const std::string& bytes) {
    test::Reading r(bytes, io::Stream::badbit | io::Stream::failbit);
    read_map(r.stream, map);
}

} // namespace

TEST(Maps, SetTextureMatchesTheNameWithOrWithoutExtension) {
    auto img = std::make_shared<FakeVideo>(1, 1);
    Map map;
    map.set_name("wood.PNG");
    EXPECT_TRUE(map.set_texture("Wood", img));
    EXPECT_EQ(map.image(), img);
    // Case is ignored, and a null picture under a matching name still returns true and clears the
    // image.
    EXPECT_TRUE(map.set_texture("WOOD.png", nullptr));
    EXPECT_FALSE(map.set_texture("woo", img));
    EXPECT_EQ(map.image(), nullptr);
    // With a frame entry present, the name that matched above is refused.
    map.add_frame_entry("wood.PNG");
    EXPECT_FALSE(map.set_texture("wood", img));
}

TEST(Maps, SelectFrame) {
    Map map;
    auto a = std::make_shared<FakeVideo>(1, 1);
    auto b = std::make_shared<FakeVideo>(1, 1);
    map.select_frame(1); // no frame images: only the index
    EXPECT_EQ(map.frame_index(), 1);
    EXPECT_EQ(map.image(), nullptr);
    map.set_frame_images({a, b});
    map.select_frame(1);
    EXPECT_EQ(map.image(), b);
    // With two images, 2 and -1 are out of range: the index is stored, but the picture chosen last
    // stays.
    for (const int past : {2, -1}) {
        map.select_frame(past);
        EXPECT_EQ(map.frame_index(), past);
        EXPECT_EQ(map.image(), b);
    }
}

TEST(Maps, RecordVersions) {
    // Version 0: names only, both wraps stay true.
    Map v0;
    // Both start false, so the true values below must come from the read and not from defaults.
    v0.set_wrap(false, false);
    read_from(v0, i32(0) + str("tex.png") + i32(2) + str("a.png") + str("b.png") + i32(0));
    EXPECT_EQ(v0.name(), "tex.png");
    ASSERT_EQ(v0.frame_entries().size(), 2u);
    EXPECT_EQ(v0.frame_entries()[1].name, "b.png");
    EXPECT_TRUE(v0.wrap_u());
    EXPECT_TRUE(v0.wrap_v());
    // Version 1: wrap_u, then wrap_v.
    Map v1;
    read_from(v1, i32(1) + str("") + i32(0) + hex("00 01") + i32(0));
    EXPECT_FALSE(v1.wrap_u());
    EXPECT_TRUE(v1.wrap_v());
    // Version 2: frame entries behind the marker -2, a version-1 entry with
    // sixteen bytes more.
    const std::string entry1 = i32(1) + str("f1") + f32(0) + f32(0) + f32(0.5f) + f32(1) + i32(64) +
                               i32(32) + i32(3) + i32(4) + std::string(16, 'x');
    // A version-0 entry lacks the sixteen extra bytes. Placed second, it gives the right uv only
    // if exactly those sixteen were consumed from entry1.
    const std::string entry0 = i32(0) + str("f2") + f32(0.5f) + f32(0) + f32(1) + f32(1) + i32(8) +
                               i32(8) + i32(0) + i32(0);
    Map v2;
    // Must be gone after the read: a size of 2, not 3, shows that entries are replaced.
    v2.add_frame_entry("old");
    read_from(v2, i32(2) + str("atlas") + i32(-2) + i32(2) + entry1 + entry0 + hex("01 00") + i32(0));
    ASSERT_EQ(v2.frame_entries().size(), 2u);
    EXPECT_EQ(v2.frame_entries()[0].size[0], 64);
    EXPECT_EQ(v2.frame_entries()[0].frame_offset[1], 4);
    EXPECT_EQ(v2.frame_entries()[1].uv[0], 0.5f);
    EXPECT_FALSE(v2.wrap_v());
    // Written and read again, the same record.
    test::Written w(false);
    // The two written forms are compared with each other, not with the hand-made bytes above.
    v2.write_map(w.stream);
    Map again;
    read_from(again, w.bytes());
    EXPECT_EQ(again.frame_entries(), v2.frame_entries());
    test::Written w2(false);
    again.write_map(w2.stream);
    EXPECT_EQ(w2.bytes(), w.bytes());
}

TEST(Maps, BadRecordsFailBeforeAppending) {
    const std::string cases[] = {
        i32(2) + str("a") + i32(1000),         // entries past the bytes left
        i32(2) + str("a") + i32(-2) + i32(50), // the same behind the marker
        i32(0) + str("a") + i32(-5),           // a negative count
        i32(2) + i32(1 << 30),                 // a name past the bytes left
    };
    // A fresh map for each case, so an empty list proves the failed read added nothing.
    for (const std::string& bytes : cases) {
        Map map;
        EXPECT_THROW(read_from(map, bytes), io::Failure);
        EXPECT_TRUE(map.frame_entries().empty());
    }
}

TEST(Maps, VideoControllerFollowsTheLocalTime) {
    Map map;
    auto video = std::make_shared<FakeVideo>(3, 0.5f);
    map.set_image(video);
    auto c = std::make_shared<MapVideoTextureController>();
    c->set_mode(tavik::g::Controller::clamp);
    c->set_end(video->GetDuration());
    map.add_controller(c);
    map.update(0.75f);
    map.update(10);
    // The video lasts 3 * 0.5 = 1.5 s. Time 0.75 gives frame 1; the second update is clamped to
    // 1.5 and asks for frame 3, which the fake shows as its last, 2.
    EXPECT_EQ(video->asked, (std::vector<int>{1, 3}));
    EXPECT_EQ(video->shown, 2);
    // A map without a video: nothing.
    Map still;
    still.add_controller(std::make_shared<MapVideoTextureController>());
    still.update(1);
}

// The quotient is cut to a whole frame: 0.99 / 0.25 = 3.96 gives 3. Unusable durations, negative
// times and NaN give 0, and quotients too large for int32 stop at its maximum.
TEST(Maps, VideoFrameNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double t, duration;
        int32_t frame;
    } cases[] = {{1.0, 0.25, 4}, {0.99, 0.25, 3}, {1, 0, 0}, {1, -1, 0}, {1, inf, 0},
                 {1, std::nan(""), 0}, {1e12, 0.001, std::numeric_limits<int32_t>::max()},
                 {inf, 1, std::numeric_limits<int32_t>::max()}, {-3, 1, 0}, {std::nan(""), 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(video_frame_at(c.t, c.duration), c.frame) << c.t << " / " << c.duration;
}
