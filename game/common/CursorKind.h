// What the pointer means where it stands: the kinds of the game's mouse
// cursors, the one list every caller names them by. The field, the plants,
// the shop's items and the screens answer a kind; the cursor manager
// (game/shell/CursorManager.h) shows each kind's picture and framework
// cursor. The values are the positions in the cursor manager's table.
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
