// The cursor events a test sends straight to a control's input steps: each
// places the pointer, then hands the control one move, press or release.
#pragma once
#include "wendle/Events.h"
#include "wendle/gui/Control.h"
#include "wendle/Input.h"

namespace tavik::test {

struct PointerInput {
    bool move(wendle::Control& c, int x, int y) {
        input.set_position({x, y});
        wendle::PositionEvent e(&input, {0, 0});
        return bool(c.handle_event(e));
    }
    bool press(wendle::Control& c, int x, int y, bool is_double = false) {
        input.set_position({x, y});
        wendle::SelectPressEvent e(&input, is_double);
        return bool(c.handle_event(e));
    }
    bool release(wendle::Control& c, int x, int y) {
        input.set_position({x, y});
        wendle::SelectReleaseEvent e(&input);
        return bool(c.handle_event(e));
    }

    wendle::Input input;
};

} // namespace tavik::test
