// The pause over the day screen: a full-window picture ("data/game/pause_back",
// stretched) with one centred text. A left button release anywhere or the
// space key clears the application's pause request and closes it; Escape,
// Enter and the right button do nothing.
#pragma once
#include <memory>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "wendle/gui/Control.h"

namespace Velk {
class Image;
}
namespace tavik::wendle {
class App;
class TextSpot;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class PauseScreen : public QvBasicScreen {
public:
    class InputHandler : public wendle::Control {
    public:
        InputHandler(Control* parent, wendle::App& app, PauseScreen& screen);
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        wendle::App& app_;
        PauseScreen& screen_;
    };

    explicit PauseScreen(wendle::App& app);
    ~PauseScreen() override;

    wendle::TextSpot& text() { return *text_; }

    void on_hide() override;
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &push_effect_; }
    void load_background(Velk::Graphics& g) override;

private:
    std::unique_ptr<wendle::TextSpot> text_;
    std::shared_ptr<InputHandler> input_handler_;
    FaderPushScreenEffect push_effect_;
    std::shared_ptr<Velk::Image> background_;
};

} // namespace tavik::quorvanel
