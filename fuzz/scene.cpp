// 3D scene records read through the object stream as the scene loaders read
// them (every failure raised): the first byte picks a registered object
// (camera, fog, map, material, morph, controllers...), a bare mesh record,
// a whole animation file ("A", header included) or a sound list ("S"); what
// was read is then stepped through its controllers, bounded, picked and
// drawn.
#include <memory>
#include <sstream>

#include "a3d/Map.h"
#include "a3d/SceneFile.h"
#include "a3d/SceneObjects.h"
#include "fuzz_support.h"
#include "g/Matrix4x4.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"

using namespace tavik;
using namespace tavik::wendle::a3d;

namespace {


// The two casts are tried one after the other, not as alternatives, so an object that matches both
// is stepped through its controllers before its morph mesh is built. An object that matches
// neither is left as it was read.
void exercise(io::Object& object) {
    if (auto* controlled = dynamic_cast<g::ControlledObj*>(&object)) {
        // The times do not only rise: after 3 the clock steps back to -1, then jumps to a million,
        // so a controller has to cope with going backwards, below zero and far ahead.
        for (const float t : {0.0f, 0.5f, 3.0f, -1.0f, 1e6f})
            controlled->update(t);
        qv_fuzz::tell("controlled object");
    }
    if (auto* morph = dynamic_cast<MeshMorph*>(&object)) {
        Material material;
        VertexList out;
        float depth = 0;
        morph->create_morph_mesh_chunks(g::Matrix4x4(), material, out, depth);
        // This overload gets the vertex list the call above was given, not a fresh one.
        math::Vector3<float> centre;
        morph->create_morph_mesh_chunks(out, &centre);
    }
}

} // namespace

// A scene file: every object gets a picture so that it draws.
void exercise_animation(Animation& a) {
    // One 4x4 picture is shared by all objects and replaces whatever image their primary map had.
    // Entries of the object list may be null and are skipped.
    auto picture = std::make_shared<Velk::MemoryImage>();
    picture->Create(4, 4);
    for (const auto& o : a.objects)
        if (o)
            o->material.primary_map().set_image(picture);
    for (const float t : {0.0f, 0.5f, 3.0f})
        a.dimensions(t);
    a.play_time();
    a.get_pixel(0, 0, 0.5f, true, 1);
    // "hand" is the name the animation seed stores, so inputs close to that seed have an entry for
    // this lookup.
    a.get_named_transformation("hand", 1);
    Velk::MemoryImage target;
    target.Create(8, 8);
    Velk::Graphics g(&target);
    a.render_at(g, 4, 4, 1, 1, DrawColor{});
    // Flipping the flag between the two draws covers both of its settings, whichever one the
    // animation arrived with.
    a.untransformed_path = !a.untransformed_path;
    a.render_at(g, 4, 4, 2, 1, DrawColor{});
    qv_fuzz::tell("animation");
}

