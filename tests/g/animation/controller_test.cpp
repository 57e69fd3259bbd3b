#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/stream_helpers.h"
#include "g/animation/Controller.h"
#include "g/CopyContext.h"
#include "t/Factory.h"

using namespace tavik;
using namespace tavik::g;
using tavik::math::Quaternion;
using tavik::math::Vector3;
using tavik::test::hex;

namespace tavik::testing_scene {

// A controlled object with one float that a setter-bound controller drives.
class Dial : public ControlledObj {
public:
    Dial() = default;
    Dial(const Dial&) = default;
    void set_value(float v) { value = v; }
    float value = 0;
};

using DialController = MethodLinearController<Dial, float, &Dial::set_value>;

// A controller that records the times it was stepped with.
class Probe : public Controller {
public:
    void update(float t) override { seen.push_back(local_time(t)); }
    std::vector<float> seen;
};

} // namespace tavik::testing_scene

using tavik::testing_scene::Dial;
using tavik::testing_scene::DialController;
using tavik::testing_scene::Probe;

namespace {

void register_test_types() {
    register_interpolator_types();
    static Factory<Dial, 3> dial("class tavik::testing_scene::Dial");
    static Factory<DialController, 3> dial_controller("class tavik::testing_scene::DialController");
    static Factory<Probe, 3> probe("class tavik::testing_scene::Probe");
}

template <class T> std::string body_of(const T& object) {
    test::Written w(false);
    object.write(w.stream);
    return w.bytes();
}

template <class T> void read_body(T& object, const std::string& bytes) {
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    io::IStream s;
    s.attach(&buffer);
    s.exceptions(io::Stream::badbit | io::Stream::failbit);
    object.read(s);
}

std::string f32(float v) {
    return test::bytes_of(v);
}

} // namespace

TEST(Controllers, LocalTimes) {
    struct Case {
        int32_t mode;
        float begin, end;
        float scene, local;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1, 0, inf, 2.5f, 2.5f}, {1, 0, inf, -1, 0},      // a new controller
        {1, 2, 4, 5, 3},         {1, 2, 4, 6, 2},         {1, 2, 4, 1, 3},
        {2, 0, 1, 0.25f, 0.25f}, {2, 0, 1, 1.25f, 0.75f}, {2, 0, 1, 2.25f, 0.25f},
        {2, 0, 1, -0.25f, 0.25f}, {1, 3, 3, 7, 3},        {0, 1, 2, 5, 2},
        {0, 1, 2, 0, 1},
        // Times past any integer and times that are not numbers.
        {2, 0, 1, 3e9f, 0},      {2, 0, 1, 1e30f, 0},     {1, 0, 1, inf, 0},
        {2, 0, 1, std::nanf(""), 0}, {0, 0.5f, 2, std::nanf(""), 0.5f},
    };
    for (const Case& c : cases) {
        Probe p;
        p.set_mode(c.mode);
        p.set_begin(c.begin);
        p.set_end(c.end);
        EXPECT_EQ(p.local_time(c.scene), c.local) << c.mode << " " << c.begin << ".." << c.end
                                                  << " at " << c.scene;
    }
    Probe off;
    off.local_time(5);
    off.set_enabled(false);
    EXPECT_EQ(off.local_time(9), 5);
    Probe fast;
    fast.set_speed(std::numeric_limits<float>::infinity());
    fast.set_begin(1);
    fast.set_end(2);
    EXPECT_EQ(fast.local_time(0), 1); // 0 x inf is not a number
}

