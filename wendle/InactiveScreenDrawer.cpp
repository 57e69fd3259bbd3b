/*
 * Answers null for every screen, so a caller gets no drawer.
 */
#include "wendle/InactiveScreenDrawer.h"

namespace tavik::wendle {

std::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen*) {
    return nullptr;
}

} // namespace tavik::wendle
