// A 3D animation scene read from an ".a3d" file: its objects, named cameras
// with a camera switch over time, named transformations other drawings hang
// on, a fog and a sound list. It brings itself to a time, tells its play
// length, draws into a graphics context (screen-space triangles built here,
// or object-space meshes with matrices) and reads the colour under a point.
#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "a3d/SceneObjects.h"
#include "a3d/SoundHooks.h"
#include "g/animation/Controller.h"
#include "g/animation/Interpolator.h"
#include "g/Matrix4x4.h"
#include "t/RefPtr.h"

namespace Velk {
class Graphics;
}

namespace tavik::io {
class IStream;
}

namespace tavik::wendle::a3d {

class AnimationLoaderBase;

// A bounding rectangle of an animation at a time.
struct Bounds {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// One chunk as a frame draws it: where (its placed vertices' box) and a
// digest of everything that decides its pixels (state, texture and its
// changes, vertices).
struct ChunkLook {
    float left = 0, top = 0, right = 0, bottom = 0;
    uint64_t digest = 0;
    // Within the box, where the chunk's texture is not wholly transparent
    // (bilinear neighbours included): outside it, a blend that keeps the
    // target under a transparent texel leaves the pixels as they were. The
    // whole box when that cannot be told; empty (right < left) when the
    // texture is transparent throughout.
    float seen_left = 0, seen_top = 0, seen_right = 0, seen_bottom = 0;
    bool operator==(const ChunkLook&) const = default;
};

// Red, green, blue and alpha 0..255 of a drawing.
struct DrawColor {
    int r = 255, g = 255, b = 255, a = 255;
    bool operator==(const DrawColor&) const = default;
};

using NameTrack = g::DiscreteInterpolator<g::DiscreteKey<std::string>>;

class Animation {
public:
    struct SoundInfo {
        std::string name;
        std::vector<SoundHandle> sounds;
        bool fade_in = false;
        bool loop = false;
        float start = 0;
        float stop = 0; // 0: none
    };

    struct RenderChunk {
        VertexList vertices;
        const Material* material = nullptr;
        float depth = -1000000.0f;
        float alpha = 0;
    };

    struct RenderChunkUT {
        VertexList vertices;
        const Material* material = nullptr;
        g::Matrix4x4 world_matrix;
        const g::Matrix4x4* texture_matrix_primary = nullptr;
        const g::Matrix4x4* texture_matrix_secondary = nullptr;
        float depth = 0;
        float alpha = 0;
        const Object* object = nullptr;
    };

    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    // Takes the other's scene; the other is left empty.
    void take(Animation& other);

    void clear();
    void reset_render_cache();

    float play_time() const;
    void set_time(float t);
    void get_render_chunks(float t);
    void get_render_chunks_ut(float t, const g::Matrix4x4& camera);

    // Draws a frame placed by the matrix. blend_override -1 keeps each
    // material's blend; blend_filter -1 draws every chunk, else only the
    // chunks of that blend.
    void render(Velk::Graphics& g, const g::Matrix4x4& placement, float t, const DrawColor& color,
                int blend_override = -1, int blend_filter = -1);
    void render_at(Velk::Graphics& g, float x, float y, float t, float scale, const DrawColor& color,
                   int blend_override = -1);

    // The chunks render draws for the same arguments, in drawing order, and
    // a digest of the scene-wide state (fog); false on the untransformed
    // path, which it does not describe.
    bool chunk_looks(const g::Matrix4x4& placement, float t, const DrawColor& color, int blend_override,
                     int blend_filter, std::vector<ChunkLook>& out, uint64_t& scene);

    // The rectangle of the transformed chunks at a time.
    Bounds dimensions(float t);
    // The packed ARGB drawn under the point; 0 outside.
    uint32_t get_pixel(float x, float y, float t, bool in_memory, float scale);
    g::Matrix4x4 get_named_transformation(const std::string& name, float t);

    void load_textures(AnimationLoaderBase& loader, const std::string& folder, int report_mode);
    bool set_texture(const std::string& name, const std::shared_ptr<Velk::Image>& image);
    void find_objects_by_tag(const std::string& name, std::vector<std::shared_ptr<Object>>& out) const;
    int32_t memory_size() const;

