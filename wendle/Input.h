// The input state that events read: the cursor position in game space (800
// by 600) and a table of held keys by virtual-key code. The input processor
// writes it; events only read it. Codes outside the table's 256 entries are
// never held: writing them changes nothing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "t/math/Vector2.h"

namespace tavik::wendle {

class Input {
public:
    Input() = default;
    virtual ~Input();

    math::Point2<int> position() const { return {state_.x, state_.y}; }
    void set_position(const math::Point2<int>& point) {
        state_.x = point.x;
        state_.y = point.y;
    }
    void move_by(const math::Vector2<int>& delta) {
        state_.x += delta.x;
        state_.y += delta.y;
    }
    void set_key(int key, bool held);
    bool is_key_down(int key) const;

private:
    struct State {
        int32_t x = 0;
        int32_t y = 0;
        std::array<uint8_t, 256> keys{};
    };
    State state_;
};

// Which modifier keys a test names: shift (16), control (17), alt (18),
// windows (91 or 92).
struct ModifierMask {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool windows = false;

    ModifierMask() = default;
    ModifierMask(bool s, bool c, bool a, bool w) : shift(s), control(c), alt(a), windows(w) {}
    static ModifierMask all() { return {true, true, true, true}; }
};

} // namespace tavik::wendle
