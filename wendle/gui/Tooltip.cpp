/*
 * Gives tooltips their defaults: hiding does nothing and the place is unshifted.
 */
#include "wendle/gui/Tooltip.h"

namespace tavik::wendle {

Tooltip::~Tooltip() = default;

void Tooltip::on_hide() {}

math::Point2<int> Tooltip::anchor_offset() const {
    return {0, 0};
}

} // namespace tavik::wendle
