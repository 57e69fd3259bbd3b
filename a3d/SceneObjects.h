// The objects of a 3D scene: meshes, morphing meshes, materials with their
// two texture maps, cameras, fog, and the scene object that puts them
// together and hands its triangles to the renderer as 36-byte vertices.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "a3d/Map.h"
#include "g/animation/Controller.h"
#include "g/animation/Interpolator.h"
#include "g/Matrix4x4.h"
#include "t/math/RgbaF.h"
#include "velk/graphics/Color.h"
#include "velk/graphics/Image.h"

namespace tavik::wendle::a3d {

using VertexList = std::vector<Velk::TriangleVertex>;
using math::Vector3;

class Material;

// The byte of a colour channel: c x 255 rounded, clamped to 0..255, NaN 0.
int channel_byte(float c);

// Static geometry: a triangle list of indices into the vertices.
class Mesh {
public:
    struct Vertex {
        float x = 0, y = 0, z = 0;
        float u = 0, v = 0;
        uint32_t color = 0; // packed ARGB

        friend bool operator==(const Vertex&, const Vertex&) = default;
    };

    virtual ~Mesh() = default;

    const std::vector<Vertex>& vertices() const { return vertices_; }
    void set_vertices(std::vector<Vertex> v) { vertices_ = std::move(v); }
    const std::vector<uint16_t>& indices() const { return indices_; }
    void set_indices(std::vector<uint16_t> i) { indices_ = std::move(i); }
    const Vector3<float>& centre() const { return centre_; }
    void set_centre(const Vector3<float>& c) { centre_ = c; }

    // The triangles transformed by m; false (out untouched) when there is
    // nothing to draw. Triangles naming a missing vertex are left out.
    bool create_static_mesh_chunks(const g::Matrix4x4& m, const Material& material, VertexList& out,
                                   float& max_depth) const;
    // The triangles in object space, and the centre.
    bool create_static_mesh_chunks(VertexList& out, Vector3<float>* centre) const;

    // The Mesh record (versions 0 to 2; newer read as 2).
    friend void read_mesh(io::IStream& s, Mesh& mesh);
    void write_mesh(io::OStream& s) const;

private:
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
    Vector3<float> centre_{};
};

void read_mesh(io::IStream& s, Mesh& mesh);
// A vertex record (28 bytes, its version dropped) and a list of them.
void read_vertices(io::IStream& s, std::vector<Mesh::Vertex>& out);
void write_vertices(io::OStream& s, const std::vector<Mesh::Vertex>& vertices);

// Geometry blended between frames by the morph time.
class MeshMorph : public g::ControlledObj {
public:
    using Frame = std::vector<Mesh::Vertex>;

    std::vector<Frame> frames;
    g::LinearIntTrack frame_keys;
    std::vector<uint16_t> indices;
    std::vector<Vector3<float>> centres;

    float morph_time() const { return morph_time_; }
    void set_morph_time(float t) { morph_time_ = t; }

    // As the mesh's, from the frames blended at the morph time. A morph
    // whose keys name a missing frame, or whose frames are shorter than its
    // indices need, gives nothing.
    bool create_morph_mesh_chunks(const g::Matrix4x4& m, const Material& material, VertexList& out,
                                  float& max_depth) const;
    bool create_morph_mesh_chunks(VertexList& out, Vector3<float>* centre) const;

private:
    // The frames and blend factor at the morph time; false when unusable.
    struct Blend {
        const Frame* a = nullptr;
        const Frame* b = nullptr; // none: a alone
        float s = 0;
        std::size_t limit = 0; // vertices both frames hold
    };
    bool blend_at(Blend& k) const;
    Mesh::Vertex blended(const Frame& a, const Frame* b, float s, uint16_t index) const;

    float morph_time_ = 0;
};

class Material : public g::ControlledObj {
public:
    Material();
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    // Its own controllers, then the primary and the secondary map's.
    void update(float t) override;
    float steady_for(float scene_time) const override;

