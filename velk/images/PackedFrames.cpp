/*
 * Loads frame records, and the lists of rectangles they refer to by index, from a binary stream.
 * `load` opens a pak file and hands it to `read`, which takes the fields in their stored order and
 * ends with `check_rules`. Lists, nested ones included, go through read_bounded_list, which checks
 * the count before it adds elements.
 */
#include "velk/images/PackedFrames.h"

#include <cmath>

#include "paklib/PakIFStream.h"
#include "t/Log.h"
#include "t/Stream.h"

namespace Velk {

namespace {

// Reads a list count and checks it against the bytes left, `units` bytes
// being the least an element takes. False (the stream failed) when the
// count is negative, too large, or missing.
bool read_count(tavik::io::IStream& s, int64_t units, int32_t& count) {
    count = 0;
    tavik::io::read_int32(s, count);
    if (!s)
        return false;
    // After -2 the count itself follows, so -2, 5 means five elements. This happens once: a second
    // -2 goes to check_count as it stands.
    if (count == -2) {
        tavik::io::read_int32(s, count);
        if (!s)
            return false;
    }
    return s.check_count(count, units);
}

// `units` is 12 for a frame (three int32), 28 for a quad (4 + 16 + 8 bytes) and 4 for a quad list,
// which may be a bare count. When an element fails, the loop stops with that element still in the
// list.
template <class List, class ReadElement>
void read_bounded_list(tavik::io::IStream& s, List& list, int64_t units, ReadElement read_element) {
    list.clear();
    int32_t count = 0;
    if (!read_count(s, units, count))
        return;
    for (int32_t i = 0; i < count; ++i) {
        list.emplace_back();
        read_element(s, list.back());
        if (!s)
            break;
    }
}

// Each group is read into a local array first, so a failed read leaves the fields of that group as
// they were.
void read_quad(tavik::io::IStream& s, PackedFrames::Quad& q) {
    int32_t unused = 0;
    tavik::io::read_int32(s, unused);
    int32_t rect[4] = {};
    s.read(rect, sizeof rect);
    if (!s)
        return;
    q.left = rect[0];
    q.top = rect[1];
    q.right = rect[2];
    q.bottom = rect[3];
    int32_t source[2] = {};
    s.read(source, sizeof source);
    if (!s)
        return;
    q.sourceX = source[0];
    q.sourceY = source[1];
}

} // namespace

void read_frame_list(tavik::io::IStream& s, std::vector<PackedFrames::Frame>& list) {
    read_bounded_list(s, list, 12, [](tavik::io::IStream& in, PackedFrames::Frame& f) {
        int32_t unused = 0;
        tavik::io::read_int32(in, unused);
        tavik::io::read_int32(in, f.videoFrame);
        tavik::io::read_int32(in, f.quadList);
    });
}

void read_quad_list(tavik::io::IStream& s, PackedFrames::QuadList& list) {
    read_bounded_list(s, list, 28, read_quad);
}

void PackedFrames::read(tavik::io::IStream& s) {
    int32_t version = 0;
    tavik::io::read_int32(s, version);
    read_frame_list(s, frames);
    tavik::io::read_float(s, frameTime);
    tavik::io::read_int32(s, frameWidth);
    tavik::io::read_int32(s, frameHeight);
    read_bounded_list(s, quadLists, 4, read_quad_list);
    tavik::io::read_bool(s, loop);
    // Reset first, so that version 0 data does not keep the value of an earlier read.
    premultiplied = false;
    if (version >= 1)
        tavik::io::read_bool(s, premultiplied);
    check_rules(s.name());
}

// One bad entry drops both lists: with 3 quad lists, a frame naming list 3 is out of range. When
// both are empty, time and size are not checked.
void PackedFrames::check_rules(const std::string& source) {
    if (frames.empty() && quadLists.empty())
        return;
    // The finite test is there for infinity, which would pass the comparison with 0.
    bool ok = std::isfinite(frameTime) && frameTime > 0 && frameWidth > 0 && frameHeight > 0;
    for (const Frame& f : frames)
        ok = ok && f.quadList >= 0 && size_t(f.quadList) < quadLists.size();
    for (const QuadList& l : quadLists)
        ok = ok && l.size() <= kMaxQuadsPerList;
    if (ok)
        return;
    frames.clear();
    quadLists.clear();
    tavik::log_text_entry(tavik::warning_log, "PackedFrames: ")
        << source << " breaks the packed-frames rules; no frame is used" << std::endl;
}

void PackedFrames::load(const std::string& path) {
    tavik::wendle::PakIFStream stream(path.c_str());
    read(stream);
}

} // namespace Velk
