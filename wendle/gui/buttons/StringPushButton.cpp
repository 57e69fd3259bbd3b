/*
 * Draws a text button by copying a picture prepared earlier, so text is laid out when the look
 * changes rather than at each draw. Every setter stores its value in Impl and ends in render(),
 * which rebuilds the faces, resizes the control and points current_face at the normal one. The
 * state handlers then move current_face between the finished faces, and on_draw() copies it,
 * preferring the disabled face when the button is not enabled. Until a font is set render()
 * returns early, so the faces stay null and nothing is drawn.
 */
#include "wendle/gui/buttons/StringPushButton.h"

#include <algorithm>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/Transform.h"
#include "velk/text/DrawnText.h"
#include "velk/text/Font.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::wendle {

struct StringPushButton::Impl {
    std::unique_ptr<Velk::MemoryImage> normal_face, active_face, selected_face, disabled_face;
    // Borrowed from one of the four faces above. render() replaces those objects, so it must set
    // this again each time or on_draw() would read freed memory.
    Velk::MemoryImage* current_face = nullptr;
    std::shared_ptr<Velk::Font> font, active_font, selected_font, disabled_font;
    Velk::Color normal_color{0, 0, 0, 255};
    Velk::Color active_color{0, 0, 0, 255};
    Velk::Color selected_color{255, 255, 255, 255};
    Velk::Color disabled_color{0, 0, 0, 255};
    float on_select_scale = 0.95f;
    std::wstring label;
    std::shared_ptr<Velk::Image> back;
    StringPushButton* owner = nullptr;
};

namespace {

std::unique_ptr<Velk::MemoryImage> blank(int w, int h) {
    auto image = std::make_unique<Velk::MemoryImage>();
    image->Create(w, h);
    return image;
}

// The label on the baseline at the font's ascent, clipped to the face.
std::unique_ptr<Velk::MemoryImage> label_face(Velk::Font& font, const std::wstring& label,
                                              const Velk::Color& color, int w, int h) {
    auto face = blank(w, h);
    Velk::Graphics g(face.get());
    font.DrawString(g, 0, font.GetAscent(), label, color, Velk::Rect(0, 0, w, h));
    return face;
}

// Room between the label and the sides of the button's face.
constexpr int kBackMarginX = 10;
constexpr int kBackMarginY = 4;

// The back picture stretched over a face of w by h, the label centred on it.
std::unique_ptr<Velk::MemoryImage> on_back(Velk::Image& back, std::unique_ptr<Velk::MemoryImage> label,
                                           int w, int h) {
    auto face = blank(w, h);
    Velk::Graphics g(face.get());
    // A picture of zero width or height would make the scale divide by zero, so it is left out and
    // the label stands alone on the blank face.
    if (back.GetWidth() > 0 && back.GetHeight() > 0) {
        Velk::Transform stretch;
        // A 100 by 30 picture behind a 120 by 20 label gives a face of 140 by 30, so the scale is
        // 1.4 by 1.0.
        stretch.Scale(float(w) / float(back.GetWidth()), float(h) / float(back.GetHeight()));
        g.DrawImageTransformed(&back, stretch, float(w) / 2, float(h) / 2);
    }
    // With those sizes the label lands at (140 - 120) / 2 = 10 and (30 - 20) / 2 = 5.
    g.DrawImage(label.get(), (w - label->GetWidth()) / 2, (h - label->GetHeight()) / 2);
    return face;
}

} // namespace

StringPushButton::StringPushButton(Control* parent)
    : BasicButton(parent, "", "lang_property_manager_id"), impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    use_mask_hand_cursor();
}

StringPushButton::StringPushButton(Control* parent, const std::string& skin_path)
    : BasicButton(parent, skin_path, "lang_property_manager_id"),
      impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    use_mask_hand_cursor();
    // The skin path doubles as the style path here, and no position is read from it.
    read_style(skin_path, skin_path, false);
    if (Skin* s = skin())
        set_label(s->text(skin_path));
}

