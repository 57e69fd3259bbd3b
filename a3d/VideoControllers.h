// Controllers that show an atlas video on a scene object: each step of the
// animation names a video frame and a list of rectangles cut from it, and
// the object gets a mesh of those rectangles once that frame is on show.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "g/animation/Controller.h"
#include "velk/images/PackedFrames.h"

namespace Velk {
class VideoImage;
}

namespace tavik::wendle::a3d {

class Mesh;
class Object;

// x0, y0, x1, y1 in mesh pixels; sx, sy the top-left corner in the picture.
using Rectangle = Velk::PackedFrames::Quad;
using RectangleList = Velk::PackedFrames::QuadList;

// Lists longer than this use their first rectangles only: 16-bit indices.
inline constexpr std::size_t kMaxMeshRectangles = 16384;

// Two triangles a rectangle, texture coordinates over a W x H picture; null
// for a picture without size.
std::shared_ptr<Mesh> mesh_of_rectangles(const RectangleList& list, int32_t width, int32_t height,
                                         const char* scope);

class OVideoController : public g::Controller {
public:
    struct Entry {
        int32_t frame = 0;
        int32_t list = 0;
        std::shared_ptr<Mesh> mesh; // version-0 entries only
    };

    void write(io::OStream& s) const override;
    void read(io::IStream& s) override;
    void update(float t) override;
    // The mesh for step i, or null when the list did not change (or is
    // not there).
    std::shared_ptr<Mesh> mesh(std::size_t i);

    std::vector<Entry> entries;
    std::vector<RectangleList> lists;
    float step_time = 0;
    int32_t picture_width = 0;
    int32_t picture_height = 0;
    int32_t last_list = -1;
};

class MultiframeVideoController : public g::Controller {
public:
    MultiframeVideoController() = default;
    MultiframeVideoController(std::shared_ptr<Velk::PackedFrames> description,
                              std::shared_ptr<Velk::VideoImage> picture);

    void update(float t) override;
    // The mesh for step i (the cached one while the list stays).
    std::shared_ptr<Mesh> mesh(std::size_t i);

    std::shared_ptr<Velk::PackedFrames> description;
    std::shared_ptr<Velk::VideoImage> picture;
    std::shared_ptr<Mesh> cached_mesh;
    int32_t last_list = -1;
};

// The step a local time falls in; false for a step time that is not above 0
// or not finite, and for times before 0 or that are not numbers.
bool video_step_at(float local_time, float step_time, std::size_t& step);

} // namespace tavik::wendle::a3d