TEST(Controllers, SteadyWhileTheirTracksHold) {
    // Standing at 0 until 1, moving to 1 by 1.5, standing again until 2.
    RefPtr<LinearVectorTrack> track(new LinearVectorTrack);
    for (const auto& [t, x] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.5f, 1.0f}, {2.0f, 1.0f}})
        track->insert({x, 0, 0}, t);
    track->set_range(0, 2);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int32_t mode;
        float speed;
        float scene, steady;
    };
    const Case cases[] = {
        {Controller::loop, 1, 0.25f, 0.75f},     // until the move
        {Controller::loop, 1, 1.2f, 0},          // moving
        {Controller::loop, 1, 1.75f, 0.25f},     // to the end of the pass, not past the wrap
        {Controller::loop, 1, 2.5f, 0.5f},       // the second pass
        {Controller::loop, 2, 0.25f, 0.25f},     // twice as fast
        {Controller::ping_pong, 1, 2.25f, 0.25f}, // coming back: local 1.75, down to 1.5
        {Controller::ping_pong, 1, 2.5f, 0},     // at 1.5 on the way back: moving
        {Controller::ping_pong, 1, 3.5f, 0.5f},  // local 0.5 on the way back, down to the turn at 0
        {Controller::clamp, 1, 5, inf},          // held at the end
        {Controller::clamp, 1, -1, 2},           // held at the start, then standing until 1
        {Controller::loop, 0, 1.2f, inf},        // a stopped clock
        {Controller::loop, -1, 0.25f, 0},        // running backwards: not told
    };
    for (const Case& c : cases) {
        TransformationController tc;
        tc.position_track = track;
        tc.fit_to_keys();
        tc.set_mode(c.mode);
        tc.set_speed(c.speed);
        EXPECT_FLOAT_EQ(tc.steady_for(c.scene), c.steady) << c.mode << " x" << c.speed << " at " << c.scene;
    }
    TransformationController off;
    off.position_track = track;
    off.fit_to_keys();
    off.set_enabled(false);
    EXPECT_EQ(off.steady_for(1.2f), inf);

    // A blend of two equal rotations is not that rotation to the bit: no
    // promise between its keys, but before and after them.
    TransformationController turning;
    turning.rotation_track.reset(new LinearRotationTrack);
    turning.rotation_track->insert({0, 0, 0, 1}, 1);
    turning.rotation_track->insert({0, 0, 0, 1}, 2);
    turning.rotation_track->set_range(1, 2);
    turning.set_mode(Controller::clamp);
    EXPECT_EQ(turning.steady_for(1.5f), 0);
    EXPECT_EQ(turning.steady_for(2.5f), inf);

    // A list is as steady as its least steady controller; a controller that
    // cannot tell makes it not steady at all.
    Dial dial;
    EXPECT_EQ(dial.steady_for(0), inf);
    auto held = std::make_shared<TransformationController>();
    held->position_track = track;
    held->fit_to_keys();
    dial.add_controller(held);
    EXPECT_FLOAT_EQ(dial.steady_for(0.5f), 0.5f);
    dial.add_controller(std::make_shared<DialController>());
    EXPECT_EQ(dial.steady_for(0.5f), 0);
}

TEST(Controllers, RecordForms) {
    Probe p;
    EXPECT_EQ(body_of(p), hex("02 FF 01 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 80 7F 00 00 00 "
                              "00 00 00 80 3F"));
    // No version: an int32 enabled flag and a null reference, nothing else.
    Probe q;
    q.set_enabled(false);
    q.set_mode(0);
    q.set_begin(4);
    read_body(q, hex("01 00 00 00 00 00 00 00"));
    EXPECT_TRUE(q.enabled());
    EXPECT_EQ(q.mode(), 0);
    EXPECT_EQ(q.begin(), 4);
    // 0xFF01 has no expired flag.
    Probe r;
    r.set_expired(true);
    read_body(r, hex("01 FF 00 00 00 00 00 02 00 00 00") + f32(1) + f32(2) + f32(3) + f32(4));
    EXPECT_FALSE(r.expired());
    EXPECT_FALSE(r.enabled());
    EXPECT_EQ(r.mode(), 2);
    EXPECT_EQ(r.speed(), 4);
    // A newer version reads as the newest.
    Probe n;
    read_body(n, hex("07 FF 01 01 00 00 00 00 00 00 00 00") + f32(1) + f32(2) + f32(3) + f32(4));
    EXPECT_TRUE(n.expired());
    EXPECT_EQ(n.end(), 2);
}

TEST(Controllers, TransformationMatrix) {
    TransformationController t;
    t.set_position({10, 20, 0});
    t.set_rotation({0, 0, 0.70710677f, 0.70710677f});
    t.set_scale({2, 2, 2});
    const auto p = t.compute(0).transform_point({1, 0, 0});
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 18, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);

    // Read without tracks: range (100000, 0), so a looping update holds 100000.
    // (A read fits begin and end to the keys: the source does so too, so
    // that both write the same bytes.)
    t.fit_to_keys();
    TransformationController read;
    read_body(read, body_of(t));
    EXPECT_EQ(read.key_begin(), 100000);
    EXPECT_EQ(read.key_end(), 0);
    read.set_mode(Controller::loop);
    read.update(3);
    EXPECT_EQ(read.time(), 100000);
    EXPECT_EQ(read.current_matrix(), t.compute(0));
    EXPECT_EQ(body_of(read), body_of(t));

    // A disabled controller keeps its matrix.
    read.set_enabled(false);
    read.set_position({0, 0, 0});
    read.update(4);
    EXPECT_EQ(read.current_matrix(), t.compute(0));
}

