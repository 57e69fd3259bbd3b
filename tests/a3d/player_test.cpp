/*
 * Steps an AnimationRender through time and checks which sound calls come out, then how it places,
 * mirrors, picks and attaches its scene. The sound tests build a two-second scene with marks, move
 * the player by update or set_time, and compare the recorded calls in order. The double is never
 * handed to the player; it is declared first in each of those tests, so it outlives the player.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "a3d/AnimationRender.h"
#include "a3d/loader_double.h"
#include "a3d/scene_fixture.h"
#include "a3d/sound_double.h"
#include "velk/raster/SwTriangle.h"

using namespace tavik::wendle::a3d;
using a3d_test::SoundDouble;

namespace {

using Call = SoundDouble::Call;

// A scene of one quad playing 0..2 s, with sound marks.
std::shared_ptr<Animation> scene_with_marks(std::initializer_list<Animation::SoundInfo> marks, bool loops) {
    auto a = std::make_shared<Animation>();
    auto o = a3d_test::quad_object(4, a3d_test::solid_picture(4, 4, 0xFFFFFFFFu));
    o->transformation.position_track.reset(new tavik::g::LinearVectorTrack);
    // The keys at 0 and 2 give the scene its two-second play time, which the looping test relies
    // on.
    o->transformation.position_track->insert({0, 0, 0}, 0);
    o->transformation.position_track->insert({1, 0, 0}, 2);
    o->transformation.position_track->set_range(0, 2);
    o->transformation.fit_to_keys();
    a->objects.push_back(o);
    // Sounds are numbered from 1 in the order of the marks, so the number in a recorded play call
    // tells which mark started it.
    int32_t id = 1;
    for (const auto& m : marks) {
        auto info = std::make_shared<Animation::SoundInfo>(m);
        info->sounds.push_back({id++, nullptr});
        a->sound_list.push_back(info);
    }
    a->sound_list_loops = loops;
    return a;
}

Animation::SoundInfo mark(float start, bool loop = false, float stop = 0) {
    Animation::SoundInfo info;
    info.name = "s";
    info.start = start;
    info.loop = loop;
    info.stop = stop;
    return info;
}

int plays(const SoundDouble& d) {
    int n = 0;
    for (const Call& c : d.calls)
        n += c.what == "play";
    return n;
}

} // namespace

// An update covers its start time but not its end. The first step runs over [0.4, 0.5) and misses
// the mark at 0.5; the second begins there and plays it.
TEST(Player, MarkStartsInTheUpdateBeginningAtIt) {
    SoundDouble sounds;
    AnimationRender player;
    player.set_animation(scene_with_marks({mark(0.5f)}, false));
    player.set_time(0.4f);
    player.update(0.1f);
    EXPECT_EQ(plays(sounds), 0);
    player.update(0.1f);
    EXPECT_EQ(sounds.calls, (std::vector<Call>{{"play", 1, 0}}));
}

TEST(Player, LoopingListRepeatsMarksAndKeepsLoopingSounds) {
    SoundDouble sounds;
    AnimationRender player;
    player.set_animation(scene_with_marks({mark(0.05f), mark(0.1f, true)}, true));
    // Stops the test here if the length differs, since the wrap from 1.9 to 2.1 below assumes 2 s.
    ASSERT_EQ(player.play_time(), 2.0f);
    player.update(0.2f); // both marks start
    EXPECT_EQ(plays(sounds), 2);
    // Drops the first two plays, so the final comparison sees only what the wrap starts: mark 0.05
    // again, but not the looping one.
    sounds.calls.clear();
    player.update(1.7f);
    player.update(0.2f); // 1.9 -> 2.1: the marks of [-0.1, 0.1) once more
    EXPECT_EQ(sounds.calls, (std::vector<Call>{{"play", 1, 0}}));
}

// The first update passes the start at 0.1, the second the stop at 0.3. The stop call carries 101,
// the playing instance, and not the sound number 1.
TEST(Player, StopMarkStopsItsInstance) {
    SoundDouble sounds;
    AnimationRender player;
    player.set_animation(scene_with_marks({mark(0.1f, false, 0.3f)}, false));
    player.update(0.2f);
    player.update(0.2f);
    EXPECT_EQ(sounds.calls, (std::vector<Call>{{"play", 1, 0}, {"stop", 101, 0}}));
}

TEST(Player, SetTimeStartsSoundsPlayingThen) {
    SoundDouble sounds;
    sounds.length = 1.0;
    AnimationRender player;
    player.set_animation(scene_with_marks({mark(0.5f)}, false));
    // The sound lasts from 0.5 to 1.5, so a jump to 2.0 finds it over. A jump back to 1.0 lands
    // inside it: it is played, moved to 1.0 - 0.5 = 0.5 and faded in.
    player.set_time(2.0f);
    EXPECT_EQ(plays(sounds), 0);
    player.set_time(1.0f);
    EXPECT_EQ(sounds.calls, (std::vector<Call>{{"play", 1, 0}, {"position", 101, 0.5}, {"fade_in", 101, 0.008}}));
}

// Time still advances with nothing to play, while the play time of 0 makes the player count as
// finished.
TEST(Player, WithoutAnimation) {
    AnimationRender player;
    player.update(0.5f);
    EXPECT_EQ(player.get_time(), 0.5f);
    EXPECT_EQ(player.play_time(), 0.0f);
    EXPECT_TRUE(player.is_finished());
    EXPECT_EQ(player.get_pixel(0, 0), 0u);
}

TEST(Player, PlacementMirrorRotationAndAttachment) {
    AnimationRender player;
    player.set_position(10, 20);
    player.scale = 2;
    player.rotation_centre[0] = 5;
    player.rotation_centre[1] = 5;
    const auto plain = player.get_transformation();
    // x is 10 + 2 * 1 = 12 and y is 20 + 2 * 1 = 22: without a rotation the centre at (5, 5)
    // shifts nothing. Mirroring turns x into 10 - 2 = 8.
    EXPECT_EQ(plain.transform_point({1, 1, 0}), (tavik::math::Vector3<float>{12, 22, 0}));
    player.mirrored = true;
    EXPECT_EQ(player.get_transformation().transform_point({1, 1, 0}), (tavik::math::Vector3<float>{8, 22, 0}));

    // A mirrored player picks the point with x negated.
    Velk::InitSwTriangleTable();
    auto animation = std::make_shared<Animation>();
    auto left_half = a3d_test::quad_object(8, a3d_test::solid_picture(8, 8, 0xFFFFFFFFu));
    // The quad is placed at x = -8, so a pick at 8 misses it until mirroring looks up -8 instead.
    // Only the alpha byte is compared.
    left_half->transformation.set_position({-8, 0, 0});
    left_half->transformation.fit_to_keys();
    animation->objects.push_back(left_half);
    AnimationRender picker;
    picker.set_animation(animation);
    EXPECT_EQ(picker.get_pixel(8, 0) >> 24, 0u);
    picker.mirrored = true;
    EXPECT_NE(picker.get_pixel(8, 0) >> 24, 0u);

    auto parent_scene = std::make_shared<Animation>();
    parent_scene->named_transformations["hand"].set_position({3, 4, 0});
    parent_scene->named_transformations["hand"].fit_to_keys();
    AnimationRender parent;
    parent.set_animation(parent_scene);
    parent.set_position(100, 50);
    AnimationRender child;
    // The child keeps a plain pointer, so the parent has to stay alive while the child is used.
    // The child's origin is the named transformation plus the parent's position: y is -4 + 50 =
    // 46.
    child.parent = &parent;
    child.attach_name = "hand";
    const auto hand = parent_scene->get_named_transformation("hand", 0).transform_point({0, 0, 0});
    const auto origin = child.get_transformation().transform_point({0, 0, 0});
    EXPECT_EQ(origin.x, hand.x + 100);
    EXPECT_EQ(origin.y, hand.y + 50);
    EXPECT_EQ(hand.y, -4.0f); // the flip of the screen
}