    float alpha() const { return alpha_; }
    void set_alpha(float a) { alpha_ = a; }
    const Velk::Color& get_diffuse_color() const { return diffuse_color_; }
    // Red, green and blue as bytes (channel_byte); alpha 255.
    void set_diffuse_color(wendle::a3d::RgbaF c);
    void set_diffuse_color(const Velk::Color& c) { diffuse_color_ = c; }
    bool material_flag() const { return material_flag_; }
    void set_material_flag(bool on) { material_flag_ = on; }
    int32_t blend_mode() const { return blend_mode_; }
    void set_blend_mode(int32_t mode) { blend_mode_ = mode; }
    Map& primary_map() { return primary_map_; }
    const Map& primary_map() const { return primary_map_; }
    Map& secondary_map() { return secondary_map_; }
    const Map& secondary_map() const { return secondary_map_; }
    // Offered to the primary map only.
    bool set_texture(const std::string& name, const std::shared_ptr<Velk::Image>& image) {
        return primary_map_.set_texture(name, image);
    }
    // The primary map's pictures, then the secondary map's.
    void load_textures(g::ControlledObj& owner, AnimationLoaderBase& loader, const std::string& folder,
                       int report_mode) {
        primary_map_.load_textures(owner, loader, folder, report_mode);
        secondary_map_.load_textures(owner, loader, folder, report_mode);
    }
    int32_t memory_size() const {
        return 480 + primary_map_.memory_size() + secondary_map_.memory_size();
    }

private:
    float alpha_ = 0;
    Velk::Color diffuse_color_{0, 0, 0, 255};
    bool material_flag_ = false;
    int32_t blend_mode_ = 0;
    Map primary_map_;
    Map secondary_map_;
};

class Fog : public g::ControlledObj {
public:
    float density() const { return density_; }
    void set_density(float d) { density_ = d; }
    const Velk::Color& color() const { return color_; }
    void set_color(wendle::a3d::RgbaF c);
    void set_color(const Velk::Color& c) { color_ = c; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }

private:
    float density_ = 0;
    Velk::Color color_{0, 0, 0, 255};
    bool enabled_ = false;
};

class Camera : public g::ControlledObj {
public:
    void write(io::OStream& s) const override;
    void read(io::IStream& s) override;
    // Controllers, then the view from the transformation at t and the
    // projection from the viewport.
    void update(float t) override;

    void set_fov(float f) {
        fov = f;
        fov2 = f * 0.67f;
    }
    const g::Matrix4x4& view_matrix() const { return view_matrix_; }
    const g::Matrix4x4& projection_matrix() const { return projection_matrix_; }

    g::TransformationController transformation;
    float viewport[4] = {0, 0, 0, 0}; // left, top, right, bottom
    float fov = 0;
    float fov2 = 0;
    float near_plane = 0;
    float far_plane = 0;
    bool orthographic = false;

private:
    g::Matrix4x4 view_matrix_;
    g::Matrix4x4 projection_matrix_;
};

// One drawable thing of a scene.
class Object : public g::ControlledObj {
public:
    enum RenderMode : int32_t { mesh_mode = 0, morph_mode = 1, sprite_mode = 2, hidden = 3 };

    Object() = default;
    Object(const Object&) = default;
    // Shares the source's controllers and mesh; copies every other field.
    Object& operator=(const Object&) = default;

    // The triangles transformed by m (sprites by Q x m); raises max_depth
    // to the largest z. False, out untouched, when there is nothing to draw.
    bool get_verticies(const g::Matrix4x4& m, VertexList& out, float& max_depth) const;
    // The triangles in object space and the matrix that places them.
    bool get_verticies_ut(VertexList& out, g::Matrix4x4& object_matrix,
                          Vector3<float>* centre = nullptr) const;

    // Another mesh switches to mesh mode; the same one changes nothing.
    void set_mesh(std::shared_ptr<Mesh> m);
    const std::shared_ptr<Mesh>& mesh() const { return mesh_; }

    float visibility = 1.0f;
    g::TransformationController transformation;
    Material material;
    MeshMorph morph;
    int32_t draw_bias = 0;
    std::string name;
    std::string tag;
    int32_t render_mode = hidden;

    int32_t memory_size() const {
        return 990 + static_cast<int32_t>(name.size() + tag.size()) + material.memory_size();
    }

private:
    // The sprite quad of the primary map's current frame in object space,
    // and its matrix Q; false without frame entry or frame image.
    bool sprite_quad(Velk::TriangleVertex quad[6], g::Matrix4x4& q) const;

    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
};

// Registers the stored names and factories of the scene classes and their
// controllers and tracks. Further calls do nothing.
void register_scene_types();

} // namespace tavik::wendle::a3d
