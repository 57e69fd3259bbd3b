// The layer's application object. So far it only owns the screen system;
// configuration, frame timing, the window procedure and the tick come with
// the application layer.
#pragma once
#include <memory>

#include "velk/VelkAppBase.h"

namespace tavik::screens {
class ScreenSystem;
}

namespace tavik::wendle {

class App : public Velk::VelkAppBase {
public:
    App();
    ~App() override;

    // The application's screen system.
    screens::ScreenSystem& screen_system() { return *screen_system_; }

private:
    std::unique_ptr<screens::ScreenSystem> screen_system_;
};

} // namespace tavik::wendle
