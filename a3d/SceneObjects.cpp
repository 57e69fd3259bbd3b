/*
 * Turns the meshes, morphs and sprites of a scene into renderer triangles, reads and writes mesh
 * and camera records, and derives the camera's matrices. An object's render mode picks the source:
 * meshes and morphs pass through emit_triangles, which hands the corners of each usable triangle
 * to an Emitter, while a sprite builds its own six corners. Triangles are built anew on each call
 * from the morph time, the map's current frame and the matrices as they stand. Time updates must
 * therefore come before triangles or camera matrices are asked for.
 */
#include "a3d/SceneObjects.h"

#include <algorithm>
#include <cmath>

#include "a3d/Records.h"
#include "a3d/SceneMatrices.h"
#include "t/Profiler.h"

namespace tavik::wendle::a3d {

namespace {

constexpr int32_t kMeshNewest = 2;
// 4 bytes of version, 20 for the five floats and 4 for the colour; it has to change together with
// read_vertex and write_vertices.
constexpr int64_t kVertexRecordSize = 28;

// Turns scene vertices into renderer vertices: transformed by a matrix
// with the texture matrices of the material's maps, or copied in object
// space.
class Emitter {
public:
    // The transformed path.
    Emitter(const g::Matrix4x4& m, const Material& material, float& max_depth)
        : m_(m), transformed_(true), tex0_(&material.primary_map().texture_matrix()), max_depth_(&max_depth) {
        // A secondary map counts as present once it has a name or frame entries. The emitter keeps
        // pointers into the material, which must outlive it.
        const Map& second = material.secondary_map();
        if (!second.name().empty() || !second.frame_entries().empty())
            tex1_ = &second.texture_matrix();
    }
    // The untransformed path.
    Emitter() = default;

    void operator()(const Mesh::Vertex& v, Velk::TriangleVertex& o) const {
        o.color = v.color;
        // Object space: rhw is 1, both coordinate sets take the raw u and v, and neither the
        // texture matrices nor the depth are touched.
        if (!transformed_) {
            o.x = v.x, o.y = v.y, o.z = v.z, o.rhw = 1.0f;
            o.tu = o.tu2 = v.u;
            o.tv = o.tv2 = v.v;
            return;
        }
        const auto& a = m_.m;
        const float X = v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + a[3][0];
        const float Y = v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + a[3][1];
        const float Z = v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + a[3][2];
        const float W = v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + a[3][3];
        const float r = 1.0f / W;
        // After the divide x and y move back by half a unit: X 200 with W 2 gives 99.5, and rhw
        // keeps 1 / W = 0.5.
        o.x = X * r - 0.5f;
        o.y = Y * r - 0.5f;
        o.z = Z * r;
        o.rhw = r;
        // The depth is raised and never reset here, so one variable can gather the maximum over
        // several objects; the caller sets its start value.
        if (o.z > *max_depth_)
            *max_depth_ = o.z;
        texture(*tex0_, v, o.tu, o.tv);
        if (tex1_) {
            texture(*tex1_, v, o.tu2, o.tv2);
        } else {
            o.tu2 = o.tv2 = 0;
        }
    }

private:
    // (u, v, 1, 1) times the texture matrix, without division.
    static void texture(const g::Matrix4x4& t, const Mesh::Vertex& v, float& tu, float& tv) {
        // With 1 in both last places, rows 2 and 3 both act as offsets: u 0.5 under a scale of 2
        // with 0.25 in row 2 gives 1.25.
        tu = v.u * t.m[0][0] + v.v * t.m[1][0] + t.m[2][0] + t.m[3][0];
        tv = v.u * t.m[0][1] + v.v * t.m[1][1] + t.m[2][1] + t.m[3][1];
    }

