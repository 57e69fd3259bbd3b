// The game's mouse cursors. So far it remembers the cursor of the attack
// kind that the current weapon names; the cursor pictures and kinds come
// with the application shell.
#pragma once
#include <string>

namespace tavik::quorvanel {

class CursorManager {
public:
    // The cursor shown for the attack kind.
    void set_weapon_cursor(const std::string& name) { weapon_cursor_ = name; }
    const std::string& weapon_cursor() const { return weapon_cursor_; }

private:
    std::string weapon_cursor_;
};

} // namespace tavik::quorvanel
