/*
 * Plays packed video on scene objects: each step names a video frame and a list of rectangles, and
 * the rectangles become a mesh that puts pieces of the picture in place. Both controllers turn
 * local time into a step, set the frame on the picture, and touch the mesh only if the picture
 * reports that frame. One holds its steps and lists itself and can store them; the other takes
 * them from a shared description. In both, last_list tells which list was used last, so a repeated
 * list needs no new mesh.
 */
#include "a3d/VideoControllers.h"

#include <cmath>

#include "a3d/Records.h"
#include "a3d/SceneObjects.h"
#include "t/Profiler.h"
#include "velk/video/VideoImage.h"

namespace tavik::wendle::a3d {

namespace {

constexpr int32_t kNewest = 3;
constexpr int32_t kEntryNewest = 2;
constexpr int64_t kRectangleSize = 28;

// Seven int32 per rectangle, the first a constant 0. The layout has to fit Velk::read_quad_list,
// which reads these lists back.
void write_rectangles(io::OStream& s, const RectangleList& list) {
    io::write_int32(s, static_cast<int32_t>(list.size()));
    for (const Rectangle& r : list) {
        io::write_int32(s, 0);
        for (const int32_t v : {r.left, r.top, r.right, r.bottom, r.sourceX, r.sourceY})
            io::write_int32(s, v);
    }
}

// The owner's picture when it is a video.
Velk::VideoImage* owner_video(g::ControlledObj* owner) {
    auto* object = dynamic_cast<Object*>(owner);
    return object ? dynamic_cast<Velk::VideoImage*>(object->material.primary_map().image().get())
                  : nullptr;
}

} // namespace

bool video_step_at(float local_time, float step_time, std::size_t& step) {
    // The negated comparisons also reject NaN. On failure step is left untouched.
    if (!(step_time > 0) || !std::isfinite(step_time) || !(local_time >= 0))
        return false;
    // A local time of 0.1 with a step_time of 0.04 gives 2.5, so step 2. The bound of 2^32 below
    // keeps the cast defined even where size_t has 32 bits.
    const double i = std::trunc(static_cast<double>(local_time) / step_time);
    if (!(i < 4294967296.0))
        return false;
    step = static_cast<std::size_t>(i);
    return true;
}

std::shared_ptr<Mesh> mesh_of_rectangles(const RectangleList& list, int32_t width, int32_t height,
                                         const char* scope_name) {
    ProfileScope scope(scope_name);
    if (width <= 0 || height <= 0)
        return nullptr;
    // Rectangles past the limit are dropped. Indices have 16 bits and each rectangle takes four
    // vertices, so the limit may not exceed 16384, whose last vertex is 65535. An empty list
    // yields an empty mesh, not null.
    const std::size_t n = std::min(list.size(), kMaxMeshRectangles);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    std::vector<Mesh::Vertex> vertices(n * 4);
    std::vector<uint16_t> indices(n * 6);
    for (std::size_t j = 0; j < n; ++j) {
        const Rectangle& r = list[j];
        const float x0 = static_cast<float>(r.left), y0 = static_cast<float>(r.top);
        const float x1 = static_cast<float>(r.right), y1 = static_cast<float>(r.bottom);
        const float s0 = static_cast<float>(r.sourceX) / w, t0 = static_cast<float>(r.sourceY) / h;
        // The source area is as large as the target, in pixels. With w = 256, sourceX 64, left 10
        // and right 42, s runs from 0.25 to (64 + 42 - 10) / 256 = 0.375.
        const float s1 = (static_cast<float>(r.sourceX) + x1 - x0) / w;
        const float t1 = (static_cast<float>(r.sourceY) + y1 - y0) / h;
        Mesh::Vertex* v = &vertices[j * 4];
        v[0] = {x0, y0, 0, s0, t0, 0};
        v[1] = {x0, y1, 0, s0, t1, 0};
        v[2] = {x1, y0, 0, s1, t0, 0};
        v[3] = {x1, y1, 0, s1, t1, 0};
        const auto b = static_cast<uint16_t>(j * 4);
        // Two triangles of the same winding that share the edge between corners 1 and 2. The
        // second rectangle, with b = 4, gives 4, 6, 5 and 7, 5, 6.
        const uint16_t tri[6] = {b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1),
                                 uint16_t(b + 2)};
        std::copy(tri, tri + 6, &indices[j * 6]);
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices(std::move(vertices));
    mesh->set_indices(std::move(indices));
    return mesh;
}

// ---- OVideoController -----------------------------------------------------------

void OVideoController::write(io::OStream& s) const {
    io::write_int32(s, kNewest);
    Controller::write(s);
    io::write_int32(s, static_cast<int32_t>(entries.size()));
    for (const Entry& e : entries) {
        io::write_int32(s, kEntryNewest);
        io::write_int32(s, e.frame);
        io::write_int32(s, e.list);
    }
    io::write_float(s, step_time);
    io::write_int32(s, picture_width);
    io::write_int32(s, picture_height);
    io::write_int32(s, static_cast<int32_t>(lists.size()));
    for (const RectangleList& list : lists)
        write_rectangles(s, list);
}

void OVideoController::read(io::IStream& s) {
    int32_t version = 0;
    io::read_int32(s, version);
    if (!s)
        return;
    Controller::read(s);
    entries.clear();
    lists.clear();
    // List numbers from before the read no longer mean anything, so the shown list is forgotten
    // with them.
    last_list = -1;
    // The rectangles of version-1 entries, one list per entry.
    std::vector<RectangleList> entry_rectangles;
    int32_t count = 0;
    if (!read_vector_count(s, count, 8))
        return;
    for (int32_t i = 0; i < count; ++i) {
        Entry e;
        int32_t entry_version = 0;
        io::read_int32(s, entry_version);
        io::read_int32(s, e.frame);
        RectangleList rectangles;
        // The entry's own version picks its layout, independent of the controller's version.
        if (entry_version == 0) {
            e.mesh = std::make_shared<Mesh>();
            read_mesh(s, *e.mesh);
        } else if (entry_version == 1) {
            Velk::read_quad_list(s, rectangles);
        } else {
            io::read_int32(s, e.list);
        }
        if (!s)
            return;
        entries.push_back(std::move(e));
        entry_rectangles.push_back(std::move(rectangles));
    }
    io::read_float(s, step_time);
    if (version >= 1) {
        io::read_int32(s, picture_width);
        io::read_int32(s, picture_height);
    }
    // The content of this block is not kept, but it has to be consumed so that the stream stands
    // behind it for whatever is read next.
    if (version == 1) {
        int32_t unused = 0;
        if (!read_vector_count(s, unused, 16))
            return;
        for (int32_t i = 0; i < unused && s; ++i) {
            unsigned char dropped[16];
            s.read(dropped, sizeof dropped);
        }
    }
    if (!s)
        return;
    if (version >= 3) {
        if (!read_vector_count(s, count, 4))
            return;
        for (int32_t i = 0; i < count; ++i) {
            RectangleList list;
            Velk::read_quad_list(s, list);
            if (!s)
                return;
            lists.push_back(std::move(list));
        }
    } else {
        // Entry i gets list i. An entry that came with a mesh gets an empty list, but its distinct
        // number still lets mesh notice the change.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            lists.push_back(std::move(entry_rectangles[i]));
            entries[i].list = static_cast<int32_t>(i);
        }
    }
}