    g::Matrix4x4 m_; // a copy: callers may hand a product
    bool transformed_ = false;
    // The pointers stay null on the untransformed path, which returns before it would use them.
    const g::Matrix4x4* tex0_ = nullptr;
    const g::Matrix4x4* tex1_ = nullptr;
    float* max_depth_ = nullptr;
};

// The whole triangles of an index list whose three indices are below
// `limit`.
std::size_t usable_triangles(const std::vector<uint16_t>& indices, std::size_t limit) {
    // Leftover indices at the end are ignored: 7 indices hold two triangles.
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 <= indices.size(); i += 3)
        if (indices[i] < limit && indices[i + 1] < limit && indices[i + 2] < limit)
            ++n;
    return n;
}

// Emits the usable triangles; `vertex_at` gives the scene vertex of an index.
template <class VertexAt>
bool emit_triangles(const std::vector<uint16_t>& indices, std::size_t limit, VertexList& out,
                    const Emitter& emit, VertexAt vertex_at) {
    // Counting first leaves `out` alone when nothing is usable and sizes it exactly otherwise. The
    // test in the loop below must stay the same as in usable_triangles, or `o` would run past the
    // end or leave blank vertices.
    const std::size_t triangles = usable_triangles(indices, limit);
    if (triangles == 0)
        return false;
    out.resize(triangles * 3);
    std::size_t o = 0;
    for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
        if (indices[i] >= limit || indices[i + 1] >= limit || indices[i + 2] >= limit)
            continue;
        for (std::size_t k = 0; k < 3; ++k)
            emit(vertex_at(indices[i + k]), out[o++]);
    }
    return true;
}

void read_vertex(io::IStream& s, Mesh::Vertex& v) {
    // Read to move past it; the layout is the same for every value.
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_float(s, v.x);
    io::read_float(s, v.y);
    io::read_float(s, v.z);
    io::read_float(s, v.u);
    io::read_float(s, v.v);
    io::read_uint32(s, v.color);
}

uint8_t channel(uint32_t c, int shift) {
    return static_cast<uint8_t>(c >> shift);
}

} // namespace

// An index list of uint16, or of int32 narrowed to their low 16 bits.
void read_index_list(io::IStream& s, std::vector<uint16_t>& out, bool wide) {
    // Cleared before the count is read, so a failure leaves an empty list or the indices read up
    // to then, not the old ones.
    out.clear();
    int32_t count = 0;
    if (!read_vector_count(s, count, wide ? 4 : 2))
        return;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t index = 0;
        if (wide) {
            uint32_t value = 0;
            io::read_uint32(s, value);
            // 65537 becomes 1.
            index = static_cast<uint16_t>(value & 0xFFFF);
        } else {
            io::read_uint16(s, index);
        }
        // Tested before the push, so that an index the stream failed to deliver is not stored.
        if (!s)
            return;
        out.push_back(index);
    }
}

int channel_byte(float c) {
    const double v = std::floor(static_cast<double>(c) * 255.0 + 0.5);
    if (!(v > 0))
        return 0; // also NaN
    // The range is settled while the value is still a double, because converting one that does not
    // fit an int is undefined. An input of 0.5 gives floor(127.5 + 0.5) = 128.
    return v >= 255 ? 255 : static_cast<int>(v);
}

// ---- Mesh ---------------------------------------------------------------------

bool Mesh::create_static_mesh_chunks(const g::Matrix4x4& m, const Material& material, VertexList& out,
                                     float& max_depth) const {
    ProfileScope scope("a3d::Animation::render.create_static_mesh_chunks");
    // The vertex count is the limit, so the lambda is called only with indices that exist.
    return emit_triangles(indices_, vertices_.size(), out, Emitter(m, material, max_depth),
                          [this](uint16_t i) -> const Vertex& { return vertices_[i]; });
}

bool Mesh::create_static_mesh_chunks(VertexList& out, Vector3<float>* centre) const {
    ProfileScope scope("a3d::Animation::render.create_static_mesh_chunks");
    // Set before the triangles are looked at, so the caller gets the centre even when the result
    // is false.
    if (centre)
        *centre = centre_;
    return emit_triangles(indices_, vertices_.size(), out, Emitter(),
                          [this](uint16_t i) -> const Vertex& { return vertices_[i]; });
}

