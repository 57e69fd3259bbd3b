// A tooltip: a control that the screen system shows as the widget manager's
// popup where the pointer rests and takes down again when the pointer leaves
// it. This form has no frame of its own.
#pragma once
#include "wendle/gui/Control.h"

namespace tavik::wendle {

class Tooltip : public Control {
public:
    using Control::Control;
    ~Tooltip() override;

    // Runs each time the screen system takes the tooltip down.
    virtual void on_hide();
    // Subtracted from the place the screen system computes.
    virtual math::Point2<int> anchor_offset() const;
};

} // namespace tavik::wendle
