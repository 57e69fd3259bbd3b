// The game's screen system: the layer's, plus the invisible cursor control
// over the whole game area, kept above every screen, which hands the cursor
// position to the cursor manager; and, every frame, the system cursor hidden
// over the game area while image cursors are on.
#pragma once
#include <memory>

#include "wendle/gui/Control.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace Velk {
class VelkAppBase;
class Widget;
} // namespace Velk

namespace tavik::quorvanel {

class CursorManager;
class FarmScreenSystem;

class CursorCtrl : public wendle::Control {
public:
    // The flag or-ed into the control's flag word.
    static constexpr uint32_t kFlag = 0x10;
    CursorCtrl(CursorManager& cursors, FarmScreenSystem& owner);

    // Position events only.
    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    // Hands the position to the cursor manager; never handled, so the
    // controls below get the event too.
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    // The control's widget as the widget manager lists it.
    Velk::Widget* cursor_widget() const;

    bool system_cursor_shown = true;
    bool attached = false;

private:
    CursorManager& cursors_;
    FarmScreenSystem& owner_;
};

class FarmScreenSystem : public wendle::ScreenSystem {
public:
    FarmScreenSystem(Velk::VelkAppBase& app, CursorManager& cursors);
    ~FarmScreenSystem() override;

    void on_screen_switched_to(const std::shared_ptr<screens::Screen>& screen) override;
    void on_screen_pushed(const std::shared_ptr<screens::Screen>& screen) override;
    // Every frame, after the screens' updates.
    void on_calculate() override;

    // Puts the cursor control over the game area and on top of every widget
    // (when image cursors are on); answers whether it is attached.
    bool raise_cursor_control();
    CursorCtrl& cursor_control() { return control_; }

private:
    // Hides the system cursor over the game area, shows it elsewhere.
    void update_system_cursor();

    Velk::VelkAppBase& app_;
    CursorManager& cursors_;
    CursorCtrl control_;
};

} // namespace tavik::quorvanel