void read_vertices(io::IStream& s, std::vector<Mesh::Vertex>& out) {
    out.clear();
    int32_t count = 0;
    if (!read_vector_count(s, count, kVertexRecordSize))
        return;
    for (int32_t i = 0; i < count; ++i) {
        Mesh::Vertex v;
        read_vertex(s, v);
        // As with the indices, a vertex cut short by the end of the stream is dropped and the
        // whole ones before it stay.
        if (!s)
            return;
        out.push_back(v);
    }
}

void write_vertices(io::OStream& s, const std::vector<Mesh::Vertex>& vertices) {
    io::write_int32(s, static_cast<int32_t>(vertices.size()));
    for (const Mesh::Vertex& v : vertices) {
        // The record version that read_vertex skips.
        io::write_int32(s, 0);
        io::write_float(s, v.x);
        io::write_float(s, v.y);
        io::write_float(s, v.z);
        io::write_float(s, v.u);
        io::write_float(s, v.v);
        io::write_uint32(s, v.color);
    }
}

void read_mesh(io::IStream& s, Mesh& mesh) {
    int32_t version = 0;
    io::read_int32(s, version);
    if (!s)
        return;
    // Versions 0 and 1 store int32 indices, later ones uint16. Each part replaces the mesh's own
    // as it is read, so a failure in the vertices leaves the new indices with a shorter vertex
    // list; emit_triangles then skips the triangles that reach beyond it.
    read_index_list(s, mesh.indices_, version <= 1);
    if (!s)
        return;
    read_vertices(s, mesh.vertices_);
    if (!s)
        return;
    // Version 0 has no stored centre, so the middle of the bounding box is used, not the average
    // of the vertices: x from -1 to 3 gives 1. Without vertices the mesh keeps the centre it had.
    if (version >= 1) {
        io::read_float(s, mesh.centre_.x);
        io::read_float(s, mesh.centre_.y);
        io::read_float(s, mesh.centre_.z);
    } else if (!mesh.vertices_.empty()) {
        Vector3<float> lo{mesh.vertices_[0].x, mesh.vertices_[0].y, mesh.vertices_[0].z}, hi = lo;
        for (const Mesh::Vertex& v : mesh.vertices_) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        mesh.centre_ = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    }
}

void Mesh::write_mesh(io::OStream& s) const {
    // The version tells read_mesh to expect uint16 indices and a stored centre, so it must agree
    // with what is written below.
    io::write_int32(s, kMeshNewest);
    io::write_int32(s, static_cast<int32_t>(indices_.size()));
    for (const uint16_t i : indices_)
        io::write_uint16(s, i);
    write_vertices(s, vertices_);
    io::write_float(s, centre_.x);
    io::write_float(s, centre_.y);
    io::write_float(s, centre_.z);
}

// ---- MeshMorph ----------------------------------------------------------------

bool MeshMorph::blend_at(Blend& k) const {
    // These are references into k, so k may be half filled when the result is false; callers use
    // it only after true.
    const Frame*& a = k.a;
    const Frame*& b = k.b;
    float& s = k.s;
    std::size_t& limit = k.limit;
    // The keys around the morph time; their values are frame numbers and come from the data, hence
    // the range checks before each use.
    const auto [first, second] = frame_keys.bracket(morph_time_);
    if (!first || first->value < 0 || static_cast<std::size_t>(first->value) >= frames.size())
        return false;
    a = &frames[static_cast<std::size_t>(first->value)];
    limit = a->size();
    b = nullptr;
    s = 0;
    if (second) {
        if (second->value < 0 || static_cast<std::size_t>(second->value) >= frames.size())
            return false;
        b = &frames[static_cast<std::size_t>(second->value)];
        // The shorter frame sets the limit, since a blended vertex is read from both.
        limit = std::min(limit, b->size());
        // The share of the second frame: keys at 10 and 20 with morph time 12.5 give 0.25.
        s = static_cast<float>((static_cast<double>(morph_time_) - first->time) /
                               (static_cast<double>(second->time) - first->time));
    }
    // Every whole triangle must find its vertices in both frames.
    const std::size_t whole = indices.size() / 3 * 3;
    // Stricter than the static mesh, which only leaves out the bad triangles: here one index out
    // of range rejects the whole morph. Leftover indices after the last whole triangle are not
    // checked, as they are not drawn.
    for (std::size_t i = 0; i < whole; ++i)
        if (indices[i] >= limit)
            return false;
    return whole > 0;
}

