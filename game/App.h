// The game's application object. So far the layer's application with the
// game's cursor manager; the window, start-up and shutdown come with the
// application shell.
#pragma once
#include "game/CursorManager.h"
#include "wendle/App.h"

namespace tavik::quorvanel {

class App : public wendle::App {
public:
    CursorManager& cursor_manager() { return cursor_manager_; }

private:
    CursorManager cursor_manager_;
};

} // namespace tavik::quorvanel
