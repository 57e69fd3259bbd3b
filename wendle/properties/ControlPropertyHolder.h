// The holder every property-editable control makes for its name: the
// control takes its node's "position" and "dimensions" (defaults (0, 0) and
// 50 x 50) at once and follows every later edit of the node. Its size is
// the control's own. The control owns its holder and outlives it.
#pragma once
#include <string>

#include "wendle/properties/RectanglePropertyHolder.h"

namespace tavik::wendle {

class ControlPropertyHolder : public RectanglePropertyHolder {
public:
    // In the language property manager.
    ControlPropertyHolder(Control* control, const std::string& path);
    ControlPropertyHolder(Control* control, const std::string& path,
                          const std::string& manager_id);
    ~ControlPropertyHolder() override;

    Control* control() const { return control_; }
    // Reads "position" and "dimensions" with the control's current values
    // as defaults and registers the control's setters as their updaters.
    void bind_control() { bind_control_rectangle(*control_); }
    using RectanglePropertyHolder::get_dimensions;
    math::Dimensions2<int> get_dimensions() override;
    math::Point2<int> current_position() override;
    // The control is property-editable, visible and on the top screen.
    bool is_shown() override;

private:
    Control* control_;
};

} // namespace tavik::wendle