// The index must be below the limit from blend_at; nothing is checked here.
Mesh::Vertex MeshMorph::blended(const Frame& a, const Frame* b, float s, uint16_t index) const {
    const Mesh::Vertex& va = a[index];
    if (!b)
        return va;
    const Mesh::Vertex& vb = (*b)[index];
    const float r = 1 - s;
    Mesh::Vertex v;
    v.x = r * va.x + s * vb.x;
    v.y = r * va.y + s * vb.y;
    v.z = r * va.z + s * vb.z;
    v.u = r * va.u + s * vb.u;
    v.v = r * va.v + s * vb.v;
    uint32_t color = 0;
    // Each colour byte is blended by itself, so no channel spills into its neighbour: 200 and 100
    // at s 0.25 give 175. NaN and values outside 0 to 255 are caught before the cast, which would
    // be undefined for them.
    for (int shift = 0; shift < 32; shift += 8) {
        const double c = std::nearbyint(r * channel(va.color, shift) + s * channel(vb.color, shift));
        const double clamped = std::clamp(std::isnan(c) ? 0.0 : c, 0.0, 255.0);
        color |= static_cast<uint32_t>(clamped) << shift;
    }
    v.color = color;
    return v;
}

bool MeshMorph::create_morph_mesh_chunks(const g::Matrix4x4& m, const Material& material,
                                         VertexList& out, float& max_depth) const {
    ProfileScope scope("a3d::Animation::render.create_morph_mesh_chunks");
    Blend k;
    if (!blend_at(k))
        return false;
    const Frame* a = k.a;
    const Frame* b = k.b;
    const float s = k.s;
    // blend_at has already vetted the indices against this limit, so no triangle is dropped. A
    // vertex shared by several triangles is blended again for each of them.
    return emit_triangles(indices, k.limit, out, Emitter(m, material, max_depth),
                          [&](uint16_t i) { return blended(*a, b, s, i); });
}

bool MeshMorph::create_morph_mesh_chunks(VertexList& out, Vector3<float>* centre) const {
    ProfileScope scope("a3d::Animation::render.create_morph_mesh_chunks");
    Blend k;
    if (!blend_at(k))
        return false;
    const Frame* a = k.a;
    const Frame* b = k.b;
    const float s = k.s;
    if (centre) {
        // Blend holds frame pointers but not frame numbers, so the keys are looked up again. The
        // morph time has not changed since blend_at succeeded, which is why `first` can be used
        // untested.
        const auto [first, second] = frame_keys.bracket(morph_time_);
        // A frame without a stored centre gets a default vector, so `centres` may be shorter than
        // `frames`.
        const auto centre_of = [this](int32_t frame) {
            return static_cast<std::size_t>(frame) < centres.size() ? centres[static_cast<std::size_t>(frame)]
                                                                   : Vector3<float>();
        };
        *centre = centre_of(first->value);
        // Weighted by the same s as the vertices, so the centre moves along with them.
        if (second) {
            const Vector3<float> cb = centre_of(second->value);
            *centre = *centre * (1 - s) + cb * s;
        }
    }
    return emit_triangles(indices, k.limit, out, Emitter(),
                          [&](uint16_t i) { return blended(*a, b, s, i); });
}

// ---- Material, Fog ----------------------------------------------------------------

Material::Material() {
    secondary_map_.set_alpha_only(true);
}

void Material::update(float t) {
    ControlledObj::update(t);
    primary_map_.update(t);
    secondary_map_.update(t);
}

// The smallest of the three, since a change in one part is a change of the material.
float Material::steady_for(float t) const {
    return std::min({ControlledObj::steady_for(t), primary_map_.steady_for(t), secondary_map_.steady_for(t)});
}