// The first byte only selects the reader and is not passed on: 'A' and 'S' lead to the branch that
// expects a file header, 'M' to a bare mesh, and any other value, the seeds' 'O' included, to
// read_object. Each path returns 0, whether the record was accepted or refused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    register_scene_types();
    // Without this check an empty input would have no data[0] to read. An input of one byte is
    // fine: the reader then gets an empty stream.
    if (size < 1)
        return 0;
    if (data[0] == 'A' || data[0] == 'S') {
        // The buffer holds its own copy of the bytes after the selector. It is declared before the
        // stream attached to it, so it is destroyed after that stream.
        std::stringbuf file(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                            std::ios::in | std::ios::binary);
        io::IStream in;
        in.attach(&file);
        try {
            in.read_header();
            // The mask is set once the header has been read; the branch for records without a
            // header sets it straight after attaching.
            in.exceptions(io::Stream::badbit | io::Stream::failbit);
            Animation a;
            if (data[0] == 'S') {
                a.read_sound_list(in);
                qv_fuzz::tell("sound list");
            } else {
                read_animation(in, a);
                exercise_animation(a);
            }
        } catch (const std::exception&) {
        }
        return 0;
    }
    const bool bare_mesh = data[0] == 'M';
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                         std::ios::in | std::ios::binary);
    io::IStream in;
    in.attach(&bytes);
    in.exceptions(io::Stream::badbit | io::Stream::failbit);
    try {
        if (bare_mesh) {
            Mesh mesh;
            read_mesh(in, mesh);
            Material material;
            VertexList out;
            float depth = 0;
            mesh.create_static_mesh_chunks(g::Matrix4x4(), material, out, depth);
            qv_fuzz::tell("mesh");
            return 0;
        }
        // The caller owns the object read_object returns, so the unique_ptr frees it even when
        // exercise throws. A null result is simply not exercised.
        std::unique_ptr<io::Object> object(in.read_object());
        if (object)
            exercise(*object);
    } catch (const std::exception&) {
        // A std::exception is an ordinary refusal of the input. Anything else thrown is not caught
        // here and leaves the target.
        return 0;
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    register_scene_types();
    // Writes one object under the given type name and puts 'O' in front, a byte the target does
    // not treat specially, so the record goes to read_object. The stream is detached before the
    // buffer's bytes are taken.
    const auto written = [](const io::Object& o, const char* name) {
        std::stringbuf out(std::ios::out | std::ios::binary);
        io::OStream stream;
        stream.attach(&out);
        stream.write_object(&o, name);
        stream.detach();
        return "O" + out.str();
    };
    Camera camera;
    camera.viewport[2] = 640;
    camera.viewport[3] = 480;
    camera.set_fov(0.8f);
    camera.transformation.set_position({1, 2, 3});
    camera.transformation.fit_to_keys();
    // The controller is bound to set_fov by its template argument. The track has to exist before
    // keys can be inserted, and fit_to_keys comes after both inserts.
    auto fov = std::make_shared<g::MethodLinearController<Camera, float, &Camera::set_fov>>();
    fov->interpolator.reset(new g::LinearFloatTrack);
    fov->interpolator->insert(0.5f, 0);
    fov->interpolator->insert(1.0f, 2);
    fov->fit_to_keys();
    camera.add_controller(fov);
    seeds.add("camera", written(camera, "class tavik::wendle::a3d::Camera"));

    Fog fog;
    fog.set_density(0.25f);
    seeds.add("fog", written(fog, "class tavik::wendle::a3d::Fog"));

    MeshMorph morph;
    // Two frames of the same three vertices, the second moved by 1 along z. The single triangle 0,
    // 1, 2 indexes either frame, and there is one centre per frame, moved likewise from z 0 to z
    // 1.
    morph.frames = {{{0, 0, 0, 0, 0, 0xffffffff}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}},
                    {{0, 0, 1, 0, 0, 0}, {1, 0, 1, 1, 0, 0}, {0, 1, 1, 0, 1, 0}}};
    morph.indices = {0, 1, 2};
    morph.centres = {{0, 0, 0}, {0, 0, 1}};
    morph.frame_keys.insert(0, 0);
    morph.frame_keys.insert(1, 1);
    auto morph_time = std::make_shared<g::MethodLinearController<MeshMorph, float, &MeshMorph::set_morph_time>>();
    morph_time->interpolator.reset(new g::LinearFloatTrack);
    morph_time->interpolator->insert(0.0f, 0);
    morph_time->interpolator->insert(1.0f, 1);
    morph_time->fit_to_keys();
    morph.add_controller(morph_time);
    seeds.add("morph", written(morph, "class tavik::wendle::a3d::MeshMorph"));

    Map map;
    map.add_controller(std::make_shared<MapVideoTextureController>());
    seeds.add("map", written(map, "class tavik::wendle::a3d::Map"));

    Material material;
    material.set_alpha(0.5f);
    seeds.add("material", written(material, "class tavik::wendle::a3d::Material"));

    Mesh mesh;
    mesh.set_vertices({{0, 0, 0, 0, 0, 0xff00ff00}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}});
    // The same three vertices are used twice in opposite order, giving one triangle for each
    // winding.
    mesh.set_indices({0, 1, 2, 2, 1, 0});
    mesh.set_centre({0.3f, 0.3f, 0});
    // The mesh does not go through the lambda above: write_mesh writes the bare record that
    // read_mesh expects, without write_object and its type name.
    std::stringbuf out(std::ios::out | std::ios::binary);
    io::OStream stream;
    stream.attach(&out);
    mesh.write_mesh(stream);
    stream.detach();
    seeds.add("mesh", "M" + out.str());

    Animation a;
    auto object = std::make_shared<Object>();
    object->set_mesh(std::make_shared<Mesh>(mesh));
    object->material.set_alpha(1);
    object->material.primary_map().set_name("leaf");
    object->transformation.fit_to_keys();
    a.objects.push_back(object);
    a.named_transformations["hand"].fit_to_keys();
    a.fog.set_enabled(true);
    std::stringbuf file(std::ios::out | std::ios::binary);
    io::OStream scene;
    scene.attach(&file);
    // The header must come first, because the target calls read_header before it reads an
    // animation or a sound list.
    scene.write_header();
    write_animation(scene, a);
    scene.detach();
    seeds.add("animation", "A" + file.str());
    // The sound is added after the animation has been written, so only the sound list seed
    // contains it.
    auto info = std::make_shared<Animation::SoundInfo>();
    info->name = "birds_loop";
    info->start = 0.5f;
    a.sound_list.push_back(info);
    std::stringbuf list(std::ios::out | std::ios::binary);
    io::OStream sounds;
    sounds.attach(&list);
    sounds.write_header();
    write_sound_list(sounds, a, 1);
    sounds.detach();
    seeds.add("sound list", "S" + list.str());
}
