// The opaque pixels of a picture as ordered ranges of linear pixel indices, so
// that hit tests work without the picture's pixels.
#pragma once
#include <cstdint>
#include <map>

namespace tavik::io {
class IStream;
}

namespace Velk {

class Image;

class OpacityMap {
public:
    OpacityMap() = default;

    void Clear();
    bool HasData() const { return width != 0; }
    int GetMemorySize() const { return int(ranges.size() * 8); }
    // Whether (x, y) lies in a range; the point must lie inside the picture.
    bool Contains(int x, int y) const;
    // Rebuilds the map from the pixels of image: pixels with an alpha of at
    // least alphaThreshold are opaque, and fewer than maxGap transparent
    // pixels between opaque ones in a row count as opaque.
    void Build(Image* image, int alphaThreshold, int maxGap);
    // Reads an opacity-map file: a word that is skipped, width, height, the
    // count of ranges and the (start, end) pairs, all 32-bit little-endian.
    // Pairs are read until the first failed read; those read stay and the
    // stream is left failed.
    void Read(tavik::io::IStream& stream);

    int32_t width = 0;
    int32_t height = 0;
    // start index -> end index, both inclusive.
    std::map<int32_t, int32_t> ranges;
};

} // namespace Velk
