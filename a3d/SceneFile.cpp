/*
 * Reads and writes the binary records of a 3D scene: the animation, its objects, and the morph,
 * material and fog inside them. read_animation creates the objects and read_object fills in mesh,
 * morph, material and transformation, in that order. A version number at the head of a record
 * decides which fields follow, so a reader and its writer must change together. Old layouts are
 * brought to the present form while reading, down to rebuilding a sprite once stored as a moving
 * mesh. After a stream failure the target keeps what was read so far, so callers must test the
 * stream.
 */
#include "a3d/SceneFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "a3d/Records.h"
#include "t/SharedStream.h"

namespace tavik::wendle::a3d {

namespace {

// Least bytes of the records a count announces.
constexpr int64_t kObjectLeast = 4 + 12 + 4 + 16;
constexpr int64_t kNamedLeast = 4 + 4;
constexpr int64_t kFrameLeast = 4;
// Three floats of 4 bytes.
constexpr int64_t kCentreSize = 12;
constexpr int64_t kStringLeast = 4;

// A count read as unsigned; more than int32 holds fails the stream.
bool read_unsigned_count(io::IStream& s, int32_t& count, int64_t least) {
    uint32_t n = 0;
    io::read_uint32(s, n);
    if (!s)
        return false;
    if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        // Called for its effect on the stream: read_object and the other readers report failure
        // through s alone, so returning false would not be enough.
        s.check_count(-1);
        return false;
    }
    count = static_cast<int32_t>(n);
    return s.check_count(count, least);
}

// Unlike read_vector_count this knows no marker, so a stored -2 is refused like any other negative
// count.
bool read_plain_count(io::IStream& s, int32_t& count, int64_t least) {
    io::read_int32(s, count);
    return s && s.check_count(count, least);
}

// The flag must agree with the one given to read_index_list for the same version. Widening loses
// nothing, since the reader keeps the low 16 bits, which hold the whole index.
void write_indices(io::OStream& s, const std::vector<uint16_t>& indices, bool wide) {
    io::write_int32(s, static_cast<int32_t>(indices.size()));
    for (const uint16_t i : indices) {
        if (wide)
            io::write_int32(s, i);
        else
            io::write_uint16(s, i);
    }
}

// The middle of the bounding box of the vertex positions.
Vector3<float> box_centre(const std::vector<Mesh::Vertex>& vertices) {
    // Needs at least one vertex, which read_morph checks before calling. Vertices at x 0, 0 and 6
    // give 3, the middle of the extent, and not their mean of 2.
    Vector3<float> lo{vertices[0].x, vertices[0].y, vertices[0].z}, hi = lo;
    for (const Mesh::Vertex& v : vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    return {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
}

// trunc() of a value from a file, held in int32; NaN gives 0.
int32_t trunc_clamped(double v) {
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    // Both limits are exact in a double. They are tested before the cast because converting a
    // double outside int32 is undefined.
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

// The pointer is borrowed from the list and lasts only while something still holds that
// controller. Null when no entry has the type.
template <class C> C* first_of(const g::ControllerList& list) {
    for (const auto& c : list)
        if (auto* found = dynamic_cast<C*>(c.get()))
            return found;
    return nullptr;
}

// Old files kept a sprite as a textured mesh moved by a discrete
// transformation: it becomes a sprite with a texture switch.
void convert_legacy_sprite(Object& o, const g::DiscreteTransformationController& legacy) {
    // Works in three steps: measures the mesh, makes one frame entry for each key of the position
    // track, then sets the texture switch so that key i shows entry i.
    o.render_mode = Object::sprite_mode;
    Map& primary = o.material.primary_map();
    const std::vector<Mesh::Vertex>& vertices = o.mesh()->vertices();
    float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    // A mesh without vertices leaves all limits at 0, so the sizes computed below come out as 0.
    if (!vertices.empty()) {
        min_x = max_x = vertices[0].x;
        min_y = max_y = vertices[0].y;
        for (const Mesh::Vertex& v : vertices) {
            min_x = std::min(min_x, v.x);
            max_x = std::max(max_x, v.x);
            min_y = std::min(min_y, v.y);
            max_y = std::max(max_y, v.y);
        }
    }
    const double range_x = static_cast<double>(max_x) - min_x;
    const double range_y = static_cast<double>(max_y) - min_y;
    auto* animation = first_of<TextureAnimationController>(primary.controllers());
    auto* discrete = first_of<DiscreteTextureTransformationController>(primary.controllers());
    TextureSwitcher* switcher =
        animation ? dynamic_cast<TextureSwitcher*>(animation->animation.get()) : nullptr;
    // The pivot is a reference but the scale is a copy, so s0 keeps the old value after set_scale
    // below.
    const g::Matrix4x4& pivot = o.transformation.pivot();
    const Vector3<float> s0 = o.transformation.scale();
    // Turns the vertical offset round for a mirrored object; a y scale of 0 makes that offset 0.
    const double sign = s0.y > 0 ? 1.0 : (s0.y < 0 ? -1.0 : 0.0);

    std::vector<FrameEntry> entries;
    std::vector<float> times;
    if (legacy.position_track) {
        std::vector<Vector3<float>> scales;
        if (legacy.scale_track)
            for (const auto& key : legacy.scale_track->keys())
                scales.push_back(key.value);
        std::size_t i = 0;
        for (const auto& key : legacy.position_track->keys()) {
            const float t = key.time;
            const Vector3<float>& p = key.value;
            // Past the scale track's end its last key holds; no track is scale 1.
            const Vector3<float> si = scales.empty() ? Vector3<float>{1, 1, 1}
                                                     : scales[std::min(i, scales.size() - 1)];
            FrameEntry e;
            // Adding 0.5 before the cut rounds a positive size to the nearest whole: a range of
            // 101 at scale 0.5 gives 50.5, then 51.
            const int32_t w = trunc_clamped(static_cast<double>(si.x) * range_x + 0.5);
            const int32_t h = trunc_clamped(static_cast<double>(si.y) * range_y + 0.5);
            e.size[0] = w;
            e.size[1] = h;
            // w / 2 is a whole-number division. With pivot x 0, min_x -50, w 51 and key x 10 this
            // is 50 - 25 - 10 + 0.5 = 15.5, cut to 15 and stored as -15.
            e.frame_offset[0] = -trunc_clamped((static_cast<double>(pivot.m[3][0]) - min_x) - w / 2 - p.x + 0.5);
            e.frame_offset[1] =
                trunc_clamped(((static_cast<double>(pivot.m[3][1]) - min_y) - h / 2 - p.y) * sign + 0.5);
            // The old switch is asked which frame it showed at this key's time. Its keys and the
            // old entries must therefore stay untouched until the loop is done.
            const int32_t k = switcher ? switcher->frame_index(t) : 0;
            if (animation && k >= 0 && static_cast<std::size_t>(k) < primary.frame_entries().size())
                e.name = primary.frame_entries()[static_cast<std::size_t>(k)].name;
            else
                e.name = primary.name();
            if (discrete) {
                const g::Matrix4x4 m = discrete->matrix_at(t);
                // These sums are the matrix applied, as to row vectors, to (0, 0, 1, 1) and (1, 1,
                // 1, 1), the two opposite corners of the texture. With 0.5 in m[0][0], 0.25 in
                // m[3][0] and zeros between them, u runs from 0.25 to 0.75.
                e.uv[0] = m.m[2][0] + m.m[3][0];
                e.uv[1] = m.m[2][1] + m.m[3][1];
                e.uv[2] = m.m[0][0] + m.m[1][0] + m.m[2][0] + m.m[3][0];
                e.uv[3] = m.m[0][1] + m.m[1][1] + m.m[2][1] + m.m[3][1];
            } else {
                e.uv[0] = 0, e.uv[1] = 0, e.uv[2] = 1, e.uv[3] = 1;
            }
            entries.push_back(e);
            times.push_back(t);
            ++i;
        }
    }
    o.transformation.set_scale({s0.x, s0.y, std::fabs(s0.y)});
    if (!animation) {
        auto made = std::make_shared<TextureAnimationController>();
        auto made_switcher = std::make_shared<TextureSwitcher>();
        switcher = made_switcher.get();
        made->animation = made_switcher;
        animation = made.get();
        // The map now shares ownership, which keeps the raw pointers animation and switcher valid
        // after this block.
        primary.add_controller(made);
    }
    // The switch takes over the timing of the movement it replaces, so both run over the same
    // span.
    animation->set_mode(legacy.mode());
    animation->set_begin(legacy.begin());
    animation->set_end(legacy.end());
    // Still null when the controller found drives something other than a TextureSwitcher; then its
    // keys are left alone.
    if (switcher) {
        switcher->clear_keys();
        // Position keys at 0, 0.5 and 1 become switches to entries 0, 1 and 2, with a count of 3.
        // Each key has its own entry even where the names repeat.
        for (std::size_t i = 0; i < times.size(); ++i)
            switcher->add_key(times[i], static_cast<int32_t>(i));
        switcher->count = static_cast<int32_t>(entries.size());
    }
    primary.clear_frame_entries();
    for (const FrameEntry& e : entries)
        primary.add_frame_entry(e);
    // Its matrices now live in the uv of the entries, so keeping it would apply them a second
    // time.
    if (discrete)
        primary.remove_controller(discrete);
    // Replaces whatever rotation the record held. Both numbers are the sine and cosine of 45
    // degrees, which as a quaternion is a quarter turn.
    o.transformation.set_rotation({0.70710677f, 0, 0, 0.70710677f});
}

bool is_texture_controller(const g::Controller* c) {
    return dynamic_cast<const TextureTransformationController*>(c) ||
           dynamic_cast<const TextureAnimationController*>(c) ||
           dynamic_cast<const DiscreteTextureTransformationController*>(c);
}

} // namespace

void read_morph(io::IStream& s, MeshMorph& morph) {
    int32_t version = 0;
    io::read_int32(s, version);
    // A record of version 0 or below is the number alone, and the morph stays as it was.
    if (!s || version <= 0)
        return;
    int32_t count = 0;
    if (!read_vector_count(s, count, kFrameLeast))
        return;
    morph.frames.clear();
    for (int32_t i = 0; i < count; ++i) {
        MeshMorph::Frame frame;
        read_vertices(s, frame);
        if (!s)
            return;
        morph.frames.push_back(std::move(frame));
    }
    morph.frame_keys.read(s);
    if (!s)
        return;
    std::vector<uint16_t> indices;
    // Before version 3 the indices are stored as int32.
    read_index_list(s, indices, version < 3);
    if (!s)
        return;
    // Frames and centres are replaced but indices are appended, so the morph handed in should have
    // none; read_object passes one from a fresh Object.
    morph.indices.insert(morph.indices.end(), indices.begin(), indices.end());
    if (version >= 2) {
        if (!read_vector_count(s, count, kCentreSize))
            return;
        morph.centres.clear();
        for (int32_t i = 0; i < count; ++i) {
            Vector3<float> c;
            io::read_float(s, c.x);
            io::read_float(s, c.y);
            io::read_float(s, c.z);
            if (!s)
                return;
            morph.centres.push_back(c);
        }
    } else {
        // Version 1 stores no centres, so each frame gets the middle of its box. An empty frame
        // gets the default vector because box_centre reads the first vertex.
        morph.centres.clear();
        for (const MeshMorph::Frame& f : morph.frames)
            morph.centres.push_back(f.empty() ? Vector3<float>{} : box_centre(f));
    }
    morph.g::ControlledObj::read(s);
}

void read_material(io::IStream& s, Material& m) {
    int32_t version = 0;
    io::read_int32(s, version);
    if (!s)
        return;
    Map& primary = m.primary_map();
    // Up to version 5 the material itself holds the texture name; from 6 on both maps follow as
    // whole records further down.
    if (version <= 5) {
        std::string name;
        io::read_string(s, name);
        primary.set_name(name);
    }
    float alpha = 0;
    io::read_float(s, alpha);
    m.set_alpha(alpha);
    int32_t blend = 0;
    if (version >= 1)
        io::read_int32(s, blend);
    // Up to version 2 an unknown blend mode falls back to 0: a stored 7 becomes 0, while version 3
    // and later keep it.
    if (version <= 2 && blend != 0 && blend != 1 && blend != 2)
        blend = 0;
    m.set_blend_mode(blend);
    if (!s)
        return;
    if (version >= 2 && version <= 5) {
        int32_t count = 0;
        if (!read_vector_count(s, count, kStringLeast))
            return;
        primary.clear_frame_entries();
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            io::read_string(s, name);
            if (!s)
                return;
            primary.add_frame_entry(name);
        }
    }
    m.g::ControlledObj::read(s);
    if (!s)
        return;
    if (version >= 4) {
        // The first number is read only to reach the three colour parts behind it; write_material
        // fills it with 0.
        int32_t unused = 0, r = 0, g = 0, b = 0;
        io::read_int32(s, unused);
        io::read_int32(s, r);
        io::read_int32(s, g);
        io::read_int32(s, b);
        m.set_diffuse_color(Velk::Color(r, g, b, 255));
    } else {
        m.set_diffuse_color(Velk::Color(255, 255, 255, 255));
    }
    bool flag = true;
    if (version >= 5)
        io::read_bool(s, flag);
    m.set_material_flag(flag);
    if (version >= 6) {
        read_map(s, m.primary_map());
        read_map(s, m.secondary_map());
    }
    // Old materials also carried the controllers that act on the texture. They belong to the
    // primary map now, and convert_legacy_sprite looks for them there.
    if (version <= 5) {
        std::vector<std::shared_ptr<g::Controller>> moved;
        for (const auto& c : m.controllers())
            if (c && is_texture_controller(c.get()))
                moved.push_back(c);
        // A second loop, because removing from the list while walking it would upset the walk. The
        // shared pointers in moved keep the controllers alive meanwhile.
        for (const auto& c : moved) {
            primary.add_controller(c);
            m.remove_controller(c.get());
        }
    }
}

void read_fog(io::IStream& s, Fog& fog) {
    int32_t version = 0;
    io::read_int32(s, version);
    fog.g::ControlledObj::read(s);
    bool enabled = false;
    io::read_bool(s, enabled);
    float density = 0;
    io::read_float(s, density);
    uint32_t color = 0;
    io::read_uint32(s, color);
    if (!s)
        return;
    // Set only once all values have arrived, so a failed read leaves the old switch, density and
    // colour in place.
    fog.set_enabled(enabled);
    fog.set_density(density);
    fog.set_color(Velk::Color(color));
}

void read_object(io::IStream& s, Object& o) {
    // Starts from a default object, so fields that an older version lacks hold their defaults and
    // not values from an earlier read.
    o = Object();
    int32_t version = 0;
    io::read_int32(s, version);
    if (!s)
        return;
    read_mesh(s, *o.mesh());
    read_morph(s, o.morph);
    read_material(s, o.material);
    o.transformation.read(s);
    if (!s)
        return;
    g::DiscreteTransformationController legacy;
    bool sprite = false;
    // Both values have to be read even when the object is no sprite, or the fields after them
    // would be taken from the wrong place.
    if (version >= 1 && version <= 6) {
        legacy.read(s);
        io::read_bool(s, sprite);
    }
    if (version >= 2 && version <= 5) {
        std::shared_ptr<TextureAnimationController> animation;
        io::read_shared_ptr(s, animation);
        // Has to reach the primary map before convert_legacy_sprite runs, since that searches the
        // map for it. The stored pointer may be null.
        if (animation)
            o.material.primary_map().add_controller(animation);
    }
    if (version >= 3) {
        io::read_int32(s, o.draw_bias);
        io::read_string(s, o.name);
    }
    if (version >= 4)
        io::read_string(s, o.tag);
    if (version >= 5) {
        io::read_int32(s, o.render_mode);
    } else {
        // Older records have no mode, so it follows from the data: mesh indices win over morph
        // indices, and an object with neither is hidden.
        o.render_mode = !o.mesh()->indices().empty() ? Object::mesh_mode
                        : !o.morph.indices.empty()   ? Object::morph_mode
                                                     : Object::hidden;
    }
    if (version >= 6) {
        io::read_float(s, o.visibility);
        o.g::ControlledObj::read(s);
    }
    if (!s)
        return;
    // Comes last because it needs the mesh, the primary map and the pivot, and overwrites the
    // render mode set above.
    if (version <= 6 && sprite)
        convert_legacy_sprite(o, legacy);
}

void read_animation(io::IStream& s, Animation& a) {
    a.clear();
    int32_t version = 0;
    io::read_int32(s, version);
    int32_t count = 0;
    if (!s || !read_unsigned_count(s, count, kObjectLeast))
        return;
    // Reserving is reasonable only after the check: at 36 bytes an object, a count of 1000 has
    // been refused unless 36000 bytes are left.
    a.objects.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        a.objects.push_back(std::make_shared<Object>());
        read_object(s, *a.objects.back());
        if (!s)
            return;
    }
    if (version >= 1) {
        if (!read_plain_count(s, count, kNamedLeast))
            return;
        a.named_transformations.clear();
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            io::read_string(s, name);
            g::TransformationController t;
            t.read(s);
            if (!s)
                return;
            // When a name occurs twice the later transformation replaces the earlier one.
            a.named_transformations[name] = t;
        }
    }
    a.current_camera = nullptr;
    // Version 2 holds at most one camera and no name for it. It gets a fixed name and a switch
    // track with a key at time 0, so it takes the same form as the named cameras of version 3.
    if (version == 2) {
        bool legacy = false;
        io::read_bool(s, legacy);
        if (s && legacy) {
            RefPtr<Camera> camera(new Camera);
            camera->read(s);
            if (!s)
                return;
            a.cameras["camera_1"] = camera;
            if (!a.camera_switch)
                a.camera_switch.reset(new NameTrack);
            a.camera_switch->insert("camera_1", 0.0f);
            // The key just inserted guarantees a first key; with that key alone the range is 0 to
            // 0.
            a.camera_switch->set_range(a.camera_switch->keys().begin()->time, 0.0f);
        }
    }
    if (version >= 3) {
        if (!read_plain_count(s, count, kNamedLeast))
            return;
        a.cameras.clear();
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            io::read_string(s, name);
            RefPtr<Camera> camera;
            io::read_ref_ptr(s, camera);
            if (!s)
                return;
            a.cameras[name] = camera;
        }
        io::read_ref_ptr(s, a.camera_switch);
    }
    if (version >= 4)
        io::read_bool(s, a.untransformed_path);
    // Version 5 has no field of its own here and reads like version 4.
    if (version >= 6) {
        io::read_int32(s, a.stored_pair[0]);
        io::read_int32(s, a.stored_pair[1]);
    }
    if (version >= 7)
        read_fog(s, a.fog);
    // None of these come from the record. They return to their starting values so that nothing
    // kept about earlier contents outlives the load; minus infinity lies below every finite time.
    a.chunk_time = -1.0f;
    a.steady_until = -std::numeric_limits<float>::infinity();
    a.looks_memo.valid = false;
}