// Null means the present mesh stays: its list is already in use, or nothing can be built. Entries
// with lists 0, 0, 1 give a mesh, null, then a mesh. The caller keeps i below entries.size().
std::shared_ptr<Mesh> OVideoController::mesh(std::size_t i) {
    const Entry& e = entries[i];
    if (e.list == last_list)
        return nullptr;
    if (e.mesh) {
        last_list = e.list;
        return e.mesh;
    }
    if (e.list < 0 || static_cast<std::size_t>(e.list) >= lists.size())
        return nullptr;
    std::shared_ptr<Mesh> m = mesh_of_rectangles(lists[static_cast<std::size_t>(e.list)],
                                                 picture_width, picture_height,
                                                 "OVideoController::mesh");
    // Remembered only on success, so a failed build is tried again at the next call.
    if (m)
        last_list = e.list;
    return m;
}

void OVideoController::update(float t) {
    std::size_t i = 0;
    if (!video_step_at(local_time(t), step_time, i) || i >= entries.size())
        return;
    Velk::VideoImage* video = owner_video(owner());
    if (!video)
        return;
    // If the picture did not take the wanted frame, the old mesh stays, since the new rectangles
    // would cut up the wrong picture.
    if (video->set_frame(entries[i].frame) != entries[i].frame)
        return;
    // The static_cast holds because owner_video found a picture only after casting this owner to
    // Object.
    if (std::shared_ptr<Mesh> m = mesh(i))
        static_cast<a3d::Object*>(owner())->set_mesh(std::move(m));
}

// ---- MultiframeVideoController ------------------------------------------------------

MultiframeVideoController::MultiframeVideoController(std::shared_ptr<Velk::PackedFrames> d,
                                                     std::shared_ptr<Velk::VideoImage> p)
    : description(std::move(d)), picture(std::move(p)) {
    // The range covers all frames: 10 frames of 0.5 end at 5. Without a description it is empty.
    set_mode(description && description->get_loop() ? loop : clamp);
    set_begin(0);
    set_end(description ? description->get_frame_time() *
                              static_cast<float>(description->get_frame_count())
                        : 0);
}

// A repeated list returns the cached mesh here instead of null, so update can compare it with the
// one the object shows. The description must exist, which update checks first.
std::shared_ptr<Mesh> MultiframeVideoController::mesh(std::size_t i) {
    const int32_t l = description->get_quad_list_index(static_cast<int>(i));
    if (l == last_list)
        return cached_mesh;
    if (l < 0 || l >= description->get_quad_list_count())
        return nullptr;
    std::shared_ptr<Mesh> m =
        mesh_of_rectangles(description->get_quad_list(l), description->get_frame_width(),
                           description->get_frame_height(), "MultiframeVideoController::mesh");
    if (m) {
        last_list = l;
        cached_mesh = m;
    }
    return m;
}

void MultiframeVideoController::update(float t) {
    if (!description)
        return;
    std::size_t i = 0;
    if (!video_step_at(local_time(t), description->get_frame_time(), i) ||
        i >= static_cast<std::size_t>(description->get_frame_count()) || !picture)
        return;
    const int32_t frame = description->get_video_frame(static_cast<int>(i));
    if (picture->set_frame(frame) != frame)
        return;
    auto* object = dynamic_cast<a3d::Object*>(owner());
    std::shared_ptr<Mesh> m = mesh(i);
    // Comparing pointers avoids setting the same mesh again, yet puts it back if the object was
    // given another.
    if (object && m && m != object->mesh())
        object->set_mesh(std::move(m));
}

} // namespace tavik::wendle::a3d
