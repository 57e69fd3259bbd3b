// A static control that shows one text spot sized to the control, with its
// font and colour from the control's property node (or from the skin), and
// an optional reveal of a few characters at a time: every interval
// chars_per_step more characters show in full colour while the next
// chars_per_step fade in over the interval. The reveal advances only when the
// owner calls update_reveal.
//
// An interval that is not a positive, finite number switches the reveal off
// (a property file may hold anything). Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "velk/graphics/Color.h"
#include "wendle/gui/statics/BasicStatic.h"

namespace Velk {
class Font;
}

namespace tavik::wendle {

class TextSpot;

// With true, static texts made from a skin path bind their font and colour
// (and their size) as editable properties of their node, and follow every
// later edit; with false they read them once from the skin. The program
// turns it on before its application exists.
void set_static_text_property_binding(bool on);

class StaticText : public BasicStatic {
public:
    StaticText();
    explicit StaticText(Control* parent);
    // With a skin path, the font, colour and size come from the property
    // node of the path (or the skin, while property layout is off).
    StaticText(Control* parent, const std::string& skin_path);
    explicit StaticText(const std::string& skin_path);
    ~StaticText() override;

    // Restarts a running reveal.
    void set_text(const std::wstring& text);
    const std::wstring& text() const;
    void set_font(std::shared_ptr<Velk::Font> font);
    const std::shared_ptr<Velk::Font>& font() const;
    void set_color(const Velk::Color& color);
    TextSpot& text_spot();

    // Sizes the control to its laid-out text.
    void fit_to_text();

    void start_reveal(int32_t chars_per_step, float interval);
    void update_reveal(float seconds);
    bool is_revealed() const;
    void reveal_all();
    int32_t shown_count() const;
    bool is_reveal_enabled() const;

    void on_draw(Velk::Graphics& g) override;
    // Still while everything its spot draws from is as it was when last
    // drawn.
    bool is_still() override;
    void on_resize(math::Dimensions2<int>& dimensions) override;

private:
    void set_up_from_skin(const std::string& skin_path);
    void restart_reveal();

    // What on_draw reads, for telling whether the picture may have changed.
    struct Look;
    Look look() const;
    std::unique_ptr<Look> drawn_look_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