// ---- writers -------------------------------------------------------------------

void write_mesh(io::OStream& s, const Mesh& mesh, int32_t version) {
    io::write_int32(s, version);
    // Version 1 has both the wide indices and the centre, version 0 only the wide indices, and
    // later versions the narrow indices with the centre.
    write_indices(s, mesh.indices(), version <= 1);
    write_vertices(s, mesh.vertices());
    if (version >= 1) {
        io::write_float(s, mesh.centre().x);
        io::write_float(s, mesh.centre().y);
        io::write_float(s, mesh.centre().z);
    }
}

void write_morph(io::OStream& s, const MeshMorph& morph, int32_t version) {
    io::write_int32(s, version);
    // read_morph stops after such a number too, so anything written here would be taken for the
    // next record.
    if (version <= 0)
        return;
    io::write_int32(s, static_cast<int32_t>(morph.frames.size()));
    for (const MeshMorph::Frame& f : morph.frames)
        write_vertices(s, f);
    morph.frame_keys.write(s);
    write_indices(s, morph.indices, version < 3);
    // Version 1 leaves the centres out; read_morph then works them out from the boxes, so centres
    // chosen otherwise do not survive.
    if (version >= 2) {
        io::write_int32(s, static_cast<int32_t>(morph.centres.size()));
        for (const Vector3<float>& c : morph.centres) {
            io::write_float(s, c.x);
            io::write_float(s, c.y);
            io::write_float(s, c.z);
        }
    }
    morph.g::ControlledObj::write(s);
}

