// A screen's push or pop effect and the control that shows it. While a
// screen's effect plays, the screen's effect control sits in the widget
// manager in the root control's place: it updates and draws the effect and
// claims every event. The screen subclass that returns an effect owns it;
// the basic screen and the effect control only point to it.
#pragma once
#include "wendle/gui/Control.h"

namespace tavik::wendle {

class BasicScreen;

class ScreenEffect {
public:
    explicit ScreenEffect(BasicScreen* screen) : screen_(screen) {}
    virtual ~ScreenEffect();
    // Called once when the effect has ended.
    virtual void finish();
    // Called once when the screen starts the effect.
    virtual void start();
    // Polled every calculate of the screen; the first false ends the effect.
    virtual bool is_running();
    virtual void update(float dt);
    virtual void draw(Velk::Graphics& g);

    BasicScreen* screen() const { return screen_; }
    Control* control() const { return control_; }
    void set_control(Control* control) { control_ = control; }
    void set_started(bool started) { started_ = started; }
    bool is_started() const { return started_; }

private:
    BasicScreen* screen_;
    Control* control_ = nullptr;
    bool started_ = false;
};

class ScreenEffectControl : public Control {
public:
    explicit ScreenEffectControl(ScreenEffect* effect = nullptr) : effect_(effect) {}

    void set_effect(ScreenEffect* effect) { effect_ = effect; }
    ScreenEffect* effect() const { return effect_; }

    AcceptResult accept_event(const events::Event& event) override;
    ProcessResult process_event(const events::Event& event) override;
    void on_update(float dt) override;
    void on_draw(Velk::Graphics& g) override;

private:
    ScreenEffect* effect_;
};

} // namespace tavik::wendle
