// The skin-driven text button: its label is rendered once into four faces
// (normal, active, selected, disabled) whenever text, fonts, colours or
// scale change, and drawing copies the face the state selects. The control
// takes the label's size. Fonts and colours come from a style path in the
// skin ("/font" required, "/active_font", "/disabled_font", colours
// "/normal", "/active", "/disabled", attribute "on_select_scale"), the label
// from the language texts. The selected face is the active one shrunk about
// its centre (0.95 unless the style says otherwise), or the label in the
// selected font and colour when one is set. With a back picture (the style's
// "/back" node's "path", or set_back) every face is that picture stretched
// to the label plus a margin, at least the picture's size, with the label
// centred on it.
#pragma once
#include <memory>
#include <string>

#include "velk/graphics/Color.h"
#include "wendle/gui/buttons/BasicButton.h"

namespace Velk {
class Font;
class Image;
class MemoryImage;
} // namespace Velk

namespace tavik::wendle {

class StringPushButton : public BasicButton {
public:
    // Nothing is rendered until a font and a label are set.
    explicit StringPushButton(Control* parent);
    // Style and label from the skin path.
    StringPushButton(Control* parent, const std::string& skin_path);
    // Style (and position) from the style path; label at skin path + "/@label".
    StringPushButton(Control* parent, const std::string& skin_path, const std::string& style_path);
    // The label at label path + "/@label".
    StringPushButton(Control* parent, const std::string& skin_path, const std::string& style_path,
                     const std::string& label_path);
    ~StringPushButton() override;

    bool is_property_editable() override;
    void on_draw(Velk::Graphics& g) override;

    void set_font(std::shared_ptr<Velk::Font> font);
    void set_active_font(std::shared_ptr<Velk::Font> font);
    void set_selected_font(std::shared_ptr<Velk::Font> font);
    void set_disabled_font(std::shared_ptr<Velk::Font> font);
    void set_normal_color(const Velk::Color& color);
    void set_active_color(const Velk::Color& color);
    void set_selected_color(const Velk::Color& color);
    void set_disabled_color(const Velk::Color& color);
    void set_on_select_scale(float scale);
    void set_label(const std::wstring& label);
    // The picture behind the label; null: the label alone.
    void set_back(std::shared_ptr<Velk::Image> image);
    const std::wstring& label() const;

    // The faces; null before the first rendering with a font.
    Velk::MemoryImage* normal_face() const;
    Velk::MemoryImage* active_face() const;
    Velk::MemoryImage* selected_face() const;
    Velk::MemoryImage* disabled_face() const;
    Velk::MemoryImage* current_face() const;

protected:
    void on_selected() override;
    void on_deselected() override;
    void on_state_activated() override;
    void on_state_deactivated() override;

private:
    void read_style(const std::string& skin_path, const std::string& style_path,
                    bool with_position);
    void render();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
