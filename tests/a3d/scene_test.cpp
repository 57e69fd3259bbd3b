/*
 * Checks the scene objects in memory: camera and builder matrices, colour conversion, the vertex
 * lists that objects produce, and copying and storing through factories. Geometry goes from a
 * mesh, morph or sprite through get_verticies(), which applies a matrix and yields screen
 * positions, or through get_verticies_ut(), which leaves the vertices as they are and hands back
 * the matrix. Both report false when there is nothing to draw, and the tests then look for an
 * untouched output list. Tests that clone or read objects call register_scene_types() first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "a3d/SceneMatrices.h"
#include "a3d/SceneObjects.h"
#include "core/stream_helpers.h"
#include "g/CopyContext.h"
#include "t/Factory.h"

using namespace tavik;
using namespace tavik::wendle::a3d;
using tavik::g::Matrix4x4;

namespace {

using MaterialAlpha = g::MethodLinearController<Material, float, &Material::set_alpha>;
using MorphTime = g::MethodLinearController<MeshMorph, float, &MeshMorph::set_morph_time>;

// A vertex at z = 0, opaque black unless a colour is given.
Mesh::Vertex V(float x, float y, float u = 0, float v = 0, uint32_t color = 0xFF000000u) {
    return {x, y, 0, u, v, color};
}

// The class name is passed along with the object, and the reader later finds the factory by it.
template <class T> std::string written_object(const T& object, const char* name) {
    test::Written w;
    w.stream.write_object(&object, name);
    return w.bytes();
}

} // namespace

TEST(SceneObjects, PerspectiveCamera) {
    Camera camera;
    camera.viewport[2] = 800;
    camera.viewport[3] = 600;
    camera.near_plane = 1;
    camera.far_plane = 100;
    camera.set_fov(1.0f);
    EXPECT_EQ(camera.fov, 1.0f);
    EXPECT_EQ(camera.fov2, 0.67f);
    camera.transformation.set_pivot(Matrix4x4());
    camera.update(0);
    // The angle spans the width: 1 / tan(1.0 / 2) = 1.8304877. The height follows from the
    // viewport: 1.8304877 * 800 / 600 = 2.4406505.
    EXPECT_NEAR(camera.projection_matrix().m[0][0], 1.8304877f, 1e-6);
    EXPECT_NEAR(camera.projection_matrix().m[1][1], 2.4406505f, 1e-6);
    // At the origin looking along -Y with +Z up: a point at -Y is straight ahead.
    const auto ahead = camera.view_matrix().transform_point({0, -5, 0});
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    EXPECT_NEAR(ahead.y, 0, 1e-6);
    EXPECT_NEAR(ahead.z, 5, 1e-6);
}

TEST(SceneObjects, MatrixBuilders) {
    const Matrix4x4 o = orthographic_matrix(1, 11, 200, 100);
    // With near 1, far 11, width 200 and height 100, the point at half the width, half the height
    // and the far plane lands on 1 in each axis.
    EXPECT_EQ(o.transform_point({100, 50, 11}), math::Vector3<float>(1, 1, 1));
    const Matrix4x4 v = viewport_matrix(10, 20, 800, 600, 0, 1);
    // The corner (-1, -1) goes to the origin of the viewport, so y is not turned over here, and
    // depth passes unchanged through the range 0 to 1.
    EXPECT_EQ(v.transform_point({-1, -1, 0.5f}), math::Vector3<float>(10, 20, 0.5f));
    // An up vector along the view direction is replaced, not divided by 0.
    const Matrix4x4 l = look_at_direction_matrix({0, 0, 0}, {0, 0, 2}, {0, 0, 1});
    for (const auto& row : l.m)
        for (const float x : row)
            EXPECT_TRUE(std::isfinite(x));
}

TEST(SceneObjects, ColoursBecomeBytes) {
    Material m;
    // 0.5 * 255 = 127.5 is rounded up to 128. The alpha of 0.2 is not taken over: the colour stays
    // opaque.
    m.set_diffuse_color(RgbaF{1, 0.5f, 0, 0.2f});
    EXPECT_EQ(m.get_diffuse_color().red, 255);
    EXPECT_EQ(m.get_diffuse_color().green, 128);
    EXPECT_EQ(m.get_diffuse_color().blue, 0);
    EXPECT_EQ(m.get_diffuse_color().alpha, 255);
    Fog f;
    // Values outside 0 to 1 stop at the nearest end, and NaN, which has no nearest end, becomes 0.
    f.set_color(RgbaF{2, -1, std::nanf(""), 0});
    EXPECT_EQ(f.color().red, 255);
    EXPECT_EQ(f.color().green, 0);
    EXPECT_EQ(f.color().blue, 0);
    EXPECT_EQ(channel_byte(std::numeric_limits<float>::infinity()), 255);
}

TEST(SceneObjects, ObjectModesAndMeshLists) {
    Object o;
    EXPECT_EQ(o.render_mode, Object::hidden);
    EXPECT_EQ(o.visibility, 1.0f);
    // Setting the mesh the object already has leaves the mode alone, while a different one
    // switches a hidden object to mesh_mode.
    o.set_mesh(o.mesh());
    EXPECT_EQ(o.render_mode, Object::hidden);
    auto mesh = std::make_shared<Mesh>();
    o.set_mesh(mesh);
    EXPECT_EQ(o.render_mode, Object::mesh_mode);

    // One vertex is in the list beforehand, so the failed call can be seen to leave it untouched.
    // The successful call below replaces it.
    VertexList out(1);
    float depth = 0;
    mesh->set_vertices({V(0, 0), V(10, 0), V(0, 10)});
    EXPECT_FALSE(o.get_verticies(Matrix4x4(), out, depth)); // no indices
    EXPECT_EQ(out.size(), 1u);

    // A triangle naming a missing vertex is skipped; a trailing part ignored.
    mesh->set_indices({0, 1, 2, 0, 1, 3, 2, 1, 0, 1});
    Matrix4x4 m;
    m.translate(100, 200, 0.25f);
    ASSERT_TRUE(o.get_verticies(m, out, depth));
    ASSERT_EQ(out.size(), 6u);
    // 10 + 100 - 0.5 = 109.5: the half pixel comes off after the translation.
    EXPECT_EQ(out[1].x, 109.5f); // the pixel centre
    EXPECT_EQ(out[1].y, 199.5f);
    EXPECT_EQ(out[3].x, 99.5f);
    EXPECT_EQ(out[3].y, 209.5f);
    EXPECT_EQ(depth, 0.25f);
    EXPECT_EQ(out[0].rhw, 1.0f);
    EXPECT_EQ(out[0].color, 0xFF000000u);

    Matrix4x4 placed;
    o.transformation.set_position({1, 2, 3});
    o.transformation.update(0);
    math::Vector3<float> centre{9, 9, 9};
    // The vertices keep their mesh coordinates, without translation or half-pixel shift. The
    // object's own matrix comes back in `placed`.
    ASSERT_TRUE(o.get_verticies_ut(out, placed, &centre));
    EXPECT_EQ(out[1].x, 10.0f);
    EXPECT_EQ(placed, o.transformation.current_matrix());
    EXPECT_EQ(centre, mesh->centre());
}

TEST(SceneObjects, MorphBlendsBetweenKeyedFrames) {
    Object o;
    o.render_mode = Object::morph_mode;
    MeshMorph& morph = o.morph;
    morph.frames = {{V(0, 0, 0, 0, 0xFF102030u), V(10, 0), V(0, 10)},
                    {V(4, 0, 1, 1, 0xFF102030u), V(20, 0), V(0, 30)}};
    morph.indices = {0, 1, 2};
    morph.centres = {{0, 0, 0}, {2, 4, 6}};
    // Frame 0 belongs to time 1 and frame 1 to time 2; the value comes first, then the time.
    morph.frame_keys.insert(0, 1);
    morph.frame_keys.insert(1, 2);
    VertexList out;
    Matrix4x4 m;
    math::Vector3<float> centre;
    // Before the first key and after the last the nearest frame holds. At 1.5 both count half: (0
    // + 4) / 2 = 2 and (10 + 20) / 2 = 15.
    const struct {
        float t, x0, x1;
    } cases[] = {{0.5f, 0, 10}, {1, 0, 10}, {1.5f, 2, 15}, {2, 4, 20}, {3, 4, 20}};
    for (const auto& c : cases) {
        morph.set_morph_time(c.t);
        ASSERT_TRUE(o.get_verticies_ut(out, m, &centre)) << c.t;
        EXPECT_EQ(out[0].x, c.x0) << c.t;
        EXPECT_EQ(out[1].x, c.x1) << c.t;
        EXPECT_EQ(out[0].color, 0xFF102030u) << c.t; // equal colours stay equal
    }
    morph.set_morph_time(1.5f);
    o.get_verticies_ut(out, m, &centre);
    EXPECT_EQ(centre, math::Vector3<float>(1, 2, 3));
    EXPECT_EQ(out[0].tu, 0.5f);

    // Keys naming a missing frame, or frames shorter than the indices: nothing.
    morph.frame_keys.insert(5, 3);
    morph.set_morph_time(2.5f);
    out.assign(2, {});
    EXPECT_FALSE(o.get_verticies_ut(out, m, &centre));
    EXPECT_EQ(out.size(), 2u);
    // Back at time 1 only frame 0 is needed, so the failure now comes from index 3 alone. A mesh
    // skips just the faulty triangle, while a morph gives nothing at all.
    morph.set_morph_time(1);
    morph.indices = {0, 1, 3};
    EXPECT_FALSE(o.get_verticies_ut(out, m, &centre));
    // The indices are valid again below, so only the missing keys can cause the last failure.
    morph.frame_keys.clear_keys();
    morph.indices = {0, 1, 2};
    EXPECT_FALSE(o.get_verticies_ut(out, m, &centre));
}

TEST(SceneObjects, SpriteWithoutFrameDrawsNothing) {
    Object o;
    o.render_mode = Object::sprite_mode;
    VertexList out;
    float depth = 0;
    Matrix4x4 m;
    EXPECT_FALSE(o.get_verticies(Matrix4x4(), out, depth));
    EXPECT_FALSE(o.get_verticies_ut(out, m));
    FrameEntry e;
    o.material.primary_map().add_frame_entry(e);
    // One entry exists, so 3 lies beyond the list. The selection is accepted, and drawing must
    // cope with it.
    o.material.primary_map().select_frame(3); // a frame index from a file
    EXPECT_FALSE(o.get_verticies(Matrix4x4(), out, depth));
    EXPECT_TRUE(out.empty());
}

TEST(SceneObjects, MeshRecords) {
    Mesh mesh;
    mesh.set_vertices({V(0, 0, 0.5f, 0.25f, 0x80FF0000u), V(2, 4), V(-2, 6)});
    mesh.set_indices({0, 1, 2});
    mesh.set_centre({1, 2, 3});
    // With false the stream adds nothing of its own in front, so the bytes can be joined to
    // others, as the version 0 record does with the vertices.
    test::Written w(false);
    mesh.write_mesh(w.stream);
    Mesh back;
    test::Reading r(w.bytes(), io::Stream::badbit | io::Stream::failbit);
    read_mesh(r.stream, back);
    EXPECT_EQ(back.vertices(), mesh.vertices());
    EXPECT_EQ(back.indices(), mesh.indices());
    EXPECT_EQ(back.centre(), mesh.centre());

    // Version 0: int32 indices narrowed, the centre from the bounding box.
    std::string v0 = test::bytes_of<int32_t>(0) + test::bytes_of<int32_t>(1) +
                     test::bytes_of<int32_t>(0x10002);
    test::Written verts(false);
    write_vertices(verts.stream, mesh.vertices());
    v0 += verts.bytes();
    Mesh old;
    test::Reading r0(v0, io::Stream::badbit | io::Stream::failbit);
    read_mesh(r0.stream, old);
    EXPECT_EQ(old.indices(), std::vector<uint16_t>{2});
    // Half of each extent: x from -2 to 2 and y from 0 to 6. The mean of the three vertices would
    // give y = 10 / 3 instead.
    EXPECT_EQ(old.centre(), math::Vector3<float>(0, 3, 0));

    // Counts past the bytes left fail before anything is appended.
    const std::string bad[] = {
        test::bytes_of<int32_t>(2) + test::bytes_of<int32_t>(100),
        test::bytes_of<int32_t>(2) + test::bytes_of<int32_t>(-2) + test::bytes_of<int32_t>(100),
        test::bytes_of<int32_t>(2) + test::bytes_of<int32_t>(0) + test::bytes_of<int32_t>(2) +
            std::string(40, '\0'),
    };
    // The cases are 100 indices with none following, the same count behind the -2 escape, and two
    // vertices in 40 bytes. The last has room for one vertex, so it also shows that no partial
    // list is kept.
    for (const std::string& bytes : bad) {
        Mesh m;
        test::Reading rb(bytes, io::Stream::badbit | io::Stream::failbit);
        EXPECT_THROW(read_mesh(rb.stream, m), io::Failure);
        EXPECT_TRUE(m.vertices().empty());
        EXPECT_TRUE(m.indices().empty());
    }
}

TEST(SceneObjects, CopyingAMaterialClonesItsControllersReversed) {
    register_scene_types();
    Material material;
    std::vector<std::shared_ptr<MaterialAlpha>> abc;
    for (int i = 0; i < 3; ++i) {
        auto c = std::make_shared<MaterialAlpha>();
        c->default_value = static_cast<float>(i);
        c->interpolator.reset(new MaterialAlpha::Track);
        abc.push_back(c);
    }
    // Added with default values 2, 1, 0, which is also the order expected in the copy.
    for (int i = 2; i >= 0; --i)
        material.add_controller(abc[i]);
    AbstractFactory* f = find_factory("class tavik::wendle::a3d::Material");
    ASSERT_NE(f, nullptr);
    auto copy = std::static_pointer_cast<Material>(g::clone_shared(material));
    std::vector<float> order;
    for (const auto& c : copy->controllers()) {
        auto* alpha = dynamic_cast<MaterialAlpha*>(c.get());
        ASSERT_NE(alpha, nullptr);
        order.push_back(alpha->default_value);
        // Two owners, the source controller and its clone: the controller is copied, but the track
        // is shared.
        EXPECT_EQ(alpha->interpolator.use_count(), 2);
    }
    EXPECT_EQ(order, (std::vector<float>{2, 1, 0}));
    EXPECT_TRUE(copy->secondary_map().alpha_only());
    // The clone must belong to the copy; an owner still pointing at the source would drive the
    // wrong material.
    EXPECT_EQ(copy->controllers().front()->owner(), copy.get());
}

TEST(SceneObjects, ClassesRoundTripThroughTheirFactories) {
    register_scene_types();
    Camera camera;
    camera.viewport[2] = 640;
    camera.set_fov(0.8f);
    camera.orthographic = true;
    camera.transformation.set_position({1, 2, 3});
    camera.transformation.fit_to_keys();
    auto fov = std::make_shared<g::MethodLinearController<Camera, float, &Camera::set_fov>>();
    fov->interpolator.reset(new g::LinearFloatTrack);
    // This key differs from the 0.8 set above, so the final update shows that the controller read
    // back drives the camera read back.
    fov->interpolator->insert(0.5f, 0);
    fov->fit_to_keys();
    camera.add_controller(fov);
    Fog fog;
    MeshMorph morph;
    auto morph_time = std::make_shared<MorphTime>();
    morph_time->fit_to_keys();
    morph.add_controller(morph_time);
    Map map;
    map.add_controller(std::make_shared<MapVideoTextureController>());
    Material material;

    const struct {
        const io::Object* object;
        const char* name;
    } cases[] = {
        {&camera, "class tavik::wendle::a3d::Camera"},
        {&fog, "class tavik::wendle::a3d::Fog"},
        {&morph, "class tavik::wendle::a3d::MeshMorph"},
        {&map, "class tavik::wendle::a3d::Map"},
        {&material, "class tavik::wendle::a3d::Material"},
    };
    for (const auto& c : cases) {
        const std::string bytes = written_object(*c.object, c.name);
        test::Reading r(bytes, io::Stream::badbit | io::Stream::failbit);
        std::unique_ptr<io::Object> back(r.stream.read_object());
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(type_name_of(*back), c.name);
        test::Written again;
        again.stream.write_object(back.get(), c.name);
        // Writing the object again must give the same bytes, which compares the stored state
        // without a list of fields for each class.
        EXPECT_EQ(again.bytes(), bytes) << c.name;
    }
    test::Reading r(written_object(camera, "class tavik::wendle::a3d::Camera"));
    std::unique_ptr<io::Object> back(r.stream.read_object());
    auto* cam = dynamic_cast<Camera*>(back.get());
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->orthographic);
    EXPECT_EQ(cam->fov2, camera.fov2);
    cam->update(0);
    EXPECT_EQ(cam->fov, 0.5f);
}
