// A property holder of a rectangle (position and size) that the developer's
// visual-holders overlay can show and drag. So far the overlay does not
// exist: the holder keeps its default rectangle and registers with nothing.
#pragma once
#include <string>

#include "properties/WendlePropertyHolder.h"
#include "t/math/Vector2.h"

namespace tavik::wendle {

class RectanglePropertyHolder : public WendlePropertyHolder {
public:
    // Bound to the node at the path of the manager registered under the id;
    // the rectangle is the overlay's default (50 x 50 when not given).
    RectanglePropertyHolder(const std::string& manager_id, const std::string& path,
                            const math::Point2<int>& position = {},
                            const math::Dimensions2<int>& dimensions = {50, 50});
    ~RectanglePropertyHolder() override;

    const math::Point2<int>& default_position() const { return position_; }
    const math::Dimensions2<int>& default_dimensions() const { return dimensions_; }

    // Whether the holder takes part in the overlay now.
    virtual bool is_active() const;

private:
    math::Point2<int> position_;
    math::Dimensions2<int> dimensions_;
};

} // namespace tavik::wendle
