/*
 * Checks the scene readers against records of many versions, from version 0 up to the newest. A
 * record comes either from the writer function, asked for an older version, or from int32, float
 * and string bytes joined by hand. It is read back through a stream that raises on errors, and the
 * fields are compared with what that version holds and with the values the reader supplies for the
 * rest. Controllers and cameras are stored under class names and come back through registered
 * factories, so register_scene_types() runs before such records are written or read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "a3d/bytes.h"
#include "a3d/SceneFile.h"
#include "a3d/TextureControllers.h"
#include "core/stream_helpers.h"

using namespace tavik;
using namespace tavik::wendle::a3d;
using a3d_test::f32;
using a3d_test::i32;
using a3d_test::str;

namespace {

// The error bits on which a reading stream throws io::Failure. A record that ends too early then
// fails the test at once, where it would otherwise leave default values that might pass for read
// ones.
constexpr uint32_t kRaise = io::Stream::badbit | io::Stream::failbit;

// The corners lie at plus and minus half the size, so the extent of the mesh is exactly w by h,
// which the legacy sprite test reads back as its frame size. Without `indexed` the vertices stay
// but the index list is empty, as the render mode test needs.
std::shared_ptr<Mesh> quad_mesh(float w, float h, bool indexed = true) {
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices({{-w / 2, -h / 2, 0, 0, 0, 0xFFFFFFFFu},
                        {w / 2, -h / 2, 0, 1, 0, 0xFFFFFFFFu},
                        {-w / 2, h / 2, 0, 0, 1, 0xFFFFFFFFu},
                        {w / 2, h / 2, 0, 1, 1, 0xFFFFFFFFu}});
    if (indexed)
        mesh->set_indices({0, 1, 2, 2, 1, 3});
    return mesh;
}

// Runs `write` on a new stream and returns its bytes. They begin with whatever test::Written puts
// out by itself, so two such strings cannot simply be joined: the second must lose that beginning
// first.
template <class Write> std::string written(Write write) {
    test::Written w;
    write(w.stream);
    return w.bytes();
}

std::string animation_bytes(const Animation& a, int32_t version = kAnimationNewest,
                            int32_t object_version = kObjectNewest) {
    return written([&](io::OStream& s) { write_animation(s, a, version, object_version); });
}

// Reads an animation; the bytes must be used up.
void read_all(const std::string& bytes, Animation& a) {
    test::Reading r(bytes, kRaise);
    read_animation(r.stream, a);
    // The extra byte is asked of the buffer and not of the stream: at the end sgetn just returns
    // 0, while a stream read there would set failbit and throw.
    char extra = 0;
    EXPECT_EQ(r.buffer.sgetn(&extra, 1), 0) << "bytes left after the record";
}

} // namespace

TEST(SceneFile, VersionZeroAnimationWithoutObjects) {
    register_scene_types();
    Animation a;
    // A value other than the default -1, so that a pair left alone can be told from one that the
    // reader resets. The fresh animation below then shows that -1 comes from construction and not
    // from the record.
    a.stored_pair[0] = 4;
    read_all(written([](io::OStream& s) {
                 io::write_int32(s, 0);
                 io::write_int32(s, 0);
             }),
             a);
    EXPECT_TRUE(a.objects.empty());
    EXPECT_TRUE(a.cameras.empty());
    EXPECT_EQ(a.current_camera, nullptr);
    EXPECT_TRUE(a.named_transformations.empty());
    EXPECT_FALSE(a.untransformed_path);
    EXPECT_EQ(a.stored_pair[0], 4); // a version-0 record does not store them
    Animation fresh;
    read_all(written([](io::OStream& s) {
                 io::write_int32(s, 0);
                 io::write_int32(s, 0);
             }),
             fresh);
    EXPECT_EQ(fresh.stored_pair[0], -1);
    EXPECT_EQ(fresh.stored_pair[1], -1);
    EXPECT_FALSE(fresh.fog.enabled());
}

TEST(SceneFile, VersionTwoLegacyCameraGetsASwitch) {
    register_scene_types();
    Animation source;
    RefPtr<Camera> camera(new Camera);
    camera->fov = 0.5f;
    // The map key does not survive version 2: the reader names the camera "camera_1" itself and
    // adds a switch whose single key selects that name from time 0.
    source.cameras["anything"] = camera;
    Animation a;
    read_all(animation_bytes(source, 2), a);
    ASSERT_EQ(a.cameras.size(), 1u);
    ASSERT_TRUE(a.cameras.count("camera_1"));
    EXPECT_EQ(a.cameras["camera_1"]->fov, 0.5f);
    ASSERT_TRUE(a.camera_switch);
    ASSERT_EQ(a.camera_switch->key_count(), 1u);
    EXPECT_EQ(a.camera_switch->keys().begin()->time, 0.0f);
    EXPECT_EQ(a.camera_switch->keys().begin()->value, "camera_1");
}

TEST(SceneFile, RenderModeOfOldObjectsFollowsTheirGeometry) {
    register_scene_types();
    // The vertices are the same in each case, so the index lists alone decide: mesh indices win
    // even when the morph has some too, morph indices come next, and with neither the object is
    // hidden.
    struct Case {
        bool mesh_indices, morph_indices;
        int32_t mode;
    } cases[] = {{true, false, Object::mesh_mode}, {true, true, Object::mesh_mode},
                 {false, true, Object::morph_mode}, {false, false, Object::hidden}};
    for (const Case& c : cases) {
        Object o;
        o.set_mesh(quad_mesh(2, 2, c.mesh_indices));
        if (c.morph_indices)
            o.morph.indices = {0, 1, 2};
        // Set after set_mesh(), which may change the mode itself. No case expects sprite_mode, so
        // a mode that did get into the record would show up as a failure.
        o.render_mode = Object::sprite_mode; // not stored at version 4
        const std::string bytes = written([&](io::OStream& s) { write_object(s, o, 4); });
        Object read;
        test::Reading r(bytes, kRaise);
        read_object(r.stream, read);
        EXPECT_EQ(read.render_mode, c.mode) << c.mesh_indices << c.morph_indices;
    }
}

TEST(SceneFile, OldIndexAndMorphLayouts) {
    // A version-1 mesh keeps the low 16 bits of its int32 indices.
    Mesh mesh;
    // Version 1, one index, its value, no vertices, then three floats. 65541 is 65536 + 5, so 5 is
    // left in 16 bits.
    test::Reading m(i32(1) + i32(1) + i32(65541) + i32(0) + f32(0) + f32(0) + f32(0), kRaise);
    read_mesh(m.stream, mesh);
    ASSERT_EQ(mesh.indices().size(), 1u);
    EXPECT_EQ(mesh.indices()[0], 5);

    // A version-0 morph is its version word alone.
    MeshMorph morph;
    // The 77 stands behind the record as a marker. Had read_morph taken more than the version
    // word, the next read would not return it.
    test::Reading r(i32(0) + i32(77), kRaise);
    read_morph(r.stream, morph);
    EXPECT_TRUE(morph.frames.empty());
    int32_t next = 0;
    io::read_int32(r.stream, next);
    EXPECT_EQ(next, 77);
}

TEST(SceneFile, MaterialVersions) {
    register_scene_types();
    // The blend mode comes back from version 3 on, the diffuse colour from 4 and the flag from 5.
    // Below that the reader gives 0, 255 and true, and the material written differs from those in
    // all three, so a stored value cannot be taken for a supplied one. Alpha and the map name come
    // back at every version listed.
    struct Case {
        int32_t version, blend;
        int red;
        bool flag;
    } cases[] = {{2, 0, 255, true}, {3, 7, 255, true}, {4, 7, 10, true}, {5, 7, 10, false}, {6, 7, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Material m;
        m.set_alpha(0.5f);
        m.set_blend_mode(7);
        m.set_diffuse_color(Velk::Color(10, 20, 30, 255));
        m.set_material_flag(false);
        m.primary_map().set_name("wood.png");
        const std::string bytes = written([&](io::OStream& s) { write_material(s, m, c.version); });
        Material read;
        test::Reading r(bytes, kRaise);
        read_material(r.stream, read);
        EXPECT_EQ(read.blend_mode(), c.blend);
        EXPECT_EQ(read.get_diffuse_color().red, c.red);
        EXPECT_EQ(read.get_diffuse_color().alpha, 255);
        EXPECT_EQ(read.material_flag(), c.flag);
        EXPECT_EQ(read.alpha(), 0.5f);
        EXPECT_EQ(read.primary_map().name(), "wood.png");
    }
}

TEST(SceneFile, CountEscapeAndOldTextureControllersMoveToTheMap) {
    register_scene_types();
    Material m;
    m.add_controller(std::make_shared<TextureTransformationController>());
    // The qualified call writes only the controller part that Material inherits, which is needed
    // here as the tail of a record built by hand.
    const std::string controllers = written([&](io::OStream& s) { m.g::ControlledObj::write(s); });
    // Version 2: name, alpha, blend, frame names behind the -2 escape.
    test::Written w;
    // Where a plain count could stand, -2 announces that the real count follows, here 3, and after
    // it the three names.
    const std::string body = i32(2) + str("t.png") + f32(1) + i32(1) + i32(-2) + i32(3) + str("a") + str("b") +
                             str("c");
    // The opening bytes of the stream may occur only once, at the front, so they are cut from the
    // controller bytes before these are appended.
    test::Reading r(w.bytes() + body + controllers.substr(w.bytes().size()), kRaise);
    Material read;
    read_material(r.stream, read);
    ASSERT_EQ(read.primary_map().frame_entries().size(), 3u);
    EXPECT_EQ(read.primary_map().frame_entries()[2].name, "c");
    // The controller was written as one of the material. After reading it must be gone from there
    // and sit on the primary map, with its class unchanged.
    EXPECT_TRUE(read.controllers().empty());
    ASSERT_EQ(read.primary_map().controllers().size(), 1u);
    EXPECT_TRUE(dynamic_cast<TextureTransformationController*>(read.primary_map().controllers().front().get()));
}

TEST(SceneFile, LegacySpriteBecomesASwitchedSprite) {
    register_scene_types();
    Object o;
    o.set_mesh(quad_mesh(64, 32));
    Map& primary = o.material.primary_map();
    primary.add_frame_entry("a");
    primary.add_frame_entry("b");
    auto controller = std::make_shared<TextureAnimationController>();
    auto switcher = std::make_shared<TextureSwitcher>();
    // Two keys for two frames, matching the two keys of the position and scale tracks below, so
    // that each frame gets a placement of its own.
    switcher->add_key(0, 0);
    switcher->add_key(1, 1);
    switcher->count = 2;
    controller->animation = switcher;
    LegacyObjectFields legacy;
    legacy.sprite = true;
    legacy.transformation.position_track.reset(new g::DiscreteVectorTrack);
    legacy.transformation.position_track->insert({0, 0, 0}, 0);
    legacy.transformation.position_track->insert({10, 0, 0}, 1);
    legacy.transformation.scale_track.reset(new g::DiscreteVectorTrack);
    legacy.transformation.scale_track->insert({1, 1, 1}, 0);
    legacy.transformation.scale_track->insert({0.5f, 0.5f, 1}, 1);
    legacy.transformation.set_mode(g::Controller::clamp);
    legacy.transformation.fit_to_keys();
    legacy.texture_animation = controller;
    const std::string bytes = written([&](io::OStream& s) { write_object(s, o, 5, &legacy); });
    // The same record at version 6, the texture animation on the map instead.
    Object o6 = o;
    o6.material.primary_map().add_controller(controller);
    const std::string bytes6 = written([&](io::OStream& s) { write_object(s, o6, 6, &legacy); });

    // Both layouts, with the texture animation beside the object at version 5 and on the map at
    // version 6, must end as the same sprite.
    for (const std::string* b : {&bytes, &bytes6}) {
        Object read;
        test::Reading r(*b, kRaise);
        read_object(r.stream, read);
        EXPECT_EQ(read.render_mode, Object::sprite_mode);
        // 0.70710677 is the sine and cosine of 45 degrees, so this is a quarter turn about the x
        // axis.
        const auto q = read.transformation.rotation();
        EXPECT_EQ(q.x, 0.70710677f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
        EXPECT_EQ(q.w, 0.70710677f);
        const auto& entries = read.material.primary_map().frame_entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, "a");
        // The size is the mesh extent times the scale key: 64 by 32 at scale 1, and 32 by 16 at
        // scale 0.5 for the second frame.
        EXPECT_EQ(entries[0].size[0], 64);
        EXPECT_EQ(entries[0].size[1], 32);
        EXPECT_EQ(entries[0].frame_offset[0], 0);
        EXPECT_EQ(entries[0].frame_offset[1], 0);
        EXPECT_EQ(entries[1].name, "b");
        EXPECT_EQ(entries[1].size[0], 32);
        EXPECT_EQ(entries[1].size[1], 16);
        // Position plus half the change in size: 10 + (32 - 64) / 2 = -6. For y the sign is turned
        // as well: -(0 + (16 - 32) / 2) = 8.
        EXPECT_EQ(entries[1].frame_offset[0], -6);
        EXPECT_EQ(entries[1].frame_offset[1], 8);
        EXPECT_EQ(entries[1].uv[2], 1.0f);
    }
}

TEST(SceneFile, LegacySpriteWithoutItsPiecesAndWithHugeValues) {
    register_scene_types();
    Object o;
    o.set_mesh(std::make_shared<Mesh>()); // no vertices: ranges 0
    LegacyObjectFields legacy;
    legacy.sprite = true;
    legacy.transformation.position_track.reset(new g::DiscreteVectorTrack);
    // One key with values that no int32 can hold, and neither a scale track nor a texture
    // animation beside it. The map has no frame entry either, yet the reader must come out with
    // one entry and a controller.
    legacy.transformation.position_track->insert({NAN, 3e38f, 0}, 0);
    const std::string bytes = written([&](io::OStream& s) { write_object(s, o, 6, &legacy); });
    Object read;
    test::Reading r(bytes, kRaise);
    read_object(r.stream, read);
    const auto& entries = read.material.primary_map().frame_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size[0], 0);
    // Converting NaN or a float beyond the int32 range is undefined in C++, so the reader has to
    // settle such values first: NaN becomes 0, and y, with its sign turned, stops at the smallest
    // int32.
    EXPECT_EQ(entries[0].frame_offset[0], 0); // NaN
    EXPECT_EQ(entries[0].frame_offset[1], std::numeric_limits<int32_t>::min()); // -3e38 held in int32
    EXPECT_EQ(entries[0].uv[0], 0.0f);
    EXPECT_EQ(entries[0].uv[3], 1.0f);
    // A new switcher drives frame 0.
    ASSERT_EQ(read.material.primary_map().controllers().size(), 1u);
}

TEST(SceneFile, NewestRecordsReadAndWriteTheSameBytes) {
    register_scene_types();
    Animation a;
    auto o = std::make_shared<Object>();
    o->set_mesh(quad_mesh(8, 8));
    o->material.set_alpha(1);
    o->material.primary_map().set_name("tex");
    o->name = "quad";
    o->tag = "t";
    o->visibility = 0.5f;
    a.objects.push_back(o);
    a.named_transformations["hand"].set_position({1, 2, 3});
    a.cameras["camera_1"].reset(new Camera);
    a.camera_switch.reset(new NameTrack);
    a.camera_switch->insert("camera_1", 0);
    a.untransformed_path = true;
    a.stored_pair[0] = 3;
    // As a reader leaves them: begin and end fitted to the keys.
    o->transformation.fit_to_keys();
    a.named_transformations["hand"].fit_to_keys();
    a.cameras["camera_1"]->transformation.fit_to_keys();
    a.fog.set_enabled(true);
    a.fog.set_density(0.25f);
    const std::string bytes = animation_bytes(a);
    Animation read;
    read_all(bytes, read);
    // Comparing bytes covers whatever the record stores without naming each field.
    EXPECT_EQ(animation_bytes(read), bytes);
    // A field dropped by both writer and reader would still give equal bytes, so two values are
    // also checked directly.
    EXPECT_TRUE(read.untransformed_path);
    EXPECT_EQ(read.fog.density(), 0.25f);
}

// Two objects that share one controller keep sharing it, and the controllers
// of the other objects come back as their own, of their own class: the
// writer stores every object as it is, never a copy whose cloned controllers
// die (and leave their addresses to the next clones) before the end.
TEST(SceneFile, SharedAndOwnControllersOfSeveralObjectsComeBack) {
    register_scene_types();
    Animation a;
    auto blink = std::make_shared<VisibilityController>();
    // Falls from 1 at time 0 to 0 at time 0.5, so halfway, at 0.25, the track read back must give
    // 0.5.
    blink->track = std::make_shared<g::LinearVisibilityTrack>();
    blink->track->insert(1.0f, 0);
    blink->track->insert(0.0f, 0.5f);
    for (int i = 0; i < 4; ++i) {
        auto o = std::make_shared<Object>();
        o->set_mesh(quad_mesh(8, 8));
        o->name = "o" + std::to_string(i);
        // Objects 0 and 1 hold the same controller. Objects 2 and 3 get one each, whose key value
        // is the object's number, so a mix-up shows in the value.
        if (i < 2) {
            o->add_controller(blink);
        } else {
            auto own = std::make_shared<DiscreteVisibilityController>();
            own->track = std::make_shared<g::DiscreteVisibilityTrack>();
            own->track->insert(float(i), 0);
            o->add_controller(own);
        }
        a.objects.push_back(o);
    }
    // An empty entry has to keep its place in the list, which makes five objects after reading.
    a.objects.push_back(nullptr);
    Animation read;
    read_all(animation_bytes(a), read);
    ASSERT_EQ(read.objects.size(), 5u);
    std::vector<g::Controller*> first;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(read.objects[i]);
        ASSERT_EQ(read.objects[i]->controllers().size(), 1u) << i;
        first.push_back(read.objects[i]->controllers().front().get());
    }
    // Sharing is a matter of identity: equal pointers for the first two, different ones for the
    // others.
    EXPECT_EQ(first[0], first[1]);
    EXPECT_NE(first[2], first[3]);
    EXPECT_NE(first[0], first[2]);
    auto* shared = dynamic_cast<VisibilityController*>(first[0]);
    ASSERT_TRUE(shared && shared->track);
    EXPECT_EQ(shared->track->value_at(0.25f), 0.5f);
    for (int i = 2; i < 4; ++i) {
        auto* own = dynamic_cast<DiscreteVisibilityController*>(first[i]);
        ASSERT_TRUE(own && own->track) << i;
        EXPECT_EQ(own->track->value_at(0), float(i));
    }
}

TEST(SceneFile, SoundListVersions) {
    // Version 1: float start, then a record of which only the name counts;
    // kept in start order, one entry a start, a start that is no number dropped.
    const auto record = [](const std::string& name) {
        return i32(3) + str(name) + f32(9) + std::string(1, '\1') + std::string(1, '\1') + f32(7);
    };
    // Four entries with starts 2, NaN, 0.5 and 2, of which two remain. The last byte is the
    // looping flag of the whole list.
    const std::string v1 = i32(1) + i32(4) + f32(2) + record("late") + f32(NAN) + record("nan") + f32(0.5f) +
                           record("early") + f32(2) + record("same") + std::string(1, '\1');
    Animation a;
    test::Reading r(test::Written().bytes() + v1, kRaise);
    a.read_sound_list(r.stream);
    ASSERT_EQ(a.sound_infos().size(), 2u);
    EXPECT_EQ(a.sound_infos()[0]->name, "early");
    EXPECT_EQ(a.sound_infos()[0]->start, 0.5f);
    EXPECT_FALSE(a.sound_infos()[0]->loop);
    EXPECT_EQ(a.sound_infos()[0]->stop, 0.0f);
    // Two records start at 2. Only the start is checked here, not which of the two names is kept.
    EXPECT_EQ(a.sound_infos()[1]->start, 2.0f);
    EXPECT_TRUE(a.sounds_loop());

    // Versions 0 to 3 as the writer stores them.
    Animation source;
    auto info = std::make_shared<Animation::SoundInfo>();
    info->name = "bee";
    info->start = 2.5f;
    info->stop = 3.5f;
    info->loop = true;
    source.sound_list.push_back(info);
    // Stop and loop come back from version 2 on; below that they read as 0 and false, although the
    // source has 3.5 and true.
    for (int32_t version : {0, 1, 2, 3}) {
        test::Written w;
        write_sound_list(w.stream, source, version);
        test::Reading back(w.bytes(), kRaise);
        Animation read;
        read.read_sound_list(back.stream);
        ASSERT_EQ(read.sound_infos().size(), 1u) << version;
        EXPECT_EQ(read.sound_infos()[0]->name, "bee");
        EXPECT_EQ(read.sound_infos()[0]->start, 2.5f);
        EXPECT_EQ(read.sound_infos()[0]->stop, version >= 2 ? 3.5f : 0.0f) << version;
        EXPECT_EQ(read.sound_infos()[0]->loop, version >= 2) << version;
    }
}
