/*
 * Ties a rectangle property holder to one control, answering the base class's questions about
 * size, position and visibility straight from the control, so no copy kept here can go stale.
 */
#include "wendle/properties/ControlPropertyHolder.h"

#include "wendle/gui/Control.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace tavik::wendle {

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path)
    : ControlPropertyHolder(control, path, kLangPropertyManagerId) {}

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(manager_id, path), control_(control) {
    // Runs once control_ is set, because binding dereferences it; the control must therefore not
    // be null.
    bind_control();
}

ControlPropertyHolder::~ControlPropertyHolder() = default;

math::Dimensions2<int> ControlPropertyHolder::get_dimensions() {
    return control_->dimensions();
}

math::Point2<int> ControlPropertyHolder::current_position() {
    return control_->absolute_position();
}

bool ControlPropertyHolder::is_shown() {
    return control_->is_property_editable() && control_->is_visible() &&
           control_->is_on_top_screen();
}

} // namespace tavik::wendle