void write_material(io::OStream& s, const Material& m, int32_t version) {
    io::write_int32(s, version);
    if (version <= 5)
        io::write_string(s, m.primary_map().name());
    io::write_float(s, m.alpha());
    if (version >= 1)
        io::write_int32(s, m.blend_mode());
    // Below version 6 only the entries' names are stored. Their uv, size and offset, the secondary
    // map and the primary map's own controllers are left out.
    if (version >= 2 && version <= 5) {
        io::write_int32(s, static_cast<int32_t>(m.primary_map().frame_entries().size()));
        for (const FrameEntry& e : m.primary_map().frame_entries())
            io::write_string(s, e.name);
    }
    m.g::ControlledObj::write(s);
    if (version >= 4) {
        const Velk::Color& c = m.get_diffuse_color();
        // Filler for the number read_material drops. The colour's alpha is not stored either, and
        // reads back as 255.
        io::write_int32(s, 0);
        io::write_int32(s, c.red);
        io::write_int32(s, c.green);
        io::write_int32(s, c.blue);
    }
    if (version >= 5)
        io::write_bool(s, m.material_flag());
    if (version >= 6) {
        m.primary_map().write_map(s);
        m.secondary_map().write_map(s);
    }
}

void write_fog(io::OStream& s, const Fog& fog) {
    // read_fog treats all versions alike, so 0 is enough.
    io::write_int32(s, 0);
    fog.g::ControlledObj::write(s);
    io::write_bool(s, fog.enabled());
    io::write_float(s, fog.density());
    io::write_uint32(s, fog.color().ToArgb());
}

