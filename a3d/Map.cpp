/*
 * Reads and writes map records, turns the names in them into pictures, and picks the video frame
 * for a moment of scene time. A record supplies the name and the frame entries; load_textures then
 * uses them to bind a video, a still or a set of frame images. While a video is bound,
 * MapVideoTextureController sets its frame from the owner map on each update. A stream failure
 * ends read_map at once and leaves the map partly filled, so a caller has to test the stream.
 */
#include "a3d/Map.h"

#include "a3d/AnimationLoader.h"
#include "a3d/Records.h"
#include "a3d/VideoControllers.h"
#include "paklib/PakInterface.h"
#include "platform/text/text.h"
#include "velk/images/PackedFrames.h"
#include "velk/video/VP8VideoImage.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "velk/graphics/Image.h"
#include "velk/video/VideoImage.h"

namespace tavik::wendle::a3d {

namespace {

// Version 2 is the first whose frame entries are whole records instead of bare names.
constexpr int32_t kMapNewest = 2;

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // tolower needs the value of an unsigned char; a plain char above 127 may be negative, which
    // is undefined there.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Least bytes of a stored frame entry: version, name length, uv, size, offset.
constexpr int64_t kFrameEntryLeast = 4 + 4 + 16 + 8 + 8;

void read_frame_entry(io::IStream& s, FrameEntry& e) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, e.name);
    for (float& v : e.uv)
        io::read_float(s, v);
    io::read_int32(s, e.size[0]);
    io::read_int32(s, e.size[1]);
    io::read_int32(s, e.frame_offset[0]);
    io::read_int32(s, e.frame_offset[1]);
    // Version 1 entries end in 16 more bytes. They must be consumed, or the next entry would be
    // read from the middle of this one.
    if (version == 1 && s) {
        unsigned char dropped[16];
        s.read(dropped, sizeof dropped);
    }
}

// Keeps the field order of read_frame_entry. Version 0 has no trailing bytes, so none are written.
void write_frame_entry(io::OStream& s, const FrameEntry& e) {
    io::write_int32(s, 0);
    io::write_string(s, e.name);
    for (const float v : e.uv)
        io::write_float(s, v);
    io::write_int32(s, e.size[0]);
    io::write_int32(s, e.size[1]);
    io::write_int32(s, e.frame_offset[0]);
    io::write_int32(s, e.frame_offset[1]);
}

} // namespace

void Map::add_frame_entry(const std::string& name) {
    FrameEntry e;
    e.name = name;
    frame_entries_.push_back(std::move(e));
}

void Map::set_alpha_only(bool on) {
    alpha_only_ = on;
    if (auto* video = dynamic_cast<Velk::VideoImage*>(image_.get()))
        video->SetAlphaOnly(on);
}

bool Map::set_texture(const std::string& name, const std::shared_ptr<Velk::Image>& image) {
    if (!frame_entries_.empty())
        return false;
    const std::size_t dot = name_.rfind('.');
    // With the name "door.png" both "DOOR.PNG" and "door" match; once load_textures has cut the
    // extension, only "door" does.
    const bool match = same_ignoring_case(name, name_) ||
                       (dot != std::string::npos && same_ignoring_case(name, name_.substr(0, dot)));
    if (match)
        image_ = image;
    return match;
}

void Map::select_frame(int32_t index) {
    frame_index_ = index;
    if (index >= 0 && static_cast<std::size_t>(index) < frame_images_.size())
        image_ = frame_images_[static_cast<std::size_t>(index)];
}

