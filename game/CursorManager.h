// The game's mouse cursors. So far it remembers whether image cursors are on
// and the cursor of the attack kind that the current weapon names; the cursor
// pictures, their kinds and their drawing come with the game's shell
// services.
#pragma once
#include <string>

namespace Velk {
class Graphics;
}

namespace tavik::quorvanel {

class CursorManager {
public:
    // The cursor shown for the attack kind.
    void set_weapon_cursor(const std::string& name) { weapon_cursor_ = name; }
    const std::string& weapon_cursor() const { return weapon_cursor_; }

    // Image cursors on or off ("options/@custom_cursor").
    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // Draws the game cursor; nothing so far.
    void draw(Velk::Graphics&) {}

private:
    std::string weapon_cursor_;
    bool enabled_ = false;
};

} // namespace tavik::quorvanel
