// Input for tests of the application base as the window delivers it: SDL
// events pushed for the main window (dummy video driver), then one message
// pass of the loop with its deferred input.
#pragma once
#include <SDL.h>

#include "platform/window/sdl_window.h"
#include "velk/app/VelkAppBase.h"

namespace qv_test {

inline Uint32 main_window_id(Velk::VelkAppBase& app) {
    return SDL_GetWindowID(platform::sdl_window_of(app.mMainWindow));
}

inline void push_key(Velk::VelkAppBase& app, SDL_Scancode sc, SDL_Keycode sym, bool down,
                     Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = main_window_id(app);
    e.key.keysym = {sc, sym, mod, 0};
    SDL_PushEvent(&e);
}

// One message pass: the pushed events, then the deferred input.
inline void message_pass(Velk::VelkAppBase& app) {
    app.mUpdateState = Velk::UPDATESTATE_MESSAGES;
    bool updated;
    app.UpdateAppStep(&updated);
}

} // namespace qv_test
