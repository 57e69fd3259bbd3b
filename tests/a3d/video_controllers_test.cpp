/*
 * Checks the controllers that play a video as steps, each naming a video frame and a list of
 * rectangles to cut from it. An object's update() turns the time into a step, asks the video for
 * the frame and hands the object a mesh for the step's list. The tests watch this from both sides:
 * the fake video records the frames it was asked for, and mesh pointers show whether a mesh was
 * rebuilt, reused or left alone. Records of the older layout are built by hand from integers and
 * floats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "a3d/SceneObjects.h"
#include "a3d/VideoControllers.h"
#include "bytes.h"
#include "core/stream_helpers.h"
#include "fake_video.h"
#include "t/Factory.h"

using namespace tavik;
using namespace tavik::wendle::a3d;
using a3d_test::FakeVideo;
using namespace a3d_test;

namespace {

// Seven integers: a leading 0, the two corners of the target rectangle, and the corner of the
// source in the picture.
std::string rect(int x0, int y0, int x1, int y1, int sx, int sy) {
    return i32(0) + i32(x0) + i32(y0) + i32(x1) + i32(y1) + i32(sx) + i32(sy);
}
// Writes the base controller's own part through a subclass with an empty update(), so the
// hand-built record follows the base layout if that changes.
std::string controller_record() {
    test::Written w(false);
    struct Plain : g::Controller {
        void update(float) override {}
    } plain;
    plain.set_mode(g::Controller::clamp);
    plain.write(w.stream);
    return w.bytes();
}

// An object showing a video through a controller.
struct Stage {
    // The map and the video member share one object, so a test can read and set the fake while the
    // controller uses it.
    Object object;
    std::shared_ptr<FakeVideo> video = std::make_shared<FakeVideo>(10, 0.1f);
    Stage() { object.material.primary_map().set_image(video); }
};

} // namespace

TEST(VideoControllers, RectangleMeshes) {
    const RectangleList list = {{0, 0, 10, 20, 5, 5}};
    const auto mesh = mesh_of_rectangles(list, 100, 100, "test");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertices().size(), 4u);
    // The source starts at (5, 5) and has the target's size, 10 by 20. In a picture of 100 by 100
    // u runs from 0.05 to 0.15 and v from 0.05 to 0.25; vertex 0 and vertex 3 are opposite
    // corners.
    EXPECT_FLOAT_EQ(mesh->vertices()[0].u, 0.05f);
    EXPECT_FLOAT_EQ(mesh->vertices()[0].v, 0.05f);
    EXPECT_FLOAT_EQ(mesh->vertices()[3].u, 0.15f);
    EXPECT_FLOAT_EQ(mesh->vertices()[3].v, 0.25f);
    EXPECT_EQ(mesh->indices(), (std::vector<uint16_t>{0, 2, 1, 3, 1, 2}));
    // The picture size is a divisor for u and v, so zero or negative sizes give no mesh.
    EXPECT_EQ(mesh_of_rectangles(list, 0, 100, "test"), nullptr);
    EXPECT_EQ(mesh_of_rectangles(list, 100, -1, "test"), nullptr);
    // 16-bit indices: a longer list keeps its first 16384 rectangles.
    const RectangleList many(kMaxMeshRectangles + 3, Rectangle{0, 0, 1, 1, 0, 0});
    const auto big = mesh_of_rectangles(many, 8, 8, "test");
    EXPECT_EQ(big->vertices().size(), kMaxMeshRectangles * 4);
    // 16384 * 4 = 65536 vertices use up the 16-bit range. The last rectangle owns 65532 to 65535,
    // and its final index is its third vertex, 65534.
    EXPECT_EQ(big->indices().back(), uint16_t(kMaxMeshRectangles * 4 - 2));
}

TEST(VideoControllers, OldRecordsGetOneListPerEntry) {
    // Version 2 with version-1 entries: list i for entry i.
    const std::string bytes = i32(2) + controller_record() + i32(2) + i32(1) + i32(4) + i32(1) +
                              rect(0, 0, 4, 4, 0, 0) + i32(1) + i32(7) + i32(2) +
                              rect(0, 0, 2, 2, 8, 8) + rect(2, 0, 4, 2, 10, 8) + f32(0.5f) +
                              i32(64) + i32(64);
    OVideoController c;
    test::Reading r(bytes, io::Stream::badbit | io::Stream::failbit);
    c.read(r.stream);
    // The old entries carry their rectangles inline, one for the first and two for the second;
    // reading moves them to lists and stores the list's number in the entry.
    ASSERT_EQ(c.entries.size(), 2u);
    ASSERT_EQ(c.lists.size(), 2u);
    EXPECT_EQ(c.entries[1].list, 1);
    EXPECT_EQ(c.entries[1].frame, 7);
    EXPECT_EQ(c.lists[1].size(), 2u);
    EXPECT_EQ(c.lists[1][1].sourceX, 10);
    EXPECT_EQ(c.picture_width, 64);

    // Written as version 3 and read back, the same bytes again.
    register_scene_types();
    test::Written w;
    w.stream.write_object(&c, "class tavik::wendle::a3d::OVideoController");
    test::Reading back(w.bytes(), io::Stream::badbit | io::Stream::failbit);
    std::unique_ptr<io::Object> read(back.stream.read_object());
    ASSERT_NE(read, nullptr);
    test::Written again;
    again.stream.write_object(read.get(), "class tavik::wendle::a3d::OVideoController");
    EXPECT_EQ(again.bytes(), w.bytes());
}

TEST(VideoControllers, StepsHandOverMeshesOncePerList) {
    Stage stage;
    auto c = std::make_shared<OVideoController>();
    c->set_mode(g::Controller::clamp);
    c->step_time = 1;
    c->picture_width = c->picture_height = 64;
    c->lists = {{{0, 0, 8, 8, 0, 0}}, {{0, 0, 4, 4, 0, 0}}};
    // Each entry is a video frame, a list number and a stored mesh. The first two share list 0,
    // and the last names list 5 where there are just two.
    c->entries = {{0, 0, nullptr}, {1, 0, nullptr}, {2, 1, nullptr}, {3, 5, nullptr}};
    stage.object.add_controller(c);
    stage.object.update(0.5f);
    const auto first = stage.object.mesh();
    EXPECT_EQ(stage.object.render_mode, Object::mesh_mode);
    stage.object.update(1.5f); // same list: no new mesh
    EXPECT_EQ(stage.object.mesh(), first);
    // The shared list saves the mesh, not the frame: the video is still asked for frame 1.
    EXPECT_EQ(stage.video->asked, (std::vector<int>{0, 1}));
    stage.object.update(2.5f);
    EXPECT_NE(stage.object.mesh(), first);
    EXPECT_EQ(c->last_list, 1);
    stage.object.update(3.5f); // a list outside the lists: nothing
    EXPECT_EQ(c->last_list, 1);
    // Before the first step, past the last, and a frame still decoding.
    const auto held = stage.object.mesh();
    // The wider range lets the raw times reach the step lookup: -1 stays negative, 4 is the first
    // index past the four entries, and 100 becomes 10, which is past them too.
    c->set_begin(-5); // local times below 0 pass
    c->set_end(10);
    for (const float t : {-1.0f, 4.0f, 100.0f})
        stage.object.update(t);
    stage.video->stuck = 3;
    // Forgetting the last list would force a new mesh for step 0, so an unchanged mesh shows that
    // the update stopped at the undecoded frame.
    c->last_list = -1;
    stage.object.update(0.5f);
    EXPECT_EQ(stage.object.mesh(), held);
    // Step times that are not usable do nothing.
    for (const float step : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        c->step_time = step;
        // Emptied before each step time, so that any request seen afterwards comes from that one
        // alone.
        stage.video->asked.clear();
        stage.object.update(0.5f);
        EXPECT_TRUE(stage.video->asked.empty()) << step;
    }
}

TEST(VideoControllers, StoredMeshesComeBackAfterAnotherList) {
    Stage stage;
    auto stored = std::make_shared<Mesh>();
    auto c = std::make_shared<OVideoController>();
    c->set_mode(g::Controller::clamp);
    c->step_time = 1;
    c->picture_width = c->picture_height = 64;
    // List 0 is empty, so a mesh for it can only come from the entry's stored one. Going to list 1
    // and back has to return that same pointer, not a new build.
    c->lists = {{}, {{0, 0, 4, 4, 0, 0}}};
    c->entries = {{0, 0, stored}, {1, 1, nullptr}, {2, 0, stored}};
    stage.object.add_controller(c);
    stage.object.update(0.5f);
    EXPECT_EQ(stage.object.mesh(), stored);
    stage.object.update(1.5f);
    EXPECT_NE(stage.object.mesh(), stored);
    stage.object.update(2.5f);
    EXPECT_EQ(stage.object.mesh(), stored);
}

TEST(VideoControllers, MultiframeFollowsTheDescription) {
    Stage stage;
    auto d = std::make_shared<Velk::PackedFrames>();
    d->frameTime = 0.5f;
    d->frameWidth = d->frameHeight = 64;
    d->frames = {{0, 0}, {1, 1}, {2, 1}};
    // The lists cut the left and the right half of a picture 64 wide, so the first u is 0 / 64 = 0
    // and then 32 / 64 = 0.5.
    d->quadLists = {{{0, 0, 32, 64, 0, 0}}, {{0, 0, 32, 64, 32, 0}}};
    auto c = std::make_shared<MultiframeVideoController>(d, stage.video);
    EXPECT_EQ(c->mode(), g::Controller::clamp);
    // Three steps of 0.5.
    EXPECT_EQ(c->end(), 1.5f);
    stage.object.add_controller(c);
    stage.object.update(0.25f);
    ASSERT_NE(stage.object.mesh(), nullptr);
    EXPECT_EQ(stage.object.mesh()->vertices()[0].u, 0.0f);
    stage.object.update(0.75f);
    const auto second = stage.object.mesh();
    EXPECT_EQ(second->vertices()[0].u, 0.5f);
    stage.object.update(1.25f); // same list: the cached mesh
    EXPECT_EQ(stage.object.mesh(), second);
    EXPECT_EQ(stage.video->asked, (std::vector<int>{0, 1, 2}));
    // 7 is clamped to 1.5, and 1.5 / 0.5 = 3 is one past the last step, 2. No frame is asked for,
    // so the count stays at three.
    stage.object.update(7); // clamped to the end: past the last step
    EXPECT_EQ(stage.video->asked.size(), 3u);
}
