// The layer's text button: a basic button whose face is a text label in a
// font and colour chosen by the button state, over an optional background
// image, shrunk while pressed and optionally rotated. Most of its looks live
// in the language property files: the button's node (its skin path) gives
// the offset, size, alignments, background and angle, and the style node
// that its "button_style" property names gives the sound pattern, the three
// fonts (through a replaceable font loader), the three colours and the scale
// while pressed. Every property is followed live. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "velk/graphics/Color.h"
#include "wendle/gui/buttons/BasicButton.h"
#include "wendle/properties/RectanglePropertyHolder.h"

namespace Velk {
class Font;
class Image;
} // namespace Velk

namespace tavik::wendle {

class StringButton;

// Turns the style's font properties into the button's fonts.
class StringButtonFontLoader {
public:
    explicit StringButtonFontLoader(StringButton* button) : button_(button) {}
    virtual ~StringButtonFontLoader();
    StringButton* button() const { return button_; }
    // A loader made before its button is bound to the button it is given to.
    void attach(StringButton* button) { button_ = button; }
    virtual void load_normal_font(const std::string& name) const = 0;
    virtual void load_active_font(const std::string& name) const = 0;
    virtual void load_disabled_font(const std::string& name) const = 0;

private:
    StringButton* button_;
};

class StringButton : public BasicButton, public RectanglePropertyHolder {
public:
    // Style from the skin's "button_style" at the path; label from the
    // language text at `label_key` when it is not empty.
    StringButton(Control* parent, const std::string& skin_path, const std::string& label_key);
    // The given style; a null loader means the resource-font one.
    StringButton(Control* parent, const std::string& skin_path, const std::string& style,
                 std::shared_ptr<StringButtonFontLoader> font_loader);
    // Takes the live-edit caret out of the label's text.
    ~StringButton() override;

    using BasicButton::set_dimensions;
    using RectanglePropertyHolder::get_dimensions;
    using RectanglePropertyHolder::get_position;

    void set_text(const std::wstring& text);
    const std::wstring& label_text() const;
    void set_normal_font(std::shared_ptr<Velk::Font> font);
    void set_active_font(std::shared_ptr<Velk::Font> font);
    void set_disabled_font(std::shared_ptr<Velk::Font> font);
    void set_normal_color(const Velk::Color& color);
    void set_active_color(const Velk::Color& color);
    void set_disabled_color(const Velk::Color& color);
    void set_back_offset(int32_t x, int32_t y);
    math::Vector2<int> back_offset() const;
    // An empty path clears the image.
    void set_back_image(const std::string& file);
    void set_back_image(std::shared_ptr<Velk::Image> image);
    // The control's and the label's size.
    void set_dimensions(int32_t width, int32_t height);
    void set_angle(float radians);
    void set_on_select_scale(float scale);
    void set_auto_resize(bool on);
    void disable_auto_resize() { set_auto_resize(false); }
    bool auto_resize() const;
    // "left", "center" or "right" for the label's lines.
    void set_align(const std::string& align);
    const std::string& align() const { return align_; }
    void set_label_key(const std::string& key);
    const std::string& label_key() const { return label_key_; }
    int32_t caret() const { return caret_; }
    void set_caret(int32_t caret) { caret_ = caret; }
    bool is_editing() const { return editing_; }
    void set_editing(bool editing) { editing_ = editing; }

    bool hit_test(const math::Point2<int>& point) override;
    void on_draw(Velk::Graphics& g) override;
    // Still while everything its drawing reads is as it was when last drawn
    // and no text is being edited in it.
    bool is_still() override;
    // The control's screen position; shown while visible on the top screen.
    math::Point2<int> current_position() override;
    bool is_shown() override;

protected:
    void on_selected() override;
    void on_deselected() override;
    void on_state_activated() override;
    void on_state_deactivated() override;

private:
    void set_up(const std::string& style, std::shared_ptr<StringButtonFontLoader> loader);
    void drop_face();
    // What on_draw reads, for telling whether the picture may have changed.
    struct Look;
    Look look();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Look> drawn_look_;
    std::string align_;
    float angle_ = 0;
    std::string label_key_;
    int32_t caret_ = -1;
    bool editing_ = false;
};

} // namespace tavik::wendle
