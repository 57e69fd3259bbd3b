/*
 * Plays a scene of timed objects at a given time and draws it in one of two ways. set_time moves
 * objects, camera and fog to the time; the chunk builders then turn the visible objects into
 * chunks sorted far to near, which are either transformed here and sent in batches, or handed to
 * the device as meshes with matrices. Chunks are cached by time and hold raw pointers into the
 * objects' materials, so a change of the objects has to reset that cache. The transformed chunks
 * also serve the bounds, the picking of a pixel and the digests that tell whether a chunk still
 * looks the same. The batch buffer and picking target are shared by all animations until
 * release_shared_resources.
 */
#include "a3d/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "a3d/AnimationLoader.h"
#include "a3d/Records.h"
#include "a3d/SceneMatrices.h"
#include "t/Profiler.h"
#include "t/Stream.h"
#include "velk/d3d/D3DImage.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"

namespace tavik::wendle::a3d {

namespace {

constexpr float kFloatMax = 3.4028235e38f;
constexpr float kFloatMin = 1.1754944e-38f;
// The batch buffer has room for this many triangles, 15000 vertices. A single chunk with more is
// left out of the drawing by visit_drawn_chunks, which is what keeps the copy in render_t within
// the buffer.
constexpr std::size_t kBatchTriangles = 5000;
// Tested against what the batch holds before joining: one of 1000 triangles may still take a chunk
// of 4000, one of 1001 is sent first, however small the next chunk is.
constexpr std::size_t kBatchJoinLimit = 1000;
constexpr double kFade = 0.008;

// The vertex buffer every transformed draw fills; made once.
std::unique_ptr<Velk::TriangleVertex[]>& batch_storage() {
    static std::unique_ptr<Velk::TriangleVertex[]> buffer;
    return buffer;
}
// The storage keeps ownership, so the pointer holds until release_shared_resources; a call after
// that allocates a new buffer.
Velk::TriangleVertex* batch_buffer() {
    auto& b = batch_storage();
    if (!b)
        b.reset(new Velk::TriangleVertex[kBatchTriangles * 3]);
    return b.get();
}
// Made on first use; released by release_shared_resources while the
// renderer still exists, never by the exit of the process.
Velk::RTImage*& picking_target() {
    // Handed out as a reference to the pointer, so that get_pixel can store a new target in it and
    // the release can set it back to null.
    static Velk::RTImage* target = nullptr;
    return target;
}

g::Matrix4x4 scaling(float x, float y, float z) {
    return g::Matrix4x4().scale(x, y, z);
}
g::Matrix4x4 translation(float x, float y, float z) {
    return g::Matrix4x4().translate(x, y, z);
}

bool power_of_two(int v) {
    // v & (v - 1) removes the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero would
    // pass that test, hence the check of the sign first.
    return v > 0 && (v & (v - 1)) == 0;
}

// Lowers lo and raises hi by a controller whose range is not empty.
void widen(const g::Controller* c, float& lo, float& hi) {
    if (!c || c->begin() == c->end())
        return;
    lo = std::min(lo, c->begin());
    hi = std::max(hi, c->end());
}
void widen(const g::ControllerList& list, float& lo, float& hi) {
    for (const auto& c : list)
        widen(c.get(), lo, hi);
}

// Blend, cull, the four wrap flags and the second texture.
void set_draw_state(Velk::Graphics& g, int blend, bool cull, const bool wrap[4], Velk::Image* second) {
    g.SetBlendMode(blend);
    // The flag is true when culling is off, the sense that SavedState reads it in and chunk_state
    // passes it on.
    g.SetCullDisabled(cull);
    g.SetTextureWrapU(wrap[0]);
    g.SetTextureWrapV(wrap[1]);
    g.SetTexture2WrapU(wrap[2]);
    g.SetTexture2WrapV(wrap[3]);
    // This slot takes the second picture; the first one goes to the draw call itself.
    g.SetTexture(second);
}

// The graphics state a draw changes and puts back.
struct SavedState {
    // Reads the state as it is at construction, so it has to be made before the first setter of a
    // draw is called.
    explicit SavedState(Velk::Graphics& g)
        : blend(g.GetBlendMode()), tint(g.GetTintImages()), cull(g.GetCullDisabled()),
          wrap{g.GetTextureWrapU(), g.GetTextureWrapV(), g.GetTexture2WrapU(), g.GetTexture2WrapV()},
          fog(g.GetFogEnabled()), density(g.GetFogDensity()), fog_color(g.GetFogColor()),
          second(g.GetTexture()) {}
    // Puts back just what a single chunk changes, leaving fog and tint set for the next chunk;
    // restore is for the end of the whole draw.
    void restore_draw(Velk::Graphics& g) const { set_draw_state(g, blend, cull, wrap, second); }
    void restore(Velk::Graphics& g) const {
        restore_draw(g);
        g.SetFogEnabled(fog);
        g.SetFogDensity(density);
        g.SetFogColor(fog_color);
        g.SetTintImages(tint);
    }
    int blend;
    bool tint, cull;
    bool wrap[4];
    bool fog;
    float density;
    Velk::Color fog_color;
    Velk::Image* second;
};

void apply_fog(Velk::Graphics& g, const Fog& fog) {
    g.SetFogEnabled(fog.enabled());
    g.SetFogDensity(fog.density());
    g.SetFogColor(fog.color());
}

// The drawing state of a chunk.
struct ChunkState {
    Velk::Color color;
    int blend = -1;
    bool cull = false;
    Velk::Image* texture = nullptr;
    Velk::Image* second = nullptr;
    bool wrap[4] = {false, false, false, false};

