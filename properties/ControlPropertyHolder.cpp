/*
 * Ties a control's position and size to a property node: construction sets up the base holder,
 * then reads both values and registers setters for later edits.
 */
#include "properties/ControlPropertyHolder.h"

#include "properties/PropertyManagerSelecter.h"
#include "properties/ValueUpdater.h"
#include "wendle/gui/Control.h"

namespace tavik::wendle {

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path)
    : ControlPropertyHolder(control, path, kLangPropertyManagerId) {}

// The base takes the manager id before the path; both are strings, so a swap would still compile.
ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(manager_id, path), control_(control) {
    bind_control();
}

ControlPropertyHolder::~ControlPropertyHolder() = default;

void ControlPropertyHolder::bind_control() {
    // The updaters copy this pointer instead of capturing the holder, so they depend only on the
    // control staying alive.
    Control* c = control_;
    get_position("position", c->position(),
                 std::make_shared<properties::PropertyValueUpdater<const math::Point2<int>&>>(
                     [c](const math::Point2<int>& p) { c->set_position(p); }));
    get_dimensions(
        "dimensions", c->dimensions(),
        std::make_shared<properties::PropertyValueUpdater<const math::Dimensions2<int>&>>(
            [c](const math::Dimensions2<int>& d) { c->set_dimensions(d); }));
}

} // namespace tavik::wendle
