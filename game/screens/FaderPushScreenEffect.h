// The push effect of the game's dialogs: over its duration (0.25 s for every
// dialog) the screens below are veiled to half black and the dialog, captured
// once when the effect starts, fades in centred on the application's area.
//
// The fade advances by one fixed step per calculate of the dialog (the
// application's update step, at least 1 ms, read once at construction), so
// it takes the same number of steps whatever the frame time. The dialog
// holds its fader as a member and returns it from get_push_effect; the same
// fader serves every push, capturing the dialog anew each time.
#pragma once
#include <memory>

#include "wendle/gui/BasicScreen.h"

namespace Velk {
class MemoryImage;
}

namespace tavik::wendle {
class App;
}

namespace tavik::quorvanel {

class FaderPushScreenEffect : public wendle::PushScreenEffect {
public:
    FaderPushScreenEffect(wendle::BasicScreen* screen, wendle::App& app, float duration_seconds);
    ~FaderPushScreenEffect() override;

    // Frees the captured dialog.
    void finish() override;
    // Progress 0 and a new capture of the screen's root control.
    void start() override;
    // Advances by one step, never past 1; true while progress is below 1.
    bool update();
    // The screen polls this once per calculate: each poll is one step.
    bool is_running() override { return update(); }
    // The per-frame hook of the effect control: the fade does not follow
    // the frame time.
    void update(float) override {}
    // The veil over the whole area, then the capture centred on it.
    void draw(Velk::Graphics& g) override;

    float progress() const { return progress_; }
    float step_seconds() const { return step_; }
    const Velk::MemoryImage* captured() const { return image_.get(); }

private:
    wendle::App& app_;
    float step_;
    std::unique_ptr<Velk::MemoryImage> image_;
    float progress_ = 0;
    float rate_;
};

} // namespace tavik::quorvanel
