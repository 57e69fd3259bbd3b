// The game's modal message box: a text with an OK button, or with Yes and
// No, faded in over the current screen. The chosen answer goes to the
// opener's callback (at most once per click or key), and the box then queues
// its own pop, after whatever the callback queued.
//
// A text taller than its place grows the roll downwards, up to the
// window's height, and the buttons move down with it.
//
// Button set 0 is OK alone (Enter and Escape answer ok); set 1 is Yes and
// No (Enter answers yes, Escape no). Any other set is refused with
// tavik::Exception "unknown button set type" by the constructor and the two
// keys. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"

namespace tavik::wendle {
class App;
class StringButton;
class TextSpotProp;
}

namespace tavik::quorvanel {

class MessageScreen : public QvBasicScreen {
public:
    enum ButtonType { ok = 0, yes = 1, no = 2 };
    using Callback = std::function<void(int answer)>;

    MessageScreen(wendle::App& app, int button_set, const std::wstring& text, Callback callback = {});
    ~MessageScreen() override;

    int button_set() const { return button_set_; }
    const std::wstring& text() const { return text_; }
    // Relabels the OK (0), Yes (1) or No (2) button; other types do nothing.
    void set_button_text(int type, const std::wstring& text);
    wendle::StringButton* button(int type) const;

    void on_escape() override;
    void on_enter() override;
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

private:
    void answer(int value);
    void fit_roll_to_text();

    wendle::App& app_;
    Callback callback_;
    int button_set_;
    std::wstring text_;
    std::unique_ptr<wendle::TextSpotProp> text_spot_;
    std::unique_ptr<wendle::StringButton> ok_button_, yes_button_, no_button_;
    FaderPushScreenEffect fader_;
};

} // namespace tavik::quorvanel
