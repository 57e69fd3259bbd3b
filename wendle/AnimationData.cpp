/*
 * Supplies the frame rectangles of a strip picture, either worked out as an even grid or read from
 * a record file, behind one lookup by index. Loading tests the stated count against the stream
 * before it appends frames, and saving writes the fields in the order loading reads them. The
 * record file's name is derived from the picture's path.
 */
#include "wendle/AnimationData.h"

#include "paklib/PakIFStream.h"
#include "paklib/PakInterface.h"
#include "t/FileStream.h"
#include "velk/graphics/Image.h"

namespace tavik::wendle {

namespace {

// One frame on file: a marker byte and six int32.
constexpr int64_t kFrameBytes = 25;

void read_frame(io::IStream& s, AnimationFrame& f) {
    uint8_t marker = 0;
    // Read to step over the byte; its value is not checked.
    io::read_uint8(s, marker);
    for (int32_t* field : {&f.left, &f.top, &f.right, &f.bottom, &f.offsetX, &f.offsetY})
        io::read_int32(s, *field);
}

} // namespace

int32_t AnimationData::frame_count() const {
    return int32_t(frames_.size());
}

const AnimationFrame& AnimationData::frame(int32_t index) const {
    if (index >= 0 && index < int32_t(frames_.size()))
        return frames_[size_t(index)];
    // Static, so the returned reference stays valid after the call.
    static AnimationFrame zero;
    zero = AnimationFrame();
    return zero;
}

AnimationRegularData::AnimationRegularData(const Velk::Image& image) {
    build(image.width, image.height, image.columns, image.rows);
}

AnimationRegularData::AnimationRegularData(const math::Point2<int>& size,
                                           const math::Point2<int>& grid) {
    build(size.x, size.y, grid.x, grid.y);
}

void AnimationRegularData::build(int width, int height, int columns, int rows) {
    if (columns < 1 || rows < 1)
        return;
    // Whole-number division: a width of 100 in 3 columns gives cells of 33, and the last pixel
    // column belongs to no frame.
    const int cell_width = width / columns;
    const int cell_height = height / rows;
    frame_size_ = {cell_width, cell_height};
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            AnimationFrame f;
            f.left = i * cell_width;
            f.top = j * cell_height;
            f.right = (i + 1) * cell_width;
            f.bottom = (j + 1) * cell_height;
            frames_.push_back(f);
        }
}

bool AnimationOptimizedData::load(const std::string& file) {
    // A load that fails before the frame loop leaves no frames; one that breaks off inside or
    // after it keeps those read so far, so the frames count only when the answer is true.
    frames_.clear();
    if (!paklib::pak_file_exists(file.c_str()))
        return false;
    PakIFStream stream(file.c_str());
    if (!stream.is_open())
        return false;
    uint8_t version = 0;
    io::read_uint8(stream, version);
    int32_t count = 0;
    io::read_int32(stream, count);
    if (stream && count == -2)
        io::read_int32(stream, count);
    if (!stream || !stream.check_count(count, kFrameBytes)) {
        stream.close();
        return false;
    }
    for (int32_t i = 0; i < count && stream; ++i) {
        frames_.emplace_back();
        read_frame(stream, frames_.back());
    }
    io::read_int32(stream, frame_size_.x);
    io::read_int32(stream, frame_size_.y);
    const bool ok = bool(stream);
    stream.close();
    return ok;
}

bool AnimationOptimizedData::save(const std::string& file) const {
    io::OFStream stream(file);
    if (!stream.is_open())
        return false;
    // The count is written directly, without the -2 mark; load takes both forms.
    io::write_uint8(stream, 0);
    io::write_int32(stream, int32_t(frames_.size()));
    for (const AnimationFrame& f : frames_) {
        io::write_uint8(stream, 0);
        for (int32_t field : {f.left, f.top, f.right, f.bottom, f.offsetX, f.offsetY})
            io::write_int32(stream, field);
    }
    io::write_int32(stream, frame_size_.x);
    io::write_int32(stream, frame_size_.y);
    const bool ok = bool(stream);
    stream.close();
    return ok;
}

std::string animation_data_path(const std::string& image_path) {
    const size_t sep = image_path.find_last_of("\\/");
    const size_t dot = image_path.rfind('.');
    // A dot counts only after the last separator: "img/cat.png" gives "img/cat_anim.dat", while
    // "a.b/cat" gives "a.b/cat_anim.dat".
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
        return image_path.substr(0, dot) + "_anim.dat";
    return image_path + "_anim.dat";
}

} // namespace tavik::wendle
