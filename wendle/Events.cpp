/*
 * Gives each event its own handled mark and answers modifier-key queries through the shared input,
 * so answers follow its state when asked, not when the event was made.
 */
#include "wendle/Events.h"

#include "platform/window/keys.h"

namespace tavik::wendle {

namespace events {

// The cell always exists, holding null until handled, so handled() can dereference it unchecked.
Event::Event() : mark_(std::make_unique<Control*>(nullptr)) {}
Event::Event(Control* handled) : mark_(std::make_unique<Control*>(handled)) {}
Event::~Event() = default;

} // namespace events

bool BasicEvent::any_modifier_down() const {
    // The virtual-key codes of shift, control, alt, left Windows and right Windows.
    for (int key : {16, 17, 18, 91, 92})
        if (is_key_down(key))
            return true;
    return false;
}

bool BasicEvent::modifiers_down(const ModifierMask& mask) const {
    // One named key is enough: a shift and control mask passes with shift alone. An empty mask
    // gives false.
    return (mask.shift && is_key_down(VK_SHIFT)) || (mask.control && is_key_down(VK_CONTROL)) ||
           (mask.alt && is_key_down(VK_MENU)) ||
           (mask.windows && (is_key_down(VK_LWIN) || is_key_down(VK_RWIN)));
}

} // namespace tavik::wendle