TEST(Controllers, TransformationTracksAndOldVersions) {
    register_test_types();
    TransformationController t;
    t.position_track.reset(new LinearVectorTrack);
    t.position_track->insert({0, 0, 0}, 1);
    t.position_track->insert({8, 0, 0}, 3);
    t.position_track->set_range(1, 3);
    t.rotation_track.reset(new LinearRotationTrack);
    t.rotation_track->insert({0, 0, 0, 2}, 0); // normalised when read from a track
    t.rotation_track->set_range(0.5f, 2);
    test::Written w;
    t.write(w.stream);
    const std::string bytes = w.bytes();

    TransformationController read;
    {
        test::Reading r(bytes, io::Stream::badbit | io::Stream::failbit);
        read.read(r.stream);
    }
    EXPECT_EQ(read.key_begin(), 0.5f);
    EXPECT_EQ(read.key_end(), 3);
    EXPECT_EQ(read.compute(2).transform_point({0, 0, 0}), Vector3<float>(4, 0, 0));
    EXPECT_EQ(read.compute(2).transform_point({1, 0, 0}), Vector3<float>(5, 0, 0));

    // Version 0xFFFFFF01 carries three discrete tracks more, which go.
    Probe head;
    std::string old;
    {
        test::Written v;
        head.write(v.stream);
        io::write_int32(v.stream, static_cast<int32_t>(0xFFFFFF01));
        io::write_ref_ptr(v.stream, t.position_track);
        io::write_ref_ptr(v.stream, RefPtr<LinearRotationTrack>());
        io::write_ref_ptr(v.stream, RefPtr<LinearVectorTrack>());
        RefPtr<DiscreteVectorTrack> dropped(new DiscreteVectorTrack);
        dropped->insert({1, 1, 1}, 0);
        io::write_ref_ptr(v.stream, dropped);
        io::write_ref_ptr(v.stream, RefPtr<DiscreteRotationTrack>());
        io::write_ref_ptr(v.stream, RefPtr<DiscreteVectorTrack>());
        for (int i = 0; i < 10 + 16; ++i)
            io::write_float(v.stream, i < 7 ? 0.0f : 1.0f);
        old = v.bytes();
    }
    TransformationController older;
    test::Reading r(old, io::Stream::badbit | io::Stream::failbit);
    older.read(r.stream);
    ASSERT_TRUE(older.position_track);
    EXPECT_EQ(older.position_track->key_count(), 2u);
    EXPECT_FALSE(older.rotation_track);
    EXPECT_EQ(older.key_begin(), 1);
}

TEST(Controllers, DiscreteTransformationAppliesThePivotAgain) {
    DiscreteTransformationController d;
    Matrix4x4 pivot;
    pivot.translate(3, 0, 0);
    d.set_pivot(pivot);
    d.position_track.reset(new DiscreteVectorTrack);
    d.position_track->insert({10, 0, 0}, 0);
    d.position_track->insert({20, 0, 0}, 1);
    // inverse pivot, then the position, then the pivot.
    EXPECT_EQ(d.compute(0.9f).transform_point({0, 0, 0}), Vector3<float>(10, 0, 0));
    EXPECT_EQ(d.compute(1).transform_point({0, 0, 0}), Vector3<float>(20, 0, 0));
}

TEST(Controllers, SetterControllersPushTheirValue) {
    Dial dial;
    auto c = std::make_shared<DialController>();
    c->default_value = 7;
    dial.add_controller(c);
    dial.update(1);
    EXPECT_EQ(dial.value, 7);
    c->interpolator.reset(new DialController::Track);
    c->interpolator->insert(0, 0);
    c->interpolator->insert(10, 2);
    c->set_mode(Controller::clamp);
    dial.update(1);
    EXPECT_EQ(dial.value, 5);
    c->set_enabled(false);
    dial.update(2);
    EXPECT_EQ(dial.value, 5);
}

TEST(Controllers, ListOrderExpiryAndRemoval) {
    Dial dial;
    auto a = std::make_shared<Probe>();
    auto b = std::make_shared<Probe>();
    dial.add_controller(a);
    dial.add_controller(nullptr);
    dial.add_controller(b);
    EXPECT_EQ(dial.controllers().front(), b);
    a->set_expired(true);
    dial.update(2);
    EXPECT_EQ(b->seen, std::vector<float>{2});
    EXPECT_TRUE(a->seen.empty());
    EXPECT_EQ(dial.controllers().size(), 2u);
    dial.remove_controller(b.get());
    EXPECT_EQ(dial.controllers().size(), 1u);
    EXPECT_EQ(a.use_count(), 1);
}

