// What the pointer means where it stands: the kinds of the game's mouse
// cursors. The field answers a kind for a point; the cursor manager
// (game/shell/CursorManager.h), which takes the kinds by their numbers,
// shows each kind's picture and framework cursor. The numbers are those the
// property files and the cursor manager's table use.
#pragma once
#include <cstdint>

namespace tavik::quorvanel {

enum class CursorKind : int32_t {
    none = 0, // nothing to do here: the field shows normal
    normal = 1,
    gather_product = 2,
    select = 3,
    select_helper = 4,
    pour = 5,
    attack = 6,
    buy = 7,
    sell = 8,
    talk = 9,
};

} // namespace tavik::quorvanel