void Map::load_textures(g::ControlledObj& owner, AnimationLoaderBase& loader, const std::string& folder,
                        int report_mode) {
    folder_ = folder;
    // A map known only by its entries borrows the first entry's name, so that a video of that name
    // can be looked for.
    if (name_.empty() && !frame_entries_.empty())
        name_ = frame_entries_.front().name;
    if (const std::size_t dot = name_.rfind('.'); dot != std::string::npos)
        name_.erase(dot);
    const std::string base = folder + name_;
    std::string video_path = loader.resolve_path(base + ".ivf");
    if (!paklib::pak_file_exists(video_path.c_str())) {
        video_path.clear();
        // Without a video the frame entries win over the name. Clearing it skips the still picture
        // below and leads to the loop over the entries.
        if (!frame_entries_.empty())
            name_.clear();
    }
    if (!name_.empty() && !video_path.empty()) {
        // Lower case lets the searches for "_opt" and "_loop" below ignore case. They look at the
        // whole path, folder included.
        video_path = platform::ascii_lower(video_path);
        auto video = std::make_shared<Velk::VP8VideoImage>();
        video->SetAlphaOnly(alpha_only_);
        video->Open(video_path);
        image_ = video;
        const std::string frames_path = loader.resolve_path(base + ".frames");
        if (paklib::pak_file_exists(frames_path.c_str())) {
            auto frames = std::make_shared<Velk::PackedFrames>();
            frames->load(frames_path);
            video->SetPremultipliedAlpha(frames->get_premultiplied());
            owner.add_controller(std::make_shared<MultiframeVideoController>(frames, video));
            // set_texture refuses a map with frame entries, so dropping them lets it replace the
            // video by name.
            frame_entries_.clear();
        } else if (video_path.find("_opt") == std::string::npos) {
            // A video without a description runs from 0 to its own duration: "fire_loop" gets loop
            // mode, "fire" gets clamp, and "fire_opt" gets no controller at all.
            auto controller = std::make_shared<MapVideoTextureController>();
            controller->set_begin(0);
            controller->set_end(video->GetDuration());
            controller->set_mode(video_path.find("_loop") != std::string::npos ? g::Controller::loop
                                                                                : g::Controller::clamp);
            add_controller(controller);
        }
        return;
    }
    if (!name_.empty()) {
        image_ = TextureImageCache::get_image(name_, folder, loader, report_mode);
        return;
    }
    if (frame_entries_.empty())
        return;
    frame_images_.resize(frame_entries_.size());
    for (std::size_t i = 0; i < frame_entries_.size(); ++i)
        frame_images_[i] = TextureImageCache::get_image(frame_entries_[i].name, folder, loader, report_mode);
    // The entries are not empty here, so a front image slot exists; it stays current until
    // select_frame picks another.
    image_ = frame_images_.front();
}

void Map::write_map(io::OStream& s) const {
    io::write_int32(s, kMapNewest);
    io::write_string(s, name_);
    io::write_int32(s, static_cast<int32_t>(frame_entries_.size()));
    for (const FrameEntry& e : frame_entries_)
        write_frame_entry(s, e);
    io::write_bool(s, wrap_u_);
    io::write_bool(s, wrap_v_);
    write(s);
}

void read_map(io::IStream& s, Map& map) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, map.name_);
    if (!s)
        return;
    map.frame_entries_.clear();
    int32_t count = 0;
    if (version >= 2) {
        if (!read_vector_count(s, count, kFrameEntryLeast))
            return;
        for (int32_t i = 0; i < count; ++i) {
            FrameEntry e;
            read_frame_entry(s, e);
            if (!s)
                return;
            map.frame_entries_.push_back(std::move(e));
        }
    } else {
        // Before version 2 an entry is a name alone, at least its 4 length bytes; uv, size and
        // offset keep their zeros.
        if (!read_vector_count(s, count, 4))
            return;
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            io::read_string(s, name);
            if (!s)
                return;
            map.add_frame_entry(name);
        }
    }
    if (version >= 1) {
        io::read_bool(s, map.wrap_u_);
        io::read_bool(s, map.wrap_v_);
    } else {
        map.wrap_u_ = map.wrap_v_ = true;
    }
    map.read(s);
}

// The numbers -2, 5 and a plain 5 both give 5; a second -2 is refused as negative. On false, count
// may still hold the refused number, so callers return without using it.
bool read_vector_count(io::IStream& s, int32_t& count, int64_t least) {
    io::read_int32(s, count);
    if (s && count == -2)
        io::read_int32(s, count);
    return s && s.check_count(count, least);
}

int32_t video_frame_at(double local_time, double frame_duration) {
    // The comparisons are negated so that NaN, which fails every comparison, also ends up here.
    if (!(frame_duration > 0) || !std::isfinite(frame_duration) || !(local_time > 0))
        return 0;
    // With a frame duration of 0.5, a local time of 1.25 gives 2.5 and so frame 2.
    const double frame = std::trunc(local_time / frame_duration);
    if (!(frame < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(frame);
}

void MapVideoTextureController::update(float scene_time) {
    auto* map = dynamic_cast<Map*>(owner());
    // The image is looked up on every update because set_image, set_texture or select_frame may
    // have replaced the video since the last one.
    auto* video = map ? dynamic_cast<Velk::VideoImage*>(map->image().get()) : nullptr;
    if (!video)
        return;
    const float t = local_time(scene_time);
    video->set_frame(video_frame_at(t, video->GetFrameDuration()));
}

} // namespace tavik::wendle::a3d