    // Pictures are compared by address and colours in packed form; chunks that agree can go out in
    // one draw call.
    bool same_as(const ChunkState& o) const {
        return color.ToArgb() == o.color.ToArgb() && blend == o.blend && cull == o.cull && texture == o.texture &&
               second == o.second;
    }
    void apply(Velk::Graphics& g) const {
        g.SetColor(color);
        set_draw_state(g, blend, cull, wrap, second);
    }
};

// The state a chunk draws with; false when it is not drawn (filtered out,
// transparent or without picture).
bool chunk_state(const Material& m, float chunk_alpha, const DrawColor& color, int blend_override,
                 int blend_filter, ChunkState& out) {
    // The filter looks at the material's own blend mode, before an override replaces it; -1 lets
    // each mode through.
    if (blend_filter != -1 && m.blend_mode() != blend_filter)
        return false;
    // Alphas and colours from files may be anything: held in 0..255 (NaN 0).
    const float alpha = static_cast<float>(color.a) * (chunk_alpha * 255.0f) / 255.0f;
    // The range is tested before the cast, because converting a float that int can't hold is
    // undefined. NaN fails both comparisons and ends as 0.
    const int a = alpha >= 255.0f ? 255 : (alpha > 0 ? static_cast<int>(alpha) : 0);
    // A product below 1 was cut to 0 above, so a nearly transparent chunk is dropped here too.
    if (a <= 0 || !m.primary_map().image())
        return false;
    const Velk::Color& d = m.get_diffuse_color();
    // Multiplies in 64 bits, so that large colour values can't overflow before the clamp. 200
    // times 128 gives 25600 / 255 = 100, and a factor of 255 leaves the component as it was.
    const auto product = [](int c, int k) {
        return static_cast<int>(std::clamp<int64_t>(int64_t{c} * k / 255, 0, 255));
    };
    out.color = Velk::Color(product(d.red, color.r), product(d.green, color.g), product(d.blue, color.b), a);
    // Raw pointers: the material's maps own the pictures, so a state is for use within one pass
    // and must not be kept past a change of texture.
    out.texture = m.primary_map().image().get();
    out.second = m.secondary_map().image().get();
    out.blend = blend_override != -1 ? blend_override : m.blend_mode();
    out.cull = m.material_flag();
    out.wrap[0] = m.primary_map().wrap_u();
    out.wrap[1] = m.primary_map().wrap_v();
    out.wrap[2] = m.secondary_map().wrap_u();
    out.wrap[3] = m.secondary_map().wrap_v();
    return true;
}

// Calls visit(chunk, triangles, state) for each chunk a frame draws, in
// drawing order: those with a material, vertices, a batch's room and a state.
template <class Visit>
void visit_drawn_chunks(const std::vector<std::shared_ptr<Animation::RenderChunk>>& chunks, const DrawColor& color,
                        int blend_override, int blend_filter, Visit visit) {
    // render_t and chunk_looks both go through here, so the looks describe the same chunks, in the
    // same order, that a frame draws. A further condition for drawing belongs here and not in one
    // of the callers.
    for (const auto& chunk : chunks) {
        if (!chunk || !chunk->material || chunk->vertices.empty())
            continue;
        // Whole triangles only; one or two vertices left over at the end are ignored.
        const std::size_t count = chunk->vertices.size() / 3;
        if (count > kBatchTriangles)
            continue;
        ChunkState state;
        if (chunk_state(*chunk->material, chunk->alpha, color, blend_override, blend_filter, state))
            visit(*chunk, count, state);
    }
}

// Points into the argument. A temporary matrix may be passed as long as the pointer is used within
// the same full expression, as render_ut does with its orthographic matrix.
const float* flat(const g::Matrix4x4& m) {
    return &m.m[0][0];
}

} // namespace

// Leaves null pointers behind, so a second call does no harm and a later draw or pick makes the
// buffer or target afresh.
void release_shared_resources() {
    TextureImageCache::clear();
    delete picking_target();
    picking_target() = nullptr;
    batch_storage().reset();
}

void Animation::take(Animation& other) {
    // Emptying this side first means that the swaps leave the other animation with empty
    // containers.
    clear();
    std::swap(cameras, other.cameras);
    std::swap(camera_switch, other.camera_switch);
    std::swap(objects, other.objects);
    std::swap(named_transformations, other.named_transformations);
    untransformed_path = other.untransformed_path;
    fog = other.fog;
    // The fog is copied, not swapped, so its controllers have to be pointed at the copy; otherwise
    // their owner would still be the fog of the other animation.
    for (const auto& c : fog.controllers())
        c->set_owner(&fog);
    stored_pair[0] = other.stored_pair[0];
    stored_pair[1] = other.stored_pair[1];
    std::swap(sound_list, other.sound_list);
    sound_list_loops = other.sound_list_loops;
    current_camera = nullptr;
    current_camera_name.clear();
    // Drops the other side's camera pointer and chunks as well, which refer to cameras and
    // materials that now belong here.
    other.clear();
}

// current_camera and the chunks point into the containers emptied here, so they go in the same
// step. Fog, untransformed_path and the stored pair keep their values.
void Animation::clear() {
    cameras.clear();
    current_camera = nullptr;
    current_camera_name.clear();
    camera_switch.reset();
    objects.clear();
    named_transformations.clear();
    sound_list.clear();
    reset_render_cache();
}

void Animation::reset_render_cache() {
    render_chunks.clear();
    render_chunks_ut.clear();
    // -1 marks that nothing is built, so it is not meant as a time to ask for.
    chunk_time = chunk_time_ut = scene_time = -1.0f;
    // No time lies before minus infinity, so the reuse test in get_render_chunks fails whatever
    // built_time still holds, and the next new time builds.
    steady_until = -std::numeric_limits<float>::infinity();
    looks_memo.valid = false;
}

// Finds the latest end among the controllers: ranges of 0..5 and 2..8 give 8. The lowest begin
// serves only to tell whether a range was found at all.
float Animation::play_time() const {
    ProfileScope scope("Animation::play_time()");
    // kFloatMin is the smallest positive normal float, so hi rises only for an end above it. If
    // each end is at or before zero, hi stays put and the result is 0.
    float lo = kFloatMax, hi = kFloatMin;
    for (const auto& o : objects) {
        if (!o)
            continue;
        widen(&o->transformation, lo, hi);
        widen(o->material.controllers(), lo, hi);
        widen(o->material.primary_map().controllers(), lo, hi);
        widen(o->material.secondary_map().controllers(), lo, hi);
        widen(o->controllers(), lo, hi);
        widen(o->morph.controllers(), lo, hi);
    }
    widen(fog.controllers(), lo, hi);
    for (const auto& [name, t] : named_transformations)
        widen(&t, lo, hi);
    if (camera_switch) {
        if (camera_switch->range_start() != camera_switch->range_end()) {
            lo = std::min(lo, camera_switch->range_start());
            hi = std::max(hi, camera_switch->range_end());
        }
        if (!camera_switch->keys().empty()) {
            // Only the camera named by the last key counts beyond the switch itself: it is the one
            // still selected at the end, and its own movement may outlast the switch.
            const auto it = cameras.find(std::prev(camera_switch->keys().end())->value);
            if (it != cameras.end() && it->second) {
                widen(&it->second->transformation, lo, hi);
                widen(it->second->controllers(), lo, hi);
            }
        }
    }
    if (hi == kFloatMin || lo == kFloatMax)
        return 0;
    return hi;
}

void Animation::set_time(float t) {
    ProfileScope scope("a3d::Animation::set_time");
    // Makes repeated calls within a frame cheap; render_ut and its chunk builder both call this
    // with the same time.
    if (t == scene_time)
        return;
    for (const auto& o : objects) {
        if (!o)
            continue;
        // The order matters: visibility is brought up to date before it is tested, and then the
        // material before its alpha is. An object that fails keeps an old transformation and
        // morph, which goes unseen because the chunk builders skip it by the same three
        // conditions.
        o->update(t);
        if (o->visibility > 0) {
            o->material.update(t);
            if (o->material.alpha() > 0 && o->material.primary_map().image()) {
                o->transformation.update(t);
                o->morph.update(t);
            }
        }
    }
    if (camera_switch) {
        // A switch without keys selects no camera.
        const std::string name = camera_switch->keys().empty() ? std::string() : camera_switch->value_at(t);
        // The lookup runs when the selected name changes. A name that no camera has leaves
        // current_camera null, and the scene is then drawn as one without a camera.
        if (name != current_camera_name || (camera_switch->keys().empty() && current_camera)) {
            const auto it = cameras.find(name);
            current_camera = it != cameras.end() ? it->second.get() : nullptr;
            current_camera_name = name;
        }
    }
    // Runs after the selection, so a camera just switched to already stands where it should at
    // this time.
    if (current_camera)
        current_camera->update(t);
    if (fog.enabled())
        fog.update(t);
    scene_time = t;
}

// Tells for how long after t the built chunks stay right: the shortest span that an object, its
// material, transformation or morph holds still. Spans of 2 and 0.5 give 0.5, and a scene without
// objects gives infinity. Hidden objects count too, since they may appear.
float Animation::steady_for(float t) const {
    // A camera, its switch or a fog may move whatever is built: no promise.
    if (camera_switch || current_camera || fog.enabled())
        return 0;
    float steady = std::numeric_limits<float>::infinity();
    for (const auto& o : objects) {
        if (!o)
            continue;
        steady = std::min({steady, o->steady_for(t), o->material.steady_for(t), o->transformation.steady_for(t),
                           o->morph.steady_for(t)});
        if (!(steady > 0))
            return 0;
    }
    return steady;
}

// Uses the camera as the last set_time left it, so the time has to be set first. Matrices act on
// row vectors, so the leftmost factor applies first: view, y turned over, projection, then the
// viewport.
g::Matrix4x4 Animation::screen_matrix() const {
    g::Matrix4x4 m;
    if (current_camera) {
        // The viewport holds left, top, right and bottom: {100, 50, 740, 530} is a window of 640
        // by 480 at (100, 50).
        const float* v = current_camera->viewport;
        m = current_camera->view_matrix() * scaling(1, -1, 1) * current_camera->projection_matrix() *
            viewport_matrix(v[0], v[1], v[2] - v[0], v[3] - v[1], 0, 1);
    } else {
        m = scaling(1, -1, 1);
    }
    return m;
}

void Animation::get_render_chunks(float t) {
    ProfileScope scope("a3d::Animation::get_render_chunks");
    if (t == chunk_time)
        return;
    // Between the changes of a scene that moves in steps, the chunks of its
    // last step are the chunks of now.
    if (t > built_time && t < steady_until) {
        // Only the asked time moves on; built_time and scene_time stay at the last real build.
        // Going back before built_time fails the test above and builds again.
        chunk_time = t;
        return;
    }
    {
        ProfileScope inner("set_time");
        set_time(t);
    }
    chunk_time = built_time = t;
    // Numbers the builds, so that chunk_looks can tell unchanged vertices without reading them.
    ++chunk_builds;
    {
        // A margin of several float steps of t takes the rounding of the
        // controllers' local times.
        const float steady = steady_for(t), margin = 1e-3f + std::abs(t) * 1e-6f;
        // Built at 2 with a steady span of 1, the margin is 0.001002 and the chunks serve until
        // just under 2.999. An infinite span stays infinite, so a still scene is built once for
        // all later times.
        steady_until = steady > margin ? t + (steady - margin) : -std::numeric_limits<float>::infinity();
    }
    {
        ProfileScope inner("reserve");
        render_chunks.reserve(objects.size());
        // Chunks stay allocated for the next build; only their use ends.
        for (auto& c : render_chunks)
            if (c) {
                // clear keeps the capacity, so rebuilding a scene of the same size needs no new
                // vertex memory.
                c->vertices.clear();
                c->depth = -1000000.0f;
                c->material = nullptr;
            }
    }
    // Counts the slots in use. add_render_chunk raises it, and lowers it again for a chunk it
    // gives up, so the used chunks stand without gaps at the front.
    std::size_t index = 0;
    {
        ProfileScope inner("calc");
        for (const auto& o : objects)
            if (o)
                add_render_chunk(*o, index);
    }
    // Entries past the running index are not part of this time.
    for (std::size_t i = index; i < render_chunks.size(); ++i)
        if (render_chunks[i])
            render_chunks[i]->material = nullptr;
    ProfileScope inner("sort");
    std::sort(render_chunks.begin(), render_chunks.end(),
                     [](const std::shared_ptr<RenderChunk>& a, const std::shared_ptr<RenderChunk>& b) {
                         // Used chunks come before unused ones, and among them the deepest first,
                         // so that nearer ones are painted over it. Two unused chunks compare as
                         // equal, as std::sort requires of its ordering. Chunks of equal depth
                         // come in no fixed order.
                         const bool ua = a && a->material, ub = b && b->material;
                         if (ua != ub)
                             return ua;
                         return ua && a->depth > b->depth;
                     });
}

void Animation::add_render_chunk(const Object& o, std::size_t& index) {
    const Material& m = o.material;
    // The same conditions as in set_time, which did not update the transformation of an object
    // that fails them. Written as !(x > 0) so that NaN counts as not visible.
    if (!m.primary_map().image() || !(m.alpha() > 0) || !(o.visibility > 0))
        return;
    // Growing may move the slots, so it has to be done before a reference to one is taken below.
    if (render_chunks.size() < index + 1)
        render_chunks.resize(index + 1);
    auto& chunk = render_chunks[index];
    if (!chunk)
        chunk = std::make_shared<RenderChunk>();
    // Points into the object, which therefore has to outlive the chunk's use.
    chunk->material = &m;
    chunk->alpha = m.alpha() * o.visibility;
    chunk->depth = -1000000.0f;
    chunk->vertices.clear();
    ++index;
    // The object's own matrix applies first, then camera and viewport or, without a camera, the
    // turning over of y.
    g::Matrix4x4 p = o.transformation.current_matrix() * screen_matrix();
    // With a camera the translation row may still await the division by w, so rounding it would
    // not give whole pixels. Without one it is the position itself: 10.4 goes to 10 and 10.6 to
    // 11.
    if (!current_camera) {
        // An object stands on whole pixels of the screen: one drifting
        // slowly changes the screen when it has gone a pixel, and the frames
        // between show the same pixels (so a kept backdrop under it stays
        // as it is). Turning and scaling keep their own centre.
        p.m[3][0] = std::round(p.m[3][0]);
        p.m[3][1] = std::round(p.m[3][1]);
    }
    // On failure the chunk may keep its slot but has no vertices, and the drawing passes over
    // empty chunks.
    if (!o.get_verticies(p, chunk->vertices, chunk->depth))
        chunk->vertices.clear();
    // Behind the camera, or left at the negative depth it was given above. The slot is given back,
    // and the next object takes it over.
    if (current_camera && chunk->depth < 0) {
        chunk->vertices.clear();
        chunk->material = nullptr;
        --index;
    }
}

void Animation::render(Velk::Graphics& g, const g::Matrix4x4& placement, float t, const DrawColor& color,
                       int blend_override, int blend_filter) {
    ProfileScope scope("a3d::Animation::render");
    // The transformed way computes screen vertices here and can join chunks; the other leaves the
    // transforming to the device.
    if (untransformed_path)
        render_ut(g, placement, t, color, blend_override, blend_filter);
    else
        render_t(g, placement, t, color, blend_override, blend_filter);
}

void Animation::render_at(Velk::Graphics& g, float x, float y, float t, float scale, const DrawColor& color,
                          int blend_override) {
    // Scale applies before the move: at scale 2 and position (100, 50) the point (10, 5) lands on
    // (120, 60).
    render(g, scaling(scale, scale, scale) * translation(x, y, 0), t, color, blend_override, -1);
}

void Animation::render_t(Velk::Graphics& g, const g::Matrix4x4& placement, float t, const DrawColor& color,
                         int blend_override, int blend_filter) {
    ProfileScope scope("a3d::Animation::render_t");
    const SavedState saved(g);
    g.SetTintImages(true);
    get_render_chunks(t);
    Velk::TriangleVertex* buffer = batch_buffer();
    ChunkState batch;
    std::size_t triangles = 0;
    // An inside-out box, so that the first vertex sets all four sides.
    float min_x = 1000000.0f, min_y = 1000000.0f, max_x = -1000000.0f, max_y = -1000000.0f;
    apply_fog(g, fog);
    // A batch is sent when its box meets the destination within the clip
    // (a partial frame draws each part clipped), a pixel of margin aside.
    const float width = g.destImage ? static_cast<float>(g.destImage->GetWidth()) : 0;
    const float height = g.destImage ? static_cast<float>(g.destImage->GetHeight()) : 0;
    const Velk::Rect& clip = g.clipRect;
    // A clip at x 100 of width 200 accepts boxes that touch 99 to 301, as far as the destination
    // reaches.
    const float left = std::max(0.0f, float(clip.x) - 1), top = std::max(0.0f, float(clip.y) - 1);
    const float right = std::min(width, float(clip.x + clip.width) + 1);
    const float bottom = std::min(height, float(clip.y + clip.height) + 1);
    // Sends the collected triangles with the state in batch. Count and box start over even if the
    // batch was out of sight and not drawn, so the next chunk is written at the start of the
    // buffer.
    const auto flush = [&] {
        if (triangles > 0 && max_x >= left && max_y >= top && min_x <= right && min_y <= bottom) {
            ProfileScope draw("a3d::Animation::render.DrawTrianglesTex");
            batch.apply(g);
            g.DrawTrianglesTex(batch.texture, buffer, static_cast<int>(triangles));
            g.SetTexture(nullptr);
        }
        triangles = 0;
        min_x = min_y = 1000000.0f;
        max_x = max_y = -1000000.0f;
    };
    // Only the x and y part of the placement is applied: vertices are already in screen space, and
    // z and rhw pass through unchanged.
    const auto& a = placement.m;
    visit_drawn_chunks(render_chunks, color, blend_override, blend_filter,
                       [&](const RenderChunk& chunk, std::size_t count, const ChunkState& state) {
        // triangles > 0 has to come first, since batch has no texture until a chunk was taken.
        // Only neighbours in drawing order join, which keeps far to near intact. A batch of 900
        // takes 300 more, and the 1200 are then sent before the next chunk.
        const bool joins = triangles > 0 && power_of_two(batch.texture->GetWidth()) &&
                           power_of_two(batch.texture->GetHeight()) && state.same_as(batch) &&
                           triangles <= kBatchJoinLimit && triangles + count <= kBatchTriangles;
        // Has to run before batch takes the new state, because the triangles waiting belong to the
        // old one.
        if (!joins)
            flush();
        batch = state;
        ProfileScope copy("a3d::Animation::render.copy_triangles");
        Velk::TriangleVertex* out = buffer + triangles * 3;
        for (std::size_t i = 0; i < count * 3; ++i) {
            const Velk::TriangleVertex& v = chunk.vertices[i];
            // Copies the whole vertex for its depth, colour and texture coordinates, then replaces
            // x and y.
            out[i] = v;
            const float x = v.x * a[0][0] + v.y * a[1][0] + a[3][0];
            const float y = v.x * a[0][1] + v.y * a[1][1] + a[3][1];
            out[i].x = x;
            out[i].y = y;
            // The box includes the translation of the graphics, to compare with the clip; the
            // vertices in the buffer are written without it.
            min_x = std::min(min_x, x + g.transX);
            max_x = std::max(max_x, x + g.transX);
            min_y = std::min(min_y, y + g.transY);
            max_y = std::max(max_y, y + g.transY);
        }
        triangles += count;
    });
    // The loop sends a batch only when another chunk can't join it, so the last one is still
    // waiting here.
    flush();
    saved.restore(g);
}

namespace {

// FNV-1a over each value taken whole (a value of up to eight bytes is one
// step; a frame digests every vertex of its scene).
struct Digest {
    uint64_t value = 1469598103934665603ull;
    template <class T> void add(const T& v) {
        static_assert(sizeof(T) <= sizeof(uint64_t));
        // Zeroed first, so that the bytes a shorter value doesn't fill are the same each time.
        // Since a value is mixed in as a whole and not byte by byte, the result differs from that
        // of a standard FNV-1a.
        uint64_t word = 0;
        std::memcpy(&word, &v, sizeof(T));
        value ^= word;
        value *= 1099511628211ull;
    }
};

// Null and pictures of other kinds count as 0, so for those only the address in add_state tells
// one from another.
int32_t change_count(const Velk::Image* image) {
    const auto* m = dynamic_cast<const Velk::MemoryImage*>(image);
    return m ? m->GetChangeCount() : 0;
}

// What a chunk is drawn with, its pictures' pixels included.
void add_state(Digest& d, const ChunkState& state) {
    d.add(state.color.ToArgb());
    d.add(state.blend);
    d.add(state.cull);
    d.add(state.texture);
    d.add(state.second);
    d.add(change_count(state.texture));
    d.add(change_count(state.second));
    for (bool w : state.wrap)
        d.add(w);
}

// Along one screen axis of a chunk spanning [s0, s1], texel coordinates run
// as T = a * s + b (in texels of a texture n texels long). Narrows [lo, hi]
// to where T comes within reach of the texels [k0, k1] (a bilinear sample
// reads the texels within half a texel, with a texel more of margin),
// repeated every n texels when the texture wraps, and reaching out to
// infinity past a clamped edge texel. False when nothing is in reach.
bool seen_span(float s0, float s1, double a, double b, int n, int k0, int k1, bool wrap, float& lo, float& hi) {
    // Texel k covers k to k + 1. For texels 10 to 20 the reach is 8.5 to 22.5: the texels
    // themselves, half a texel of filtering and one of margin on both sides.
    const double reach0 = k0 - 1.5, reach1 = k1 + 2.5;
    const double t0 = a * s0 + b, t1 = a * s1 + b;
    // a is negative where the picture is mirrored, so the two ends are put in order.
    const double tlo = std::min(t0, t1), thi = std::max(t0, t1);
    double seen_lo = std::numeric_limits<double>::infinity(), seen_hi = -seen_lo;
    // Cuts a stretch to what the chunk covers and widens the result to include it. Gaps between
    // repeats are covered as well, since the result is a single span.
    const auto take = [&](double r0, double r1) {
        const double c0 = std::max(r0, tlo), c1 = std::min(r1, thi);
        if (c0 <= c1) {
            seen_lo = std::min(seen_lo, c0);
            seen_hi = std::max(seen_hi, c1);
        }
    };
    if (wrap) {
        // The repeats m that could meet the chunk, rounded outwards; take discards those that
        // miss. With n = 64, a reach of 8.5 to 22.5 and a chunk covering texels 0 to 128, m runs
        // from -1 to 2, and repeats 0 and 1 make the span 8.5 to 86.5.
        const double first = std::floor((tlo - reach1) / n), last = std::ceil((thi - reach0) / n);
        // Bounds the loop for a picture repeated very often. Written as a negation so that NaN
        // also ends here, with the whole side as the answer.
        if (!(last - first < 4096)) {
            lo = s0, hi = s1;
            return true;
        }
        for (double m = first; m <= last; ++m)
            take(reach0 + m * n, reach1 + m * n);
    } else {
        const double inf = std::numeric_limits<double>::infinity();
        take(k0 <= 0 ? -inf : reach0, k1 >= n - 1 ? inf : reach1);
    }
    if (!(seen_lo <= seen_hi))
        return false;
    // The coordinate is constant along this axis, so being in reach holds for the whole side; this
    // also avoids dividing by zero below.
    if (a == 0) {
        lo = s0, hi = s1;
        return true;
    }
    // Back from texels to the screen. With a = 0.5 and b = 0, texels 8.5 to 22.5 lie at 17 to 45;
    // a negative a swaps the ends, hence the min and max.
    const double e0 = (seen_lo - b) / a, e1 = (seen_hi - b) / a;
    lo = float(std::max<double>(s0, std::min(e0, e1)));
    hi = float(std::min<double>(s1, std::max(e0, e1)));
    return lo <= hi;
}

bool power_of_two_size(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

// Gives the box and radius of the texels whose alpha isn't zero, scanning a picture once per
// change of its pixels. False means that nothing is known, and the caller then has to take the
// whole chunk as seen.
bool Animation::alpha_box(const std::shared_ptr<Velk::Image>& image, int box[4], double& radius) {
    auto* m = dynamic_cast<Velk::MemoryImage*>(image.get());
    if (!m)
        return false;
    const int w = m->GetWidth(), h = m->GetHeight();
    // Pictures of up to 1024 by 1024 texels are scanned; the product is taken in 64 bits so that
    // it can't overflow.
    if (w <= 0 || h <= 0 || int64_t{w} * h > (1 << 20))
        return false;
    std::lock_guard<std::recursive_mutex> lock(m->purgeLock);
    m->ScanAlphaFlags();
    // Without alpha flags the texture may be made without alpha.
    if (!(m->HasTransparency() || m->HasTranslucency()))
        return false;
    AlphaBox& kept = alpha_boxes[m];
    // The map is keyed by address, which a new picture may reuse after the old one is gone; the
    // kept reference tells them apart. A fresh entry refers to no picture and so is filled too.
    if (kept.image.lock() != image || kept.changes != m->GetChangeCount()) {
        const bool read = m->LookAtPixels([&](const uint32_t* p) {
            // Starts inside out. A picture with no visible texel keeps x1 at -1, below x0, which
            // chunk_looks reads as transparent throughout.
            int x0 = w, y0 = h, x1 = -1, y1 = -1;
            for (int y = 0; y < h; ++y) {
                const uint32_t* row = p + std::size_t(y) * w;
                for (int x = 0; x < w; ++x)
                    if (row[x] >> 24) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = y;
                    }
            }
            double far = 0;
            // The middle of the box in texel units: columns 2 to 5 cover 2 to 6, so their centre
            // is (2 + 5 + 1) / 2 = 4.
            const double cx = (x0 + x1 + 1) / 2.0, cy = (y0 + y1 + 1) / 2.0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (p[std::size_t(y) * w + x] >> 24)
                        far = std::max(far, std::hypot(x + 0.5 - cx, y + 0.5 - cy));
            kept.box[0] = x0, kept.box[1] = y0, kept.box[2] = x1, kept.box[3] = y1;
            // Half the diagonal of a texel is about 0.707, so 0.75 covers it.
            kept.radius = far + 0.75; // the texel's corner beyond its centre
        });
        if (!read) {
            // The lookup above may have just made this entry, which must not stay without a valid
            // box. kept refers to nothing after the erase, hence the return at once.
            alpha_boxes.erase(m);
            return false;
        }
        kept.image = image;
        kept.changes = m->GetChangeCount();
    }
    radius = kept.radius;
    std::copy(kept.box, kept.box + 4, box);
    return true;
}

// For each chunk a frame would draw, gives a digest of its look, its box and the narrower box
// where it can change pixels, so that two frames can be compared. scene covers the fog, which
// touches all chunks. Returns false, with out empty, on the untransformed path, which has no
// screen vertices to describe.
bool Animation::chunk_looks(const g::Matrix4x4& placement, float t, const DrawColor& color, int blend_override,
                            int blend_filter, std::vector<ChunkLook>& out, uint64_t& scene) {
    out.clear();
    if (untransformed_path)
        return false;
    // Comes before the fog is read, since setting the time is what updates the fog.
    get_render_chunks(t);
    Digest sd;
    sd.add(fog.enabled());
    sd.add(fog.density());
    sd.add(fog.color().ToArgb());
    scene = sd.value;
    // The chunks of one build (their vertices) drawn with the same
    // placement and colour, each with the same state and pictures of the
    // same pixels, look as they did.
    Digest states;
    visit_drawn_chunks(render_chunks, color, blend_override, blend_filter,
                       [&](const RenderChunk&, std::size_t, const ChunkState& state) { add_state(states, state); });
    LooksMemo& memo = looks_memo;
    // Whatever the result depends on has to be part of this key. The build number stands for the
    // vertices, and the states digest for the materials and the pixels of their pictures.
    const LooksMemo::Asked asked{chunk_builds, placement, color, blend_override, blend_filter, states.value, scene};
    if (memo.valid && memo.asked == asked) {
        out = memo.looks;
        return true;
    }
    const auto& a = placement.m;
    // A chunk of the normal or additive blend, one texture and no
    // perspective, whose texture runs along the screen's axes (u with x, v
    // with y), changes pixels only where its texels with alpha reach.
    const auto narrow_to_seen = [&](const RenderChunk& chunk, std::size_t count, const ChunkState& state,
                                    ChunkLook& look) {
        if (state.second || (state.blend != 0 && state.blend != 1) || count == 0)
            return;
        const auto& map = chunk.material->primary_map().image();
        int box[4];
        double radius = 0;
        if (!map || map.get() != state.texture || !alpha_box(map, box, radius))
            return;
        const int w = map->GetWidth(), h = map->GetHeight();
        if (box[2] < box[0]) { // transparent throughout
            look.seen_right = look.seen_left - 1;
            return;
        }
        // Texel coordinates as an affine function of the placed position,
        // from the first triangle that spans an area.
        const auto placed = [&](std::size_t i, double& x, double& y) {
            const Velk::TriangleVertex& v = chunk.vertices[i];
            x = double(v.x) * a[0][0] + double(v.y) * a[1][0] + a[3][0];
            y = double(v.x) * a[0][1] + double(v.y) * a[1][1] + a[3][1];
        };
        double ux = 0, uy = 0, vx = 0, vy = 0, ub = 0, vb = 0;
        bool fitted = false;
        // t counts triangles here and hides the time passed to the method.
        for (std::size_t t = 0; t < count && !fitted; ++t) {
            double x[3], y[3];
            for (int k = 0; k < 3; ++k)
                placed(t * 3 + k, x[k], y[k]);
            const double d1x = x[1] - x[0], d1y = y[1] - y[0], d2x = x[2] - x[0], d2y = y[2] - y[0];
            // Twice the signed area of the triangle; one without area can't fix the mapping and is
            // passed over.
            const double det = d1x * d2y - d2x * d1y;
            if (!(std::abs(det) > 1e-6))
                continue;
            const Velk::TriangleVertex* v = &chunk.vertices[t * 3];
            const double du1 = double(v[1].tu - v[0].tu) * w, du2 = double(v[2].tu - v[0].tu) * w;
            const double dv1 = double(v[1].tv - v[0].tv) * h, dv2 = double(v[2].tv - v[0].tv) * h;
            // Solves for the texels gained per pixel in x and y by Cramer's rule. A picture 64
            // texels wide on the triangle (0,0), (128,0), (0,128), with tu 0, 1, 0, has det 16384
            // and du1 64, so ux is 64 * 128 / 16384 = 0.5 and uy is 0.
            ux = (du1 * d2y - du2 * d1y) / det;
            uy = (d1x * du2 - d2x * du1) / det;
            vx = (dv1 * d2y - dv2 * d1y) / det;
            vy = (d1x * dv2 - d2x * dv1) / det;
            // The offset follows from requiring that the first vertex maps to its own texture
            // coordinate.
            ub = double(v[0].tu) * w - ux * x[0] - uy * y[0];
            vb = double(v[0].tv) * h - vx * x[0] - vy * y[0];
            fitted = true;
        }
        if (!fitted)
            return;
        // Every vertex must sit on the same mapping, without perspective.
        for (std::size_t i = 0; i < count * 3; ++i) {
            const Velk::TriangleVertex& v = chunk.vertices[i];
            // Differing rhw means perspective, under which texels no longer run evenly over the
            // screen.
            if (v.rhw != chunk.vertices[0].rhw)
                return;
            double x, y;
            placed(i, x, y);
            // A tenth of a texel is allowed for rounding. Written as a negation so that NaN also
            // fails the test.
            if (!(std::abs(double(v.tu) * w - (ux * x + uy * y + ub)) < 0.1 &&
                  std::abs(double(v.tv) * h - (vx * x + vy * y + vb)) < 0.1))
                return;
        }
        // The device wraps only textures of power-of-two sizes.
        const bool pow2 = power_of_two_size(w) && power_of_two_size(h);
        const bool wrap_u = pow2 && state.wrap[0], wrap_v = pow2 && state.wrap[1];
        const double bw = double(look.right) - look.left, bh = double(look.bottom) - look.top;
        float x0 = look.left, x1 = look.right, y0 = look.top, y1 = look.bottom;
        if (std::abs(uy) * bh < 0.1 && std::abs(vx) * bw < 0.1) {
            // u runs with x and v with y (within a tenth of a texel across
            // the box): the rows and columns the texels with alpha reach.
            const double mid_y = (double(look.top) + look.bottom) / 2, mid_x = (double(look.left) + look.right) / 2;
            // The slight drift along the other axis is taken at the middle of the box, which
            // leaves an error below 0.05 texel, well within the margin of seen_span. Out of reach
            // on one axis is enough for nothing to be seen.
            if (!seen_span(look.left, look.right, ux, ub + uy * mid_y, w, box[0], box[2], wrap_u, x0, x1) ||
                !seen_span(look.top, look.bottom, vy, vb + vx * mid_x, h, box[1], box[3], wrap_v, y0, y1)) {
                look.seen_right = look.seen_left - 1;
                return;
            }
        } else if (!wrap_u && !wrap_v && box[0] > 0 && box[1] > 0 && box[2] < w - 1 && box[3] < h - 1) {
            // Turned (and clamped away from the texels with alpha): the
            // texels with alpha lie in a disc, whose reach the placement
            // makes an ellipse on the screen; its box.
            const double det = ux * vy - uy * vx;
            if (!(std::abs(det) > 1e-9))
                return;
            // The margin around the texels, added to the radius in texels before it is turned into
            // pixels.
            const double reach = radius + 2.5;
            const double dx = (box[0] + box[2] + 1) / 2.0 - ub, dy = (box[1] + box[3] + 1) / 2.0 - vb;
            // Inverts the mapping to find where the middle of the visible texels lies on the
            // screen.
            const double px = (vy * dx - uy * dy) / det, py = (ux * dy - vx * dx) / det;
            // Half the width of the ellipse is the reach times the length of the matching row of
            // the inverse mapping. Drawn at twice the size and at any turn, hypot is 0.5 and det
            // 0.25, so a reach of 10 texels becomes 20 pixels.
            const double hx = reach * std::hypot(vy, uy) / std::abs(det);
            const double hy = reach * std::hypot(vx, ux) / std::abs(det);
            x0 = float(std::max<double>(x0, px - hx)), x1 = float(std::min<double>(x1, px + hx));
            y0 = float(std::max<double>(y0, py - hy)), y1 = float(std::min<double>(y1, py + hy));
            if (!(x0 <= x1 && y0 <= y1)) {
                look.seen_right = look.seen_left - 1;
                return;
            }
        }
        look.seen_left = x0, look.seen_right = x1, look.seen_top = y0, look.seen_bottom = y1;
    };
    visit_drawn_chunks(render_chunks, color, blend_override, blend_filter,
                       [&](const RenderChunk& chunk, std::size_t count, const ChunkState& state) {
        Digest d;
        add_state(d, state);
        ChunkLook look{1e30f, 1e30f, -1e30f, -1e30f, 0};
        for (std::size_t i = 0; i < count * 3; ++i) {
            const Velk::TriangleVertex& v = chunk.vertices[i];
            // The same formula in the same precision as in render_t, so that the digest covers the
            // positions as they are drawn. A change in one place has to be made in the other.
            const float x = v.x * a[0][0] + v.y * a[1][0] + a[3][0];
            const float y = v.x * a[0][1] + v.y * a[1][1] + a[3][1];
            d.add(x);
            d.add(y);
            d.add(v.z);
            d.add(v.rhw);
            d.add(v.tu);
            d.add(v.tv);
            d.add(v.tu2);
            d.add(v.tv2);
            d.add(v.color);
            look.left = std::min(look.left, x);
            look.top = std::min(look.top, y);
            look.right = std::max(look.right, x);
            look.bottom = std::max(look.bottom, y);
        }
        look.digest = d.value;
        // The starting point for narrow_to_seen, which only ever shrinks it.
        look.seen_left = look.left, look.seen_top = look.top;
        look.seen_right = look.right, look.seen_bottom = look.bottom;
        narrow_to_seen(chunk, count, state, look);
        out.push_back(look);
    });
    memo.valid = true;
    memo.asked = asked;
    // A copy is kept, as the caller owns out and may change it.
    memo.looks = out;
    return true;
}

void Animation::get_render_chunks_ut(float t, const g::Matrix4x4& camera) {
    ProfileScope scope("a3d::Animation::get_render_chunks_ut");
    // The depth depends on the camera, so the same time seen by another camera has to be built
    // again.
    if (t == chunk_time_ut && camera == chunk_camera_ut)
        return;
    // chunk_depth_ut reads the camera from here, so it has to be stored before the loop.
    chunk_camera_ut = camera;
    set_time(t);
    chunk_time_ut = t;
    render_chunks_ut.reserve(objects.size());
    // Chunks stay allocated for the next build; unused ones have no material.
    std::size_t index = 0;
    for (const auto& o : objects) {
        if (!o)
            continue;
        const Material& m = o->material;
        if (!m.primary_map().image() || !(m.alpha() > 0) || !(o->visibility > 0))
            continue;
        if (render_chunks_ut.size() < index + 1)
            render_chunks_ut.resize(index + 1);
        // Unlike on the transformed path, an object that gets here keeps its slot, even one behind
        // the camera.
        auto& chunk = render_chunks_ut[index++];
        if (!chunk)
            chunk = std::make_shared<RenderChunkUT>();
        chunk->material = &m;
        chunk->alpha = m.alpha() * o->visibility;
        chunk->object = o.get();
        // Pointers into the material's maps, read when the chunk is drawn, so they are good as
        // long as the object is.
        chunk->texture_matrix_primary = &m.primary_map().texture_matrix();
        chunk->texture_matrix_secondary = &m.secondary_map().texture_matrix();
        chunk->vertices.clear();
        Vector3<float> centre{0, 0, 0};
        const bool named = !o->name.empty() && named_transformations.count(o->name);
        // The centre is only asked for where chunk_depth_ut will use it. The test for a named
        // transformation has to stay the same in both places.
        o->get_verticies_ut(chunk->vertices, chunk->world_matrix, named ? nullptr : &centre);
        chunk->depth = chunk_depth_ut(*o, *chunk, centre, t);
    }
    for (std::size_t i = index; i < render_chunks_ut.size(); ++i)
        if (render_chunks_ut[i])
            render_chunks_ut[i]->material = nullptr;
}

// The depth used for sorting: z in camera space, of the origin of the transformation with the
// object's name if there is one, else of the object's centre.
float Animation::chunk_depth_ut(const Object& o, const RenderChunkUT& chunk, const Vector3<float>& centre,
                                float t) {
    Vector3<float> p;
    const auto it = o.name.empty() ? named_transformations.end() : named_transformations.find(o.name);
    if (it != named_transformations.end()) {
        g::TransformationController& named = it->second;
        const g::Matrix4x4 m = named.pivot() * named.compute(named.local_time(t));
        p = m.transform_point({0, 0, 0});
    } else {
        p = chunk.world_matrix.transform_point(centre);
    }
    p = chunk_camera_ut.transform_point(p);
    // Larger depths are drawn first, so a positive bias moves an object back in the order and a
    // negative one forward, without moving it on the screen.
    return p.z + static_cast<float>(o.draw_bias);
}

void Animation::render_ut(Velk::Graphics& g, const g::Matrix4x4& placement, float t, const DrawColor& color,
                          int blend_override, int blend_filter) {
    ProfileScope scope("a3d::Animation::render_ut");
    // Has to come first, because setting the time may switch the camera that is read next.
    set_time(t);
    const g::Matrix4x4 c = current_camera ? current_camera->view_matrix() : g::Matrix4x4();
    get_render_chunks_ut(t, c);
    // The builder leaves the chunks in object order; the drawing needs the far ones first, as in
    // get_render_chunks.
    std::sort(render_chunks_ut.begin(), render_chunks_ut.end(), [](const auto& a, const auto& b) {
        const bool ua = a && a->material, ub = b && b->material;
        if (ua != ub)
            return ua;
        return ua && a->depth > b->depth;
    });
    const SavedState saved(g);
    g.SetTintImages(true);
    g::Matrix4x4 w = placement;
    g::Matrix4x4 v;
    if (current_camera) {
        v = current_camera->view_matrix();
        g.SetProjectionMatrix(flat(current_camera->projection_matrix()));
    } else {
        const Velk::Viewport& vp = g.GetViewport();
        const float vw = vp.width, vh = vp.height;
        w = translation(-0.5f, -0.5f, 0) * w;
        // Looks at the middle of the viewport from 10000 units in front: for 800 by 600 the eye
        // stands at (400, -300, -10000). With a projection as large as the viewport, one unit is
        // one pixel.
        v = scaling(1, -1, 1) *
            look_at_matrix({vw * 0.5f, vh * -0.5f, -10000.0f}, {vw * 0.5f, vh * -0.5f, 0}, {0, 1, 0});
        g.SetProjectionMatrix(flat(orthographic_matrix(0, 1000000.0f, vw, vh)));
        // The leftmost factor applies first: y is turned over, the half pixel and the placement
        // act in screen coordinates running down, and the second turn in v suits the camera, whose
        // y runs up.
        w = scaling(1, -1, 1) * w;
    }
    // Placement and camera go together into the view matrix, because the world matrix is set anew
    // for each chunk below.
    const g::Matrix4x4 view = w * v;
    g.SetViewMatrix(flat(view));
    apply_fog(g, fog);
    for (const auto& chunk : render_chunks_ut) {
        // There is no limit on triangles here, as meshes don't pass through the batch buffer.
        if (!chunk || !chunk->material || chunk->vertices.empty())
            continue;
        ChunkState state;
        if (!chunk_state(*chunk->material, chunk->alpha, color, blend_override, blend_filter, state))
            continue;
        ProfileScope draw("a3d::Animation::render.DrawTrianglesTex");
        state.apply(g);
        g.SetWorldMatrix(flat(chunk->world_matrix));
        g.SetTextureMatrix0(flat(*chunk->texture_matrix_primary));
        g.SetTextureMatrix1(flat(*chunk->texture_matrix_secondary));
        g.DrawMesh(state.texture, chunk->vertices, static_cast<int>(chunk->vertices.size() / 3));
        saved.restore_draw(g);
        g.SetTexture(nullptr);
    }
    saved.restore(g);
}

// The box of the built vertices before a placement is applied. Without vertices the left side
// stays above the right, which get_pixel takes as empty.
Bounds Animation::dimensions(float t) {
    ProfileScope scope("a3d::Animation::dimensions");
    get_render_chunks(t);
    float min_x = kFloatMax, min_y = kFloatMax, max_x = kFloatMin, max_y = kFloatMin;
    for (const auto& chunk : render_chunks) {
        if (!chunk || !chunk->material)
            continue;
        for (const auto& v : chunk->vertices) {
            min_x = std::min(min_x, v.x);
            min_y = std::min(min_y, v.y);
            max_x = std::max(max_x, v.x);
            max_y = std::max(max_y, v.y);
        }
    }
    return {min_x, min_y, max_x, max_y};
}

uint32_t Animation::get_pixel(float x, float y, float t, bool in_memory, float scale) {
    ProfileScope scope("a3d::Animation::get_pixel()");
    const Bounds r = dimensions(t);
    // Left and top belong to the box, right and bottom don't. The negated form also turns away a
    // position that is NaN.
    if (r.right < r.left || r.bottom < r.top || !(x >= r.left && x < r.right && y >= r.top && y < r.bottom))
        return 0;
    ProfileScope global("Animation::get_pixel() [global]");
    const DrawColor white;
    auto& target = picking_target();
    if (!in_memory) {
        if (!target) {
            target = new Velk::RTImage();
            target->Create(2, 2);
        }
        // A target that is not available falls through to the pick in memory below.
        if (target->IsAvailable()) {
            Velk::Graphics g(target);
            target->Clear();
            g.BeginDrawing();
            // Moving the scene by (-x, -y) puts the asked point on pixel (0, 0), the one read
            // back.
            render_at(g, -x, -y, t, scale, white, -1);
            g.EndDrawing();
            return target->GetPixel(0, 0).ToArgb();
        }
    }
    // Memory images draw no meshes: the pick in memory always takes the
    // transformed chunks, which the bounds above came from.
    Velk::MemoryImage image;
    image.Create(2, 2);
    // Only this pixel is read, so only this one needs clearing; it stays 0 if nothing is drawn
    // over it.
    image.GetBits()[0] = 0;
    Velk::Graphics g(&image);
    const bool untransformed = untransformed_path;
    // render chooses its way by this member, so it is changed for the one call and then put back.
    untransformed_path = false;
    render_at(g, -x, -y, t, scale, white, -1);
    untransformed_path = untransformed;
    return image.GetBits()[0];
}

// An unknown name gives the identity, without the screen matrix. The time is used for the named
// transformation alone: the camera stays where the last set_time left it.
g::Matrix4x4 Animation::get_named_transformation(const std::string& name, float t) {
    const auto it = named_transformations.find(name);
    if (it == named_transformations.end())
        return g::Matrix4x4();
    g::TransformationController& named = it->second;
    return named.pivot() * named.compute(named.local_time(t)) * screen_matrix();
}

void Animation::load_textures(AnimationLoaderBase& loader, const std::string& folder, int report_mode) {
    ProfileScope scope("Animation::load_textures");
    for (const auto& o : objects)
        if (o)
            o->material.load_textures(*o, loader, folder, report_mode);
    // Another picture is built at the next time asked.
    steady_until = -std::numeric_limits<float>::infinity();
}

bool Animation::set_texture(const std::string& name, const std::shared_ptr<Velk::Image>& image) {
    ProfileScope scope("Animation::set_texture()");
    bool taken = false;
    // Goes on after the first match, as several objects may use a texture of the same name.
    for (const auto& o : objects)
        if (o && o->material.set_texture(name, image))
            taken = true;
    if (taken)
        steady_until = -std::numeric_limits<float>::infinity();
    return taken;
}

// Adds to out without clearing it, so results of several tags can be collected.
void Animation::find_objects_by_tag(const std::string& name, std::vector<std::shared_ptr<Object>>& out) const {
    for (const auto& o : objects)
        if (o && o->tag == name)
            out.push_back(o);
}

// Sums in 64 bits and holds the result to the largest int32, where a narrower sum could overflow.
int32_t Animation::memory_size() const {
    int64_t size = 272;
    for (const auto& o : objects)
        if (o)
            size += o->memory_size();
    return static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
}

namespace {

constexpr int64_t kSoundInfoLeast = 8;

// Later versions add fields at the end: version 1 has just the name, 2 adds start and the two
// flags, 3 adds stop. Fields absent from the record keep their defaults. Failure is not reported
// here, so callers have to test the stream before using the result.
std::shared_ptr<Animation::SoundInfo> read_sound_info(io::IStream& s) {
    auto info = std::make_shared<Animation::SoundInfo>();
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, info->name);
    if (version > 1) {
        io::read_float(s, info->start);
        io::read_bool(s, info->loop);
        io::read_bool(s, info->fade_in);
    }
    if (version > 2)
        io::read_float(s, info->stop);
    return info;
}

} // namespace

void Animation::read_sound_list(io::IStream& s) {
    // The old list goes first and the new one is stored at the very end, so a failed read leaves
    // an empty list and not half of one.
    sound_list.clear();
    int32_t version = 0;
    io::read_int32(s, version);
    if (!s)
        return;
    std::vector<std::shared_ptr<SoundInfo>> list;
    if (version <= 1) {
        int32_t count = 0;
        io::read_int32(s, count);
        if (!s || !s.check_count(count, 8))
            return;
        // Keyed by start: the list follows increasing start, one entry a start.
        std::map<float, std::shared_ptr<SoundInfo>> by_start;
        for (int32_t i = 0; i < count; ++i) {
            float start = 0;
            io::read_float(s, start);
            std::shared_ptr<SoundInfo> info;
            // Version 0 has a bare name after the start, version 1 a whole record, of which only
            // the name is used; the start comes from the value read before it.
            if (version <= 0) {
                info = std::make_shared<SoundInfo>();
                io::read_string(s, info->name);
            } else {
                const auto record = read_sound_info(s);
                info = std::make_shared<SoundInfo>();
                info->name = record->name;
            }
            if (!s)
                return;
            info->start = start;
            // A start that is not a number has no place in the order.
            if (!std::isnan(start))
                by_start.emplace(start, info);
        }
        for (auto& [start, info] : by_start)
            list.push_back(info);
    } else {
        int32_t count = 0;
        if (version == 2) {
            if (!read_vector_count(s, count, kSoundInfoLeast))
                return;
        } else {
            io::read_int32(s, count);
            if (!s || !s.check_count(count, kSoundInfoLeast))
                return;
        }
        // Reserved only after the count was checked against the stream, so that a broken count
        // can't ask for a huge block.
        list.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            auto info = read_sound_info(s);
            if (!s)
                return;
            list.push_back(std::move(info));
        }
    }
    io::read_bool(s, sound_list_loops);
    if (!s)
        return;
    sound_list = std::move(list);
}

} // namespace tavik::wendle::a3d
