/*
 * Writes and reads the held-key table; both sides check the bounds, so codes such as -1 or 256
 * never index it.
 */
#include "wendle/Input.h"

namespace tavik::wendle {

Input::~Input() = default;

void Input::set_key(int key, bool held) {
    if (key < 0 || key >= int(state_.keys.size()))
        return;
    state_.keys[std::size_t(key)] = held ? 1 : 0;
}

bool Input::is_key_down(int key) const {
    return key >= 0 && key < int(state_.keys.size()) && state_.keys[std::size_t(key)] == 1;
}

} // namespace tavik::wendle
