/*
 * Reduces a picture to ordered runs of opaque pixels, numbered row by row, and answers point
 * queries from them. Build derives the runs from pixel alpha, while Read loads them from a stream;
 * both drop the earlier runs first. Contains needs only the width and the runs.
 */
#include "velk/graphics/OpacityMap.h"

#include "t/ByteReader.h"
#include "t/Stream.h"
#include "velk/graphics/Image.h"

namespace Velk {

void OpacityMap::Clear() {
    width = 0;
    height = 0;
    ranges.clear();
}

bool OpacityMap::Contains(int x, int y) const {
    const int64_t i = int64_t(width) * y + x;
    // upper_bound finds the first range starting past i, so the one before it is tested: with 3-7
    // and 12-15, i = 9 steps back to 3-7 and fails on its end.
    auto it = ranges.upper_bound(int32_t(i));
    if (it == ranges.begin())
        return false;
    --it;
    return it->first <= i && i <= it->second;
}

void OpacityMap::Build(Image* image, int alphaThreshold, int maxGap) {
    width = image->GetWidth();
    height = image->GetHeight();
    ranges.clear();
    Image::Lock lock(image, Rect(0, 0, width, height), Image::LockRead);
    if (!lock.pixels)
        return;
    const uint32_t* p = lock.pixels;
    int32_t start = -1;
    int32_t end = 0;
    int gap = 0;
    for (int y = 0; y < height; ++y) {
        bool rowStart = true;
        for (int x = 0; x < width; ++x, ++p) {
            if (int(*p >> 24) < alphaThreshold) {
                ++gap;
                continue;
            }
            const int32_t i = width * y + x;
            if (start < 0) {
                start = i;
            } else if (gap > 0 && (gap >= maxGap || rowStart)) {
                // With maxGap 3, opaque pixels at x = 2 and 5 share a range, but 2 and 6 do not.
                // Any gap before a row's first opaque pixel splits, while runs touching across the
                // row edge stay joined.
                ranges[start] = end;
                start = i;
            }
            end = i;
            gap = 0;
            rowStart = false;
        }
    }
    // The last range has no later pixel to close it.
    if (start >= 0)
        ranges[start] = end;
}

namespace {

bool ReadInt32(tavik::io::IStream& stream, int32_t& value) {
    uint8_t b[4];
    stream.read(b, sizeof b);
    if (stream.fail())
        return false;
    value = int32_t(tavik::load_le<uint32_t>(b));
    return true;
}

} // namespace

void OpacityMap::Read(tavik::io::IStream& stream) {
    Clear();
    int32_t value = 0, count = 0;
    if (!ReadInt32(stream, value) || !ReadInt32(stream, value))
        return;
    width = value;
    if (!ReadInt32(stream, value))
        return;
    height = value;
    if (!ReadInt32(stream, count))
        return;
    // The count only bounds the loop; nothing is sized from it.
    for (int32_t k = 0; k < count; ++k) {
        int32_t start = 0, end = 0;
        if (!ReadInt32(stream, start) || !ReadInt32(stream, end))
            return;
        ranges[start] = end;
    }
}

} // namespace Velk
