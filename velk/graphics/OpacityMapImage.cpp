/*
 * Answers pixel queries with opaque or transparent black from its own copy of an opacity map;
 * locks get no pixels.
 */
#include "velk/graphics/OpacityMapImage.h"

namespace Velk {

void OpacityMapImage::do_lock(Lock& lock, const Rect& rect, int) {
    lock.rect = rect;
    lock.pixels = nullptr;
    lock.pitch = 0;
}

Color OpacityMapImage::do_get_pixel(int x, int y) {
    // As unsigned values, negative coordinates turn huge and fail too.
    if (unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height) && map.Contains(x, y))
        return Color(0, 0, 0, 255);
    return Color(0, 0, 0, 0);
}

void OpacityMapImage::SetMap(const std::string& mapName, const OpacityMap& other) {
    name = mapName;
    width = other.width;
    height = other.height;
    // Given its own map, the clear below would empty the source.
    if (&other == &map)
        return;
    map.ranges.clear();
    map.width = other.width;
    map.height = other.height;
    map.ranges = other.ranges;
}

} // namespace Velk