void write_object(io::OStream& s, const Object& o, int32_t version, const LegacyObjectFields* legacy) {
    // Stands in when the caller gives no legacy fields, because versions 1 to 6 must contain them
    // for read_object to stay in step.
    const LegacyObjectFields none;
    if (!legacy)
        legacy = &none;
    io::write_int32(s, version);
    const int32_t mesh_version = version >= 1 ? kMeshNewest : 1;
    write_mesh(s, *o.mesh(), mesh_version);
    write_morph(s, o.morph, kMorphNewest);
    // Objects below version 6 get a material of version 5 and so lose what that layout cannot
    // hold.
    write_material(s, o.material, version >= 6 ? kMaterialNewest : 5);
    o.transformation.write(s);
    if (version >= 1 && version <= 6) {
        legacy->transformation.write(s);
        io::write_bool(s, legacy->sprite);
    }
    if (version >= 2 && version <= 5)
        io::write_shared_ptr(s, legacy->texture_animation);
    if (version >= 3) {
        io::write_int32(s, o.draw_bias);
        io::write_string(s, o.name);
    }
    if (version >= 4)
        io::write_string(s, o.tag);
    // Below version 5 the mode is lost and derived again on reading: a hidden object with mesh
    // indices comes back in mesh mode.
    if (version >= 5)
        io::write_int32(s, o.render_mode);
    if (version >= 6) {
        io::write_float(s, o.visibility);
        o.g::ControlledObj::write(s);
    }
}

