// Texture maps of the 3D scenes: the texture a material names, and once
// loaded the image the renderer binds (a still, one image per frame, or a
// video that follows the scene time), with its texture matrix and wrapping.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "g/animation/Controller.h"
#include "g/Matrix4x4.h"

namespace Velk {
class Image;
}

namespace tavik::wendle::a3d {

class AnimationLoaderBase;

struct FrameEntry {
    std::string name;
    float uv[4] = {0, 0, 0, 0}; // left, top, right, bottom in 0..1
    int32_t size[2] = {0, 0};   // width, height of the untrimmed frame
    int32_t frame_offset[2] = {0, 0};

    friend bool operator==(const FrameEntry&, const FrameEntry&) = default;
};

class Map : public g::ControlledObj {
public:
    Map() = default;
    // Clones the controllers; images are shared.
    Map(const Map& other) = default;
    // Shares the source's controllers; copies every other field.
    Map& operator=(const Map& other) = default;

    const std::string& name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    const std::vector<FrameEntry>& frame_entries() const { return frame_entries_; }
    void add_frame_entry(const std::string& name);
    void add_frame_entry(const FrameEntry& entry) { frame_entries_.push_back(entry); }
    void clear_frame_entries() { frame_entries_.clear(); }
    const std::vector<std::shared_ptr<Velk::Image>>& frame_images() const { return frame_images_; }
    void set_frame_images(std::vector<std::shared_ptr<Velk::Image>> images) {
        frame_images_ = std::move(images);
    }
    const std::shared_ptr<Velk::Image>& image() const { return image_; }
    void set_image(std::shared_ptr<Velk::Image> image) { image_ = std::move(image); }
    const std::string& folder() const { return folder_; }
    int32_t frame_index() const { return frame_index_; }
    bool wrap_u() const { return wrap_u_; }
    bool wrap_v() const { return wrap_v_; }
    void set_wrap(bool u, bool v) {
        wrap_u_ = u;
        wrap_v_ = v;
    }
    bool alpha_only() const { return alpha_only_; }
    // Also marks a video shown now.
    void set_alpha_only(bool on = true);
    const g::Matrix4x4& texture_matrix() const { return texture_matrix_; }
    void set_texture_matrix(const g::Matrix4x4& m) { texture_matrix_ = m; }

    // Binds `image` when the map has no frame entries and `name` is its
    // name, with or without the extension, ignoring case.
    bool set_texture(const std::string& name, const std::shared_ptr<Velk::Image>& image);
    // Stores the index; shows that frame image when there is one (else the
    // current image stays).
    void select_frame(int32_t index);

    int32_t memory_size() const { return 218 + static_cast<int32_t>(name_.size()); }

    // Gives the map its pictures from the folder (which carries its own
    // trailing "/"): a video named after the map (driven by a controller on
    // the map, or by one on the owner when a ".frames" description is
    // beside it), else the still picture of its name, else one picture per
    // frame entry. The name loses its extension.
    void load_textures(g::ControlledObj& owner, AnimationLoaderBase& loader, const std::string& folder,
                       int report_mode);

    // The map record; read_map is its reader.
    void write_map(io::OStream& s) const;
    friend void read_map(io::IStream& s, Map& map);

private:
    std::string name_;
    std::vector<FrameEntry> frame_entries_;
    std::vector<std::shared_ptr<Velk::Image>> frame_images_;
    std::shared_ptr<Velk::Image> image_;
    std::string folder_;
    int32_t frame_index_ = 0;
    bool wrap_v_ = true;
    bool wrap_u_ = true;
    bool alpha_only_ = false;
    g::Matrix4x4 texture_matrix_;
};

// Reads a map record into the map (versions 0 to 2; newer read as 2).
void read_map(io::IStream& s, Map& map);

// Shows the frame of its owner map's video that the local time falls on.
class MapVideoTextureController : public g::Controller {
public:
    void update(float scene_time) override;
};

// The frame a video shows at a local time: 0 for a frame duration that is
// not above 0 or not finite, and for times before 0; saturated at int32.
int32_t video_frame_at(double local_time, double frame_duration);

} // namespace tavik::wendle::a3d
