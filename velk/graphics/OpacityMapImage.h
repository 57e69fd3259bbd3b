// An image without pixels that answers hit tests from an opacity map.
#pragma once
#include <string>

#include "velk/graphics/Image.h"
#include "velk/graphics/OpacityMap.h"

namespace Velk {

class OpacityMapImage : public Image {
public:
    OpacityMapImage() = default;

    int GetMemorySize() override { return map.GetMemorySize(); }
    void do_lock(Lock& lock, const Rect& rect, int mode) override;
    Color do_get_pixel(int x, int y) override;

    void SetMap(const std::string& name, const OpacityMap& map);
    const OpacityMap& GetMap() const { return map; }

private:
    OpacityMap map;
};

} // namespace Velk