void Material::set_diffuse_color(wendle::a3d::RgbaF c) {
    diffuse_color_ = Velk::Color(channel_byte(c.r), channel_byte(c.g), channel_byte(c.b), 255);
}

void Fog::set_color(wendle::a3d::RgbaF c) {
    color_ = Velk::Color(channel_byte(c.r), channel_byte(c.g), channel_byte(c.b), 255);
}

// ---- Camera ---------------------------------------------------------------------

void Camera::write(io::OStream& s) const {
    // Version 1 is the one that carries the orthographic flag at the end. The order of the fields
    // must match read; the two matrices are not stored, as update rebuilds them.
    io::write_uint8(s, 1);
    ControlledObj::write(s);
    transformation.write(s);
    for (const float v : viewport)
        io::write_float(s, v);
    io::write_float(s, fov);
    io::write_float(s, fov2);
    io::write_float(s, near_plane);
    io::write_float(s, far_plane);
    io::write_bool(s, orthographic);
}

void Camera::read(io::IStream& s) {
    uint8_t version = 0;
    io::read_uint8(s, version);
    if (!s)
        return;
    ControlledObj::read(s);
    transformation.read(s);
    for (float& v : viewport)
        io::read_float(s, v);
    io::read_float(s, fov);
    io::read_float(s, fov2);
    io::read_float(s, near_plane);
    io::read_float(s, far_plane);
    // Version 0 ends before the flag. It is reset explicitly so that a camera read into a second
    // time does not keep its old setting.
    if (version >= 1)
        io::read_bool(s, orthographic);
    else
        orthographic = false;
}

void Camera::update(float t) {
    ControlledObj::update(t);
    // Must come before current_matrix is taken, or the view would lag behind t.
    transformation.update(t);
    const g::Matrix4x4& c = transformation.current_matrix();
    const Vector3<float> eye = c.transform_point({0, 0, 0});
    // The camera looks along its own negative y axis with z up. Subtracting the eye from the
    // transformed up point removes the translation and leaves a direction.
    const Vector3<float> target = c.transform_point({0, -1, 0});
    const Vector3<float> up = c.transform_point({0, 0, 1}) - eye;
    view_matrix_ = look_at_matrix(eye, target, up);
    const float w = viewport[2] - viewport[0];
    const float h = viewport[3] - viewport[1];
    // A viewport of 0, 0, 800, 600 gives w 800 and h 600, so the perspective aspect is 1.33; the
    // orthographic view takes the size itself, one unit per viewport unit.
    projection_matrix_ = orthographic ? orthographic_matrix(near_plane, far_plane, w, h)
                                      : perspective_matrix(near_plane, far_plane, fov, w / h);
}

// ---- Object ---------------------------------------------------------------------

void Object::set_mesh(std::shared_ptr<Mesh> m) {
    // Pointers are compared, not contents. Returning here also keeps the render mode, so a hidden
    // object given the mesh it already has stays hidden.
    if (m == mesh_)
        return;
    render_mode = mesh_mode;
    mesh_ = std::move(m);
}