void write_animation(io::OStream& s, const Animation& a, int32_t version, int32_t object_version) {
    io::write_int32(s, version);
    io::write_uint32(s, static_cast<uint32_t>(a.objects.size()));
    // Each object is written where it lives: a copy would carry clones of its
    // controllers, freed again after the object, so a later clone could take
    // the same address and be stored as a reference to the earlier one.
    for (const auto& o : a.objects) {
        if (o) {
            write_object(s, *o, object_version);
        } else {
            // The count written above includes the empty slot, so a default object fills it.
            const Object none;
            write_object(s, none, object_version);
        }
    }
    if (version >= 1) {
        io::write_int32(s, static_cast<int32_t>(a.named_transformations.size()));
        for (const auto& [name, t] : a.named_transformations) {
            io::write_string(s, name);
            t.write(s);
        }
    }
    if (version == 2) {
        // Only the first camera fits in version 2, and it returns as "camera_1" whatever its name
        // was. When that first one is null, no camera is written.
        const bool legacy = !a.cameras.empty() && a.cameras.begin()->second;
        io::write_bool(s, legacy);
        if (legacy)
            a.cameras.begin()->second->write(s);
    }
    if (version >= 3) {
        io::write_int32(s, static_cast<int32_t>(a.cameras.size()));
        for (const auto& [name, camera] : a.cameras) {
            io::write_string(s, name);
            io::write_ref_ptr(s, camera);
        }
        io::write_ref_ptr(s, a.camera_switch);
    }
    if (version >= 4)
        io::write_bool(s, a.untransformed_path);
    if (version >= 6) {
        io::write_int32(s, a.stored_pair[0]);
        io::write_int32(s, a.stored_pair[1]);
    }
    if (version >= 7)
        write_fog(s, a.fog);
}

void write_sound_list(io::OStream& s, const Animation& a, int32_t version) {
    io::write_int32(s, version);
    io::write_int32(s, static_cast<int32_t>(a.sound_list.size()));
    for (const auto& info : a.sound_list) {
        // The start time precedes the entry up to version 1. Version 1 thus stores it twice, here
        // and again among the fields below, while version 0 ends after the name.
        if (version <= 1)
            io::write_float(s, info->start);
        if (version <= 0) {
            io::write_string(s, info->name);
            continue;
        }
        io::write_int32(s, 3);
        io::write_string(s, info->name);
        io::write_float(s, info->start);
        io::write_bool(s, info->loop);
        io::write_bool(s, info->fade_in);
        io::write_float(s, info->stop);
    }
    // Written for every version, also after the short entries of version 0.
    io::write_bool(s, a.sound_list_loops);
}

} // namespace tavik::wendle::a3d
