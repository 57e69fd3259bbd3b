// The message box screen: a text with a set of answer buttons over the
// current screen. For now it keeps its button set and text, draws nothing,
// and Enter or Escape closes it (calling back with answer 0).
#pragma once
#include <functional>
#include <string>

#include "wendle/gui/BasicScreen.h"

namespace tavik::wendle {
class App;
}

namespace tavik::quorvanel {

class MessageScreen : public wendle::BasicScreen {
public:
    using Callback = std::function<void(int answer)>;

    // button_set 0: a single confirmation button.
    MessageScreen(wendle::App& app, int button_set, const std::wstring& text, Callback callback = {});

    int button_set() const { return button_set_; }
    const std::wstring& text() const { return text_; }

    void on_escape() override;
    void on_enter() override;

private:
    void answer(int value);

    wendle::App& app_;
    int button_set_;
    std::wstring text_;
    Callback callback_;
};

} // namespace tavik::quorvanel
