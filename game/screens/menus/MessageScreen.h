// The game's modal message box: a text with an OK button, or with Yes and
// No, faded in over the current screen. The chosen answer goes to the
// opener's callback (at most once per click or key), and the box then queues
// its own pop, after whatever the callback queued.
//
// A text taller than its place grows the roll downwards, up to the
// window's height, and the buttons move down with it.
//
// The ok set is OK alone (Enter and Escape answer ok); the yes_no set is Yes
// and No (Enter answers yes, Escape no). A set outside these two is refused
// with tavik::Exception "unknown button set type" by the constructor and the
// two keys. The sets and the answers are kinds of their own, so an answer
// never passes for a set. Main thread only.
#pragma once
#include <cstdint>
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
    // The answers, one for each button.
    enum class ButtonType : int32_t { ok = 0, yes = 1, no = 2 };
    // The buttons shown.
    enum class ButtonSet : int32_t { ok = 0, yes_no = 1 };
    using Callback = std::function<void(ButtonType answer)>;

    MessageScreen(wendle::App& app, ButtonSet button_set, const std::wstring& text,
                  Callback callback = {});
    ~MessageScreen() override;

    ButtonSet button_set() const { return button_set_; }
    const std::wstring& text() const { return text_; }
    // Relabels the OK, Yes or No button; a type outside the three does
    // nothing.
    void set_button_text(ButtonType type, const std::wstring& text);
    wendle::StringButton* button(ButtonType type) const;

    void on_escape() override;
    void on_enter() override;
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

private:
    void answer(ButtonType value);
    // A key's answer: yes_no_answer for the yes_no set, ok for the ok set.
    void answer_key(ButtonType yes_no_answer);
    void fit_roll_to_text();

    wendle::App& app_;
    Callback callback_;
    ButtonSet button_set_;
    std::wstring text_;
    std::unique_ptr<wendle::TextSpotProp> text_spot_;
    std::unique_ptr<wendle::StringButton> ok_button_, yes_button_, no_button_;
    FaderPushScreenEffect fader_;
};

} // namespace tavik::quorvanel