StringPushButton::StringPushButton(Control* parent, const std::string& skin_path,
                                   const std::string& style_path)
    : BasicButton(parent, skin_path, "lang_property_manager_id"),
      impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    use_mask_hand_cursor();
    read_style(skin_path, style_path, true);
    if (Skin* s = skin())
        set_label(s->text(skin_path + "/@label"));
}

StringPushButton::StringPushButton(Control* parent, const std::string& skin_path,
                                   const std::string& style_path, const std::string& label_path)
    : StringPushButton(parent, skin_path, style_path) {
    // The delegated constructor has already set a label from the skin path; this one replaces it
    // and renders the faces again.
    if (Skin* s = skin())
        set_label(s->text(label_path + "/@label"));
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
StringPushButton::~StringPushButton() = default;

void StringPushButton::read_style(const std::string& skin_path, const std::string& style_path,
                                  bool with_position) {
    // Without a skin nothing is set, which leaves the button with no font and so with no faces.
    Skin* s = skin();
    if (!s)
        return;
    if (with_position)
        set_position(s->position(skin_path));
    // Once this font is present each later setter rebuilds the faces, still with an empty label,
    // which the constructor fills in afterwards.
    set_font(s->font(style_path + "/font"));
    set_active_font(s->resource_font(style_path + "/active_font"));
    set_disabled_font(s->resource_font(style_path + "/disabled_font"));
    set_normal_color(s->color(style_path + "/normal"));
    set_active_color(s->color(style_path + "/active"));
    set_disabled_color(s->color(style_path + "/disabled"));
    // A style without the attribute keeps the default from Impl instead of being given a scale the
    // skin does not hold.
    if (s->value_exist(style_path, "on_select_scale"))
        set_on_select_scale(s->float_variator(style_path, "on_select_scale"));
    if (s->value_exist(style_path + "/back", "path"))
        set_back(s->image_at(style_path + "/back"));
}

void StringPushButton::set_back(std::shared_ptr<Velk::Image> image) {
    impl_->back = std::move(image);
    render();
}

void StringPushButton::render() {
    Impl& t = *impl_;
    // If the font is taken away later, the faces of the previous rendering stay in place and go on
    // being drawn.
    if (!t.font)
        return;
    // The normal font measures the label for all the faces, which keeps the control one size
    // across its states. Text in a wider active, selected or disabled font is clipped to that
    // measure.
    const int label_w = t.font->StringWidth(t.label), label_h = t.font->GetHeight();
    int w = label_w, h = label_h;
    if (t.back) {
        w = std::max(t.back->GetWidth(), label_w + 2 * kBackMarginX);
        h = std::max(t.back->GetHeight(), label_h + 2 * kBackMarginY);
    }
    const auto face = [&](Velk::Font& font, const Velk::Color& color) {
        auto label = label_face(font, t.label, color, label_w, label_h);
        return t.back ? on_back(*t.back, std::move(label), w, h) : std::move(label);
    };
    t.normal_face = face(*t.font, t.normal_color);
    t.active_face = face(t.active_font ? *t.active_font : *t.font, t.active_color);
    t.disabled_face = face(t.disabled_font ? *t.disabled_font : *t.font, t.disabled_color);
    // Without a selected font the picture to shrink is a copy of the active face, so active_face
    // must already be built by now, and selected_color has no effect.
    std::unique_ptr<Velk::MemoryImage> temporary;
    if (t.selected_font) {
        temporary = face(*t.selected_font, t.selected_color);
    } else {
        temporary = blank(w, h);
        Velk::Graphics copy(temporary.get());
        copy.DrawImage(t.active_face.get(), 0, 0);
    }
    // At a scale of 0.95 a 100 by 20 face is drawn 95 by 19 in the middle of a canvas that is
    // still 100 by 20, so pressing does not change the control's size.
    t.selected_face = blank(w, h);
    {
        Velk::Graphics g(t.selected_face.get());
        g.SetBlendMode(3);
        Velk::Transform scale;
        scale.Scale(t.on_select_scale, t.on_select_scale);
        g.DrawImageTransformed(temporary.get(), scale, float(w) / 2, float(h) / 2);
    }
    set_dimensions({w, h});
    // The old pointer died with the faces replaced above. The normal face is taken whatever the
    // state, until the next state change picks again.
    t.current_face = t.normal_face.get();
    mark_dirty();
}

bool StringPushButton::is_property_editable() {
    return true;
}

void StringPushButton::on_draw(Velk::Graphics& g) {
    Impl& t = *impl_;
    // The disabled face is chosen at draw time and not by a state handler, so current_face still
    // holds the right face when the button is enabled again.
    Velk::MemoryImage* face =
        !is_enabled() && t.disabled_face ? t.disabled_face.get() : t.current_face;
    if (!face)
        return;
    g.DrawImage(face, 0, 0);
    // The label stands centred on the face (on_back), or is the face.
    if (t.font && Velk::drawn_text::Noting()) {
        // Without a back picture the face has the label's own size and both offsets come to 0.
        const int w = t.font->StringWidth(t.label), h = t.font->GetHeight();
        Velk::drawn_text::Note(g, t.label, (face->GetWidth() - w) / 2, (face->GetHeight() - h) / 2,
                               w, h);
    }
}

void StringPushButton::on_selected() {
    BasicButton::on_selected();
    impl_->current_face = impl_->selected_face.get();
    mark_dirty();
}

void StringPushButton::on_deselected() {
    BasicButton::on_deselected();
    // The faces may still be null here when no font was set; on_draw() checks for that.
    impl_->current_face = is_active() ? impl_->active_face.get() : impl_->normal_face.get();
    mark_dirty();
}

void StringPushButton::on_state_activated() {
    BasicButton::on_state_activated();
    // A press outranks the active state, so a button activated while held keeps its shrunk face,
    // and on_deselected() moves it to the active one.
    impl_->current_face = is_selected() ? impl_->selected_face.get() : impl_->active_face.get();
    mark_dirty();
}

void StringPushButton::on_state_deactivated() {
    BasicButton::on_state_deactivated();
    impl_->current_face = impl_->normal_face.get();
    mark_dirty();
}

void StringPushButton::set_font(std::shared_ptr<Velk::Font> font) {
    impl_->font = std::move(font);
    render();
}

void StringPushButton::set_active_font(std::shared_ptr<Velk::Font> font) {
    impl_->active_font = std::move(font);
    render();
}

void StringPushButton::set_selected_font(std::shared_ptr<Velk::Font> font) {
    impl_->selected_font = std::move(font);
    render();
}

void StringPushButton::set_disabled_font(std::shared_ptr<Velk::Font> font) {
    impl_->disabled_font = std::move(font);
    render();
}

void StringPushButton::set_normal_color(const Velk::Color& color) {
    impl_->normal_color = color;
    render();
}

void StringPushButton::set_active_color(const Velk::Color& color) {
    impl_->active_color = color;
    render();
}

void StringPushButton::set_selected_color(const Velk::Color& color) {
    impl_->selected_color = color;
    render();
}

void StringPushButton::set_disabled_color(const Velk::Color& color) {
    impl_->disabled_color = color;
    render();
}

void StringPushButton::set_on_select_scale(float scale) {
    impl_->on_select_scale = scale;
    render();
}

void StringPushButton::set_label(const std::wstring& label) {
    impl_->label = label;
    render();
}

const std::wstring& StringPushButton::label() const {
    return impl_->label;
}

// This and the other face getters hand out borrowed pointers, which are valid until the next
// render() or the end of the button.
Velk::MemoryImage* StringPushButton::normal_face() const {
    return impl_->normal_face.get();
}

Velk::MemoryImage* StringPushButton::active_face() const {
    return impl_->active_face.get();
}

Velk::MemoryImage* StringPushButton::selected_face() const {
    return impl_->selected_face.get();
}

Velk::MemoryImage* StringPushButton::disabled_face() const {
    return impl_->disabled_face.get();
}

Velk::MemoryImage* StringPushButton::current_face() const {
    return impl_->current_face;
}

} // namespace tavik::wendle
