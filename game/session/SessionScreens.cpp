#include "game/session/SessionScreens.h"

namespace tavik::quorvanel {
namespace {

SessionScreens* g_screens = nullptr;

} // namespace

SessionScreens::~SessionScreens() = default;

SessionScreens* session_screens() {
    return g_screens;
}

void set_session_screens(SessionScreens* screens) {
    g_screens = screens;
}

} // namespace tavik::quorvanel
