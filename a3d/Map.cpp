#include "a3d/Map.h"

#include "a3d/Records.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "velk/Image.h"
#include "velk/VideoImage.h"

namespace tavik::wendle::a3d {

namespace {

constexpr int32_t kMapNewest = 2;

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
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
    if (version == 1 && s) {
        unsigned char dropped[16];
        s.read(dropped, sizeof dropped);
    }
}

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

bool read_vector_count(io::IStream& s, int32_t& count, int64_t least) {
    io::read_int32(s, count);
    if (s && count == -2)
        io::read_int32(s, count);
    return s && s.check_count(count, least);
}

int32_t video_frame_at(double local_time, double frame_duration) {
    if (!(frame_duration > 0) || !std::isfinite(frame_duration) || !(local_time > 0))
        return 0;
    const double frame = std::trunc(local_time / frame_duration);
    if (!(frame < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(frame);
}

void MapVideoTextureController::update(float scene_time) {
    auto* map = dynamic_cast<Map*>(owner());
    auto* video = map ? dynamic_cast<Velk::VideoImage*>(map->image().get()) : nullptr;
    if (!video)
        return;
    const float t = local_time(scene_time);
    video->set_frame(video_frame_at(t, video->GetFrameDuration()));
}

} // namespace tavik::wendle::a3d
