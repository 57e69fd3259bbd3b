// A rectangle property holder that pushes its node's "position" and
// "dimensions" into a control: the control takes the stored rectangle at
// once and follows every later edit of the node. The control owns its holder
// and outlives it.
#pragma once
#include <string>

#include "properties/RectanglePropertyHolder.h"

namespace tavik::wendle {

class Control;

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
    void bind_control();

private:

    Control* control_;
};

} // namespace tavik::wendle
