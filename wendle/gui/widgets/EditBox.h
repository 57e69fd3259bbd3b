// A one-line text entry: the framework's edit widget (text, caret,
// selection, keys) styled from the language skin under its path —
// rectangle, font "/font" (without one the edit widget makes its default
// system font at its first draw), an optional background picture (the
// path as resource id) and colours "background", "border", "text",
// "hilite", "hilite_text" — and added to a parent widget. It takes keys
// from the widget manager's focus. A change of the text is reported once
// per frame at most, at the update after it. Every edit box has an id of
// its own registry (first id 1, never reused) through which the edit
// widget's reports reach it.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "velk/widgets/edit/EditWidget.h"

namespace Velk {
class WidgetContainer;
}

namespace tavik::wendle {

class EditBox : public Velk::EditWidget {
public:
    EditBox(Velk::WidgetContainer* parent, const std::string& skin_path);
    // The edit widget's own rectangle, font and colours.
    explicit EditBox(Velk::WidgetContainer* parent);
    // Leaves the registry and its parent.
    ~EditBox() override;

    void focus();
    const std::wstring& text() const { return GetText(); }
    // Caret at the end, no selection, the view back at the start.
    void set_text(const std::wstring& text);
    void set_max_chars(int max_chars) { maxChars = max_chars; }
    void set_max_pixels(int max_pixels) { maxPixels = max_pixels; }

    void set_background_color(const Velk::Color& color) { SetColor(0, color); }
    void set_border_color(const Velk::Color& color) { SetColor(1, color); }
    void set_text_color(const Velk::Color& color) { SetColor(2, color); }
    void set_hilite_color(const Velk::Color& color) { SetColor(3, color); }
    void set_hilite_text_color(const Velk::Color& color) { SetColor(4, color); }
    void set_font(std::shared_ptr<Velk::Font> font);
    const std::shared_ptr<Velk::Font>& edit_font() const { return font; }
    void set_background_image(std::shared_ptr<Velk::Image> image);

    void set_on_text_entered(const std::function<void(const std::wstring&)>& handler);
    void set_on_text_changed(const std::function<void()>& handler);
    // Refused characters never enter the text; empty accepts every one.
    void set_char_filter(const std::function<bool(wchar_t)>& filter);

    // Passes the current text to on_text_entered when it is set.
    void text_entered();

    void Update() override;
    void Draw(Velk::Graphics& g) override;
    void KeyChar(wchar_t c) override;

    virtual bool accepts_key(int key);
    virtual bool accepts_char(wchar_t c);
    virtual bool accepts_text(const std::wstring& text);

    // The edit box registered under the id, or null.
    static EditBox* find(int id);

private:
    void read_style();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
