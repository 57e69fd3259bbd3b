/*
 * Keeps a position and a size next to the node binding, which the base class builds from the
 * manager id and the path. No setter exists, and is_active answers true unless a subclass
 * overrides it.
 */
#include "properties/RectanglePropertyHolder.h"

namespace tavik::wendle {

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& manager_id,
                                                 const std::string& path,
                                                 const math::Point2<int>& position,
                                                 const math::Dimensions2<int>& dimensions)
    : WendlePropertyHolder(manager_id, path), position_(position), dimensions_(dimensions) {}

RectanglePropertyHolder::~RectanglePropertyHolder() = default;

bool RectanglePropertyHolder::is_active() const {
    return true;
}

} // namespace tavik::wendle