bool Object::sprite_quad(Velk::TriangleVertex quad[6], g::Matrix4x4& q) const {
    const Map& map = material.primary_map();
    // Entries and images are separate lists and may differ in length, so the frame index is
    // checked against both.
    const int32_t i = map.frame_index();
    if (i < 0 || static_cast<std::size_t>(i) >= map.frame_entries().size() ||
        static_cast<std::size_t>(i) >= map.frame_images().size())
        return false;
    const FrameEntry& e = map.frame_entries()[static_cast<std::size_t>(i)];
    const Velk::Image* image = map.frame_images()[static_cast<std::size_t>(i)].get();
    if (!image)
        return false;
    const float width = static_cast<float>(image->GetWidth());
    const float height = static_cast<float>(image->GetHeight());
    float x0, y0, x1, y1, s0 = 0, t0 = 0, s1 = 1, t1 = 1;
    // An entry without a size shows the whole image centred on the origin: 64 x 32 spans -32 to 32
    // and -16 to 16.
    if (e.size[0] == 0 && e.size[1] == 0) {
        x0 = -width / 2;
        y0 = -height / 2;
        x1 = x0 + width;
        y1 = y0 + height;
    } else {
        s0 = e.uv[0], t0 = e.uv[1], s1 = e.uv[2], t1 = e.uv[3];
        // The offset places the centre of the entry's size, but the extent comes from the part of
        // the image the uv range covers. Offset 10, size 20 and u from 0.25 to 0.5 of an 80 wide
        // image give x0 = 0 and x1 = 0 + 0.25 x 80 = 20.
        x0 = static_cast<float>(e.frame_offset[0]) - 0.5f * static_cast<float>(e.size[0]);
        y0 = static_cast<float>(e.frame_offset[1]) - 0.5f * static_cast<float>(e.size[1]);
        x1 = x0 + (s1 - s0) * width;
        y1 = y0 + (t1 - t0) * height;
    }
    // y is negated because image rows run downwards while the quad's y runs up. Both triangles
    // keep the same winding.
    const float corners[6][4] = {{x0, -y0, s0, t0}, {x1, -y0, s1, t0}, {x0, -y1, s0, t1},
                                 {x1, -y1, s1, t1}, {x0, -y1, s0, t1}, {x1, -y0, s1, t0}};
    for (int k = 0; k < 6; ++k)
        quad[k] = {corners[k][0], corners[k][1], 0, 1, corners[k][2], corners[k][3],
                   corners[k][2], corners[k][3], 0};
    q = g::Matrix4x4();
    // A quarter turn about x (pi / 2) takes the quad from the xy plane into the xz plane; the
    // pivot is applied after it.
    q.rotate(g::Matrix4x4::axis_angle({1, 0, 0}, 1.5707964f));
    q *= transformation.pivot();
    return true;
}

bool Object::get_verticies(const g::Matrix4x4& m, VertexList& out, float& max_depth) const {
    ProfileScope scope("Object::get_verticies");
    switch (render_mode) {
    case mesh_mode:
        // The mesh pointer may have been set to null, which counts as nothing to draw. m must
        // already include the object's own transformation, which is not added here in any mode.
        return mesh_ && mesh_->create_static_mesh_chunks(m, material, out, max_depth);
    case morph_mode:
        return morph.create_morph_mesh_chunks(m, material, out, max_depth);
    case sprite_mode: {
        Velk::TriangleVertex quad[6];
        g::Matrix4x4 q;
        if (!sprite_quad(quad, q))
            return false;
        // With row vectors q acts first, then m.
        const Emitter emit(q * m, material, max_depth);
        out.resize(6);
        // Sprite corners carry colour 0; position and texture coordinates go through the same
        // emitter as mesh vertices.
        for (int k = 0; k < 6; ++k)
            emit({quad[k].x, quad[k].y, quad[k].z, quad[k].tu, quad[k].tv, 0}, out[static_cast<std::size_t>(k)]);
        return true;
    }
    // Reached by hidden and by any other number, since render_mode is a plain int32_t.
    default:
        return false;
    }
}

bool Object::get_verticies_ut(VertexList& out, g::Matrix4x4& object_matrix,
                              Vector3<float>* centre) const {
    // Set before the mode is examined, so it holds the object's transformation even when the
    // result is false.
    object_matrix = transformation.current_matrix();
    switch (render_mode) {
    case mesh_mode:
        return mesh_ && mesh_->create_static_mesh_chunks(out, centre);
    case morph_mode:
        return morph.create_morph_mesh_chunks(out, centre);
    case sprite_mode: {
        Velk::TriangleVertex quad[6];
        g::Matrix4x4 q;
        if (!sprite_quad(quad, q))
            return false;
        // The quad is already made of renderer vertices, so it is copied without an emitter.
        out.assign(quad, quad + 6);
        // Replaces the matrix set above, because a sprite must first be turned by q into its place
        // in the object.
        object_matrix = q * transformation.current_matrix();
        if (centre)
            *centre = {0, 0, 0};
        return true;
    }
    default:
        return false;
    }
}

} // namespace tavik::wendle::a3d
