// The tooltip the game uses for texts: a static text wrapped to a maximum
// width (a third of the application's width unless set) inside the frame.
// The text is the language skin's text at path + "/text" when none is
// given, the language text a given text names when one exists, else the
// text itself; the font and colour come from the skin under the path. A
// click on it runs its click handler when one is set.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "wendle/gui/tooltips/Tooltip.h"

namespace Velk {
class Font;
}

namespace tavik::wendle {

class StaticText;

class TextTooltip : public Tooltip {
public:
    TextTooltip(const std::string& path, const std::wstring& text);
    TextTooltip(const std::string& path, std::shared_ptr<Velk::Font> font,
                const std::wstring& text);
    ~TextTooltip() override;

    const std::wstring& text() const;
    void set_text(const std::wstring& text);
    void set_margins(int left, int top, int right, int bottom);
    // 0: a third of the application's width.
    void set_max_width(int width);
    void set_on_click(std::function<void()> handler);
    StaticText& static_text();

    // Select presses only; a press over the tooltip runs the click handler.
    AcceptResult accept_event(const events::Event& event) override;
    ProcessResult process_event(const events::Event& event) override;

private:
    void relayout_text();

    struct TextImpl;
    std::unique_ptr<TextImpl> text_impl_;
};

std::shared_ptr<TextTooltip> make_text_tooltip(const std::string& path, const std::wstring& text);
std::shared_ptr<TextTooltip> make_text_tooltip(const std::string& path,
                                               std::shared_ptr<Velk::Font> font,
                                               const std::wstring& text);

} // namespace tavik::wendle