TEST(Controllers, CopiesCloneControllersOnceAndShareTracks) {
    register_test_types();
    Dial dial;
    std::vector<std::shared_ptr<DialController>> abc;
    for (int i = 0; i < 3; ++i) {
        auto c = std::make_shared<DialController>();
        c->interpolator.reset(new DialController::Track);
        c->default_value = static_cast<float>(i);
        abc.push_back(c);
    }
    for (int i = 2; i >= 0; --i)
        dial.add_controller(abc[i]); // list A, B, C
    dial.add_controller(abc[0]);     // A reached twice: list A, A, B, C

    Dial copy(dial);
    std::vector<DialController*> got;
    for (const auto& c : copy.controllers())
        got.push_back(static_cast<DialController*>(c.get()));
    ASSERT_EQ(got.size(), 4u);
    // Reversed: C', B', A', A' with one clone of A.
    EXPECT_EQ(got[0]->default_value, 2);
    EXPECT_EQ(got[1]->default_value, 1);
    EXPECT_EQ(got[2]->default_value, 0);
    EXPECT_EQ(got[2], got[3]);
    EXPECT_NE(got[2], abc[0].get());
    EXPECT_EQ(got[0]->interpolator.get(), abc[2]->interpolator.get());
    EXPECT_EQ(abc[2]->interpolator.use_count(), 2);
    EXPECT_EQ(abc[0]->interpolator.use_count(), 2);
    EXPECT_EQ(got[0]->owner(), &copy);
}

TEST(Controllers, AMissingFactoryStopsTheCopy) {
    struct Unnamed : Controller {
        void update(float) override {}
    };
    Dial dial;
    dial.add_controller(std::make_shared<Unnamed>());
    EXPECT_THROW(Dial{dial}, FactoryExc);
    EXPECT_EQ(CopyContext::current(), nullptr);
}

TEST(Controllers, ListsRoundTripSharingTracks) {
    register_test_types();
    Dial dial;
    RefPtr<DialController::Track> track(new DialController::Track);
    track->insert(1, 0.5f);
    track->insert(3, 1.5f);
    track->set_range(0.5f, 1.5f);
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_shared<DialController>();
        c->interpolator = track;
        c->fit_to_keys(); // as a read does
        dial.add_controller(c);
    }
    test::Written w;
    w.stream.write_object(&dial, "class tavik::testing_scene::Dial");
    test::Reading r(w.bytes(), io::Stream::badbit | io::Stream::failbit);
    std::unique_ptr<io::Object> read(r.stream.read_object());
    auto* back = dynamic_cast<Dial*>(read.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->controllers().size(), 2u);
    auto* first = static_cast<DialController*>(back->controllers().front().get());
    auto* second = static_cast<DialController*>(back->controllers().back().get());
    EXPECT_EQ(first->interpolator.get(), second->interpolator.get());
    EXPECT_EQ(first->interpolator.use_count(), 2);
    EXPECT_EQ(first->begin(), 0.5f); // fitted to the keys
    EXPECT_EQ(first->end(), 1.5f);
    EXPECT_EQ(first->owner(), nullptr);
    test::Written again;
    again.stream.write_object(back, "class tavik::testing_scene::Dial");
    EXPECT_EQ(again.bytes(), w.bytes());
}

TEST(Controllers, ListReadingAppendsAndRefusesOtherClasses) {
    register_test_types();
    Dial dial;
    dial.add_controller(std::make_shared<Probe>());
    test::Written w;
    w.stream.write_object(&dial, "class tavik::testing_scene::Dial");
    {
        test::Reading r(w.bytes(), io::Stream::badbit | io::Stream::failbit);
        Dial target;
        target.add_controller(std::make_shared<Probe>());
        // The record's body is the list: read it into an object holding one.
        std::unique_ptr<io::Object> read(r.stream.read_object());
        auto* back = static_cast<Dial*>(read.get());
        EXPECT_EQ(back->controllers().size(), 1u);
    }
    // A list whose entry is a Dial, not a controller.
    Dial inner;
    test::Written bad;
    io::write_int32(bad.stream, 1);
    bad.stream.write_object(&inner, "class tavik::testing_scene::Dial");
    test::Reading r(bad.bytes(), io::Stream::badbit | io::Stream::failbit);
    Dial target;
    target.add_controller(std::make_shared<Probe>());
    try {
        target.read(r.stream);
        FAIL() << "read a Dial as a controller";
    } catch (const io::Failure&) {
    }
    EXPECT_EQ(target.controllers().size(), 1u);

    // Appending: a list of one read into an object holding one.
    test::Written one;
    dial.write(one.stream);
    test::Reading ro(one.bytes(), io::Stream::badbit | io::Stream::failbit);
    target.read(ro.stream);
    EXPECT_EQ(target.controllers().size(), 2u);

    // A count past the bytes left fails before any entry.
    test::Reading rc(hex("FF 00 00 00 00 00 00 00"), io::Stream::badbit | io::Stream::failbit);
    EXPECT_THROW(target.read(rc.stream), io::Failure);
    EXPECT_EQ(target.controllers().size(), 2u);
}