    const std::vector<std::shared_ptr<SoundInfo>>& sound_infos() const { return sound_list; }
    bool sounds_loop() const { return sound_list_loops; }
    // Fills the sound list and its loop flag from a ".snd" stream.
    void read_sound_list(io::IStream& s);

    Camera* current_camera = nullptr;
    std::map<std::string, RefPtr<Camera>> cameras;
    RefPtr<NameTrack> camera_switch;
    std::string current_camera_name;
    std::vector<std::shared_ptr<Object>> objects;
    std::map<std::string, g::TransformationController> named_transformations;
    float chunk_time = -1.0f;
    float chunk_time_ut = -1.0f;
    // The box of the texels with alpha of each texture chunk_looks met, as
    // of the image's change count (see alpha_box).
    struct AlphaBox {
        std::weak_ptr<Velk::Image> image;
        int32_t changes = 0;
        int box[4] = {0, 0, -1, -1};
        double radius = 0; // from the box's centre, reaching every such texel whole
    };
    std::map<const Velk::Image*, AlphaBox> alpha_boxes;
    bool alpha_box(const std::shared_ptr<Velk::Image>& image, int box[4], double& radius);
    float scene_time = -1.0f;
    // Times the chunks were built: a build (another time, a reset) makes
    // what was told of them stale.
    uint64_t chunk_builds = 0;
    // The time of the last build and the time before which the scene stands
    // as it stood then (see steady_for): the chunks built serve any time in
    // between without a build.
    float built_time = 0;
    float steady_until = -std::numeric_limits<float>::infinity();
    // For how long of scene time from t, once set to t, nothing the chunks
    // are built from changes; 0 when that cannot be told.
    float steady_for(float t) const;
    // The last answer of chunk_looks and what it was asked for: a scene that
    // stands between two of its steps is told again without its vertices
    // being read.
    struct LooksMemo {
        struct Asked {
            uint64_t builds = 0;
            g::Matrix4x4 placement;
            DrawColor color;
            int blend_override = -1, blend_filter = -1;
            uint64_t states = 0; // the drawn chunks' states and their pictures' change counts
            uint64_t scene = 0;
            bool operator==(const Asked&) const = default;
        };
        bool valid = false;
        Asked asked;
        std::vector<ChunkLook> looks;
    } looks_memo;
    g::Matrix4x4 chunk_camera_ut;
    std::vector<std::shared_ptr<RenderChunk>> render_chunks;
    std::vector<std::shared_ptr<RenderChunkUT>> render_chunks_ut;
    bool untransformed_path = false;
    Fog fog;
    int32_t stored_pair[2] = {-1, -1};
    std::vector<std::shared_ptr<SoundInfo>> sound_list;
    bool sound_list_loops = false;

private:
    void add_render_chunk(const Object& object, std::size_t& index);
    // The camera chain after a placement: view, flip, projection, viewport;
    // the flip alone without a camera.
    g::Matrix4x4 screen_matrix() const;
    void render_t(Velk::Graphics& g, const g::Matrix4x4& placement, float t, const DrawColor& color,
                  int blend_override, int blend_filter);
    void render_ut(Velk::Graphics& g, const g::Matrix4x4& placement, float t, const DrawColor& color,
                   int blend_override, int blend_filter);
    float chunk_depth_ut(const Object& object, const RenderChunkUT& chunk, const Vector3<float>& centre,
                         float t);
};

// Frees what every scene shares (the texture cache, the picking target and
// the batch buffer); the application's shutdown calls it.
void release_shared_resources();

// A new animation read from the file with its textures and sounds (the
// default loader unless one is given); empty when the file is missing or
// broken, which a line on "animationA3d" names.
std::shared_ptr<Animation> create_animation(const std::string& path, int32_t flags);
std::shared_ptr<Animation> create_animation(const std::string& path, int32_t flags, AnimationLoaderBase& loader);
// Reads the file again into the animation; false, the animation keeping its
// scene, when it cannot be read.
bool load_animation_file(Animation& animation, const std::string& path, int32_t flags);

} // namespace tavik::wendle::a3d
