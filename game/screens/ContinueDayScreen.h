// The dialog at the end of a day: one button (labelled with the next day's
// number) in the game's wooden frame, a window-sized picture that is clear
// round the frame so the field stays in sight; the button, Escape or Enter
// tells the adventure's story that the player goes on, which leaves the farm
// and closes the dialog and the day screen under it in one command pass. It
// tells once: later clicks and keys are ignored, so pops that wait for a
// running transition never pile up.
#pragma once
#include <memory>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"

namespace Velk {
class Graphics;
class Image;
}
namespace tavik::wendle {
class StringButton;
}

namespace tavik::quorvanel {

class DayCycle;
class GameSession;

class ContinueDayScreen : public QvBasicScreen {
public:
    // The story outlives the dialog.
    ContinueDayScreen(GameSession& session, DayCycle& story);
    ~ContinueDayScreen() override;

    wendle::StringButton& button() { return *button_; }
    bool closing() const { return closing_; }

    // Tells the story once, when asked to close.
    void on_calculate() override;
    void on_escape() override { request_close(); }
    void on_enter() override { request_close(); }
    void on_hide() override;
    wendle::ScreenEffect* get_push_effect() override { return &push_effect_; }

protected:
    void load_background(Velk::Graphics& g) override;

private:
    void request_close();

    DayCycle& story_;
    std::unique_ptr<wendle::StringButton> button_;
    std::shared_ptr<Velk::Image> background_;
    bool closing_ = false;
    bool closed_ = false;
    FaderPushScreenEffect push_effect_;
};

} // namespace tavik::quorvanel
