/*
 * Draws a text label over an optional background image, with font and colour chosen by button
 * state. Construction goes through set_up, which reads layout values from the button's own skin
 * node and fonts, colours and sound from a linked style node; updaters carry the values into the
 * button. An unscaled, unrotated label is drawn directly, while a pressed or rotated one is first
 * rendered into a cached image. State changes drop that image, and is_still compares the look
 * recorded by the last draw with the present one.
 */
#include "wendle/gui/buttons/StringButton.h"

#include <map>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/Transform.h"
#include "velk/text/Font.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/LanguageText.h"

namespace tavik::wendle {

namespace {

constexpr char kLanguageManager[] = "lang_property_manager_id";

// The resource font of that id, or none.
class ResourceFontLoader : public StringButtonFontLoader {
public:
    using StringButtonFontLoader::StringButtonFontLoader;
    void load_normal_font(const std::string& name) const override {
        button()->set_normal_font(find(name));
    }
    void load_active_font(const std::string& name) const override {
        button()->set_active_font(find(name));
    }
    void load_disabled_font(const std::string& name) const override {
        button()->set_disabled_font(find(name));
    }

private:
    // An empty name or a missing skin gives null, which on_draw treats like an absent font and
    // replaces with the normal one.
    static std::shared_ptr<Velk::Font> find(const std::string& name) {
        Skin* s = skin();
        return s && !name.empty() ? s->resource_font(name) : nullptr;
    }
};

// T is the argument type the property hands over and must be named by the caller; the type of the
// setter is deduced.
template <class T, class F> properties::PropertyValueUpdaterPtr updater(F setter) {
    return std::make_shared<properties::PropertyValueUpdater<T>>(std::move(setter));
}

} // namespace

StringButtonFontLoader::~StringButtonFontLoader() = default;

struct StringButton::Impl {
    std::shared_ptr<Velk::Image> back_image;
    math::Vector2<int> back_offset{0, 0};
    // The label rendered for scaled or rotated drawing. Null means that the next such draw has to
    // build it; drop_face resets it.
    std::unique_ptr<Velk::MemoryImage> face;
    // A state may be absent or hold a null font; on_draw then falls back to the normal entry.
    std::map<State, std::shared_ptr<Velk::Font>> fonts;
    std::map<State, Velk::Color> colors;
    // Applied to the label while the button is selected; 1 turns the effect off, and the
    // background is not scaled.
    float on_select_scale = 0.95f;
    TextSpot label;
    // The style's font updaters call through this, so it has to be set before the style is read.
    std::shared_ptr<StringButtonFontLoader> font_loader;
    bool auto_resize_by_content = true;
    bool use_by_mask = false;
    // Held as long as the button; may be null, and set_up then reads no style values.
    std::shared_ptr<WendlePropertyHolder> style;
};

// The inputs of a draw, taken as one value for comparison. The pointers are compared for identity
// and own nothing. The size and position of the label are included, so on_draw must put them back
// after changing them.
struct StringButton::Look {
    State state;
    std::wstring text;
    const Velk::Font* font;
    Velk::Color color;
    const Velk::Image* back;
    // Null in the record of the draw that builds the face, as the look is taken first. is_still
    // therefore answers false once more, until a further draw has recorded the built face.
    const Velk::MemoryImage* face;
    math::Vector2<int> offset;
    math::Point2<int> label_at;
    math::Dimensions2<int> size, label_size;
    float angle, scale;
    int32_t caret;
    bool editing;
    bool operator==(const Look&) const = default;
};

StringButton::StringButton(Control* parent, const std::string& skin_path,
                           const std::string& label_key)
    : BasicButton(parent, skin_path, kLanguageManager),
      RectanglePropertyHolder(std::string(kLanguageManager), skin_path),
      impl_(std::make_unique<Impl>()),
      label_key_(label_key) {
    // The style name is needed as an argument of set_up, so it is read straight from the skin
    // first; without a skin it is empty.
    Skin* s = skin();
    set_up(s ? s->string_value(skin_path, "button_style", "") : std::string(), nullptr);
    // Comes after set_up so that the text of the key replaces one found under the node's own
    // "/@label".
    if (!label_key_.empty())
        set_label_key(label_key_);
}

StringButton::StringButton(Control* parent, const std::string& skin_path, const std::string& style,
                           std::shared_ptr<StringButtonFontLoader> font_loader)
    : BasicButton(parent, skin_path, kLanguageManager),
      RectanglePropertyHolder(std::string(kLanguageManager), skin_path),
      impl_(std::make_unique<Impl>()) {
    set_up(style, std::move(font_loader));
}

StringButton::~StringButton() {
    // A button destroyed during editing still has an extra character in its stored text at caret_.
    // It is taken out and the text written back: "St|art" with caret_ 2 becomes "Start".
    if (editing_ && !label_key_.empty()) {
        if (const std::shared_ptr<LanguageText> texts = skin_texts()) {
            std::wstring text = texts->get_text(label_key_);
            // A caret outside the text erases nothing; std::wstring::erase would throw for a
            // position beyond the end.
            if (caret_ >= 0 && caret_ < static_cast<int32_t>(text.size()))
                text.erase(caret_, 1);
            texts->set_text(label_key_, text);
            impl_->label.set_text(text);
        }
        editing_ = false;
    }
}

// Shared by both constructors. The results of the property reads are dropped, so values reach the
// button through the updaters, which capture this. The order matters: the loader comes before the
// style fonts, and align before auto_resize_by_content.
void StringButton::set_up(const std::string& style,
                          std::shared_ptr<StringButtonFontLoader> loader) {
    Impl& m = *impl_;
    // Without a loader from the caller, fonts come from the skin's resources.
    m.font_loader = loader ? std::move(loader) : std::make_shared<ResourceFontLoader>(this);
    // A loader that already has a button keeps it, and its fonts then go to that button.
    if (!m.font_loader->button())
        m.font_loader->attach(this);
    const std::string node = path();
    // The lists of allowed words are registered just when a selecter registry exists; the reads
    // below do not depend on them.
    if (properties::property_value_selecters()) {
        properties::set_property_value_selecter(node, "align",
                                                properties::make_strings_selecter("left;center;right"));
        properties::set_property_value_selecter(node, "rect_alignment_hor",
                                                properties::make_strings_selecter("left;center;right"));
        properties::set_property_value_selecter(node, "rect_alignment_ver",
                                                properties::make_strings_selecter("top;center;bottom"));
    }
    // The control stands where its node says.
    get_position("position", position(),
                 updater<const math::Point2<int>&>(
                     [this](const math::Point2<int>& p) { BasicButton::set_position(p); }));
    get_offset("back_offset", {0, 0}, updater<const math::Vector2<int>&>([this](const auto& o) {
                   impl_->back_offset = o;
               }));
    // Goes through the two-number set_dimensions, so the label is resized with the control.
    get_dimensions("dimensions", {50, 50},
                   updater<const math::Dimensions2<int>&>(
                       [this](const math::Dimensions2<int>& d) { set_dimensions(d.width, d.height); }));
    get_bool("use_by_mask", false, updater<bool>([this](bool on) { impl_->use_by_mask = on; }));
    // A word that alignment_of answers with a negative number leaves the label's alignment alone,
    // though align_ still keeps the word.
    get_string("align", "left", updater<const std::string&>([this](const std::string& a) {
                   if (const int v = alignment_of(a, "left", "right"); v >= 0)
                       impl_->label.set_text_alignment(v);
                   align_ = a;
               }));
    // Alignment changes where the text sits inside the cached face, so the face is dropped and
    // rendered anew.
    get_string("rect_alignment_hor", "left", updater<const std::string&>([this](const std::string& a) {
                   if (const int v = alignment_of(a, "left", "right"); v >= 0)
                       impl_->label.set_horizontal_alignment(v);
                   drop_face();
               }));
    get_string("rect_alignment_ver", "top", updater<const std::string&>([this](const std::string& a) {
                   if (const int v = alignment_of(a, "top", "bottom"); v >= 0)
                       impl_->label.set_vertical_alignment(v);
                   drop_face();
               }));
    // The default depends on align_, which the align updater above writes: "left" gives true,
    // "center" gives false.
    get_bool("auto_resize_by_content", align_ != "center",
             updater<bool>([this](bool on) { impl_->auto_resize_by_content = on; }));
    get_string("back_image", "",
               updater<const std::string&>([this](const std::string& f) { set_back_image(f); }));
    get_float("angle", 0.0f, updater<float>([this](float a) { angle_ = a; }));
    get_string("button_style", style);

    // The style node supplies the sound, fonts and colours. If there is no holder, on_draw stops
    // after the background until a font is set.
    m.style = make_linked_holder(*this, "button_style", style);
    if (WendlePropertyHolder* st = m.style.get()) {
        // BasicButton fills in the state word, so the default pattern gives
        // "data/sounds/buttons/simple_button_activated" when the cursor enters.
        st->get_string("sound_path", "data/sounds/buttons/simple_button_%state%",
                       updater<const std::string&>(
                           [this](const std::string& p) { set_sound_pattern(p); }));
        // Fonts pass through the loader rather than the skin, which lets the caller of the second
        // constructor decide what a font name means.
        st->get_string("normal_font", "", updater<const std::string&>([this](const std::string& n) {
                           impl_->font_loader->load_normal_font(n);
                       }));
        st->get_string("active_font", "", updater<const std::string&>([this](const std::string& n) {
                           impl_->font_loader->load_active_font(n);
                       }));
        st->get_string("disabled_font", "", updater<const std::string&>([this](const std::string& n) {
                           impl_->font_loader->load_disabled_font(n);
                       }));
        const Velk::Color white(255, 255, 255, 255);
        st->get_color("normal_color", white, updater<const Velk::Color&>([this](const Velk::Color& c) {
                          set_normal_color(c);
                      }));
        st->get_color("active_color", white, updater<const Velk::Color&>([this](const Velk::Color& c) {
                          set_active_color(c);
                      }));
        st->get_color("disabled_color", white,
                      updater<const Velk::Color&>([this](const Velk::Color& c) {
                          set_disabled_color(c);
                      }));
        st->get_float("on_select_scale", 0.95f,
                      updater<float>([this](float s) { impl_->on_select_scale = s; }));
    }
    // For a node "menu/start" the text is looked up as "menu/start/@label". The test for existence
    // keeps the label as it is when there is no such text.
    if (const std::shared_ptr<LanguageText> texts = skin_texts();
        texts && texts->exists(node + "/@label"))
        impl_->label.set_text(texts->get_text(node + "/@label"));
}

// The next draw that needs a scaled or rotated label renders it again with the font, colour and
// alignment of that moment.
void StringButton::drop_face() {
    impl_->face.reset();
    mark_dirty();
}

void StringButton::set_text(const std::wstring& text) {
    impl_->label.set_text(text);
}

const std::wstring& StringButton::label_text() const {
    return impl_->label.text();
}

void StringButton::set_normal_font(std::shared_ptr<Velk::Font> font) {
    impl_->fonts[State::normal] = std::move(font);
}

// A pressed button uses the active font as well. The first entry copies the pointer and the second
// moves it, so the two lines cannot change places.
void StringButton::set_active_font(std::shared_ptr<Velk::Font> font) {
    impl_->fonts[State::active] = font;
    impl_->fonts[State::selected] = std::move(font);
}

void StringButton::set_disabled_font(std::shared_ptr<Velk::Font> font) {
    impl_->fonts[State::disabled] = std::move(font);
}

void StringButton::set_normal_color(const Velk::Color& color) {
    impl_->colors[State::normal] = color;
}

// The pressed state shares this colour, as it shares the active font.
void StringButton::set_active_color(const Velk::Color& color) {
    impl_->colors[State::active] = color;
    impl_->colors[State::selected] = color;
}

void StringButton::set_disabled_color(const Velk::Color& color) {
    impl_->colors[State::disabled] = color;
}

void StringButton::set_back_offset(int32_t x, int32_t y) {
    impl_->back_offset = {x, y};
}

math::Vector2<int> StringButton::back_offset() const {
    return impl_->back_offset;
}

// An empty name or a missing skin clears the background, and hit_test goes back to the control's
// own test.
void StringButton::set_back_image(const std::string& file) {
    Skin* s = skin();
    set_back_image(file.empty() || !s ? nullptr : s->image_ptr(file, false));
}

void StringButton::set_back_image(std::shared_ptr<Velk::Image> image) {
    impl_->back_image = std::move(image);
}

void StringButton::set_dimensions(int32_t width, int32_t height) {
    BasicButton::set_dimensions({width, height});
    impl_->label.set_dimensions({width, height});
}

// The angle and the pressed scale are both part of the look, so is_still answers false after
// either changes.
void StringButton::set_angle(float radians) {
    angle_ = radians;
}

void StringButton::set_on_select_scale(float scale) {
    impl_->on_select_scale = scale;
}

void StringButton::set_auto_resize(bool on) {
    impl_->auto_resize_by_content = on;
}

bool StringButton::auto_resize() const {
    return impl_->auto_resize_by_content;
}

void StringButton::set_align(const std::string& align) {
    if (const int v = alignment_of(align, "left", "right"); v >= 0)
        impl_->label.set_text_alignment(v);
    align_ = align;
    drop_face();
}

// An empty key is stored but leaves the present text in place.
void StringButton::set_label_key(const std::string& key) {
    label_key_ = key;
    if (const std::shared_ptr<LanguageText> texts = skin_texts(); texts && !key.empty())
        impl_->label.set_text(texts->get_text(key));
}

// Without a background the control's own test decides. With one, the point must lie in the
// button's rectangle and, under use_by_mask, on a pixel that is not fully transparent.
bool StringButton::hit_test(const math::Point2<int>& point) {
    Impl& m = *impl_;
    if (!m.back_image)
        return Control::hit_test(point);
    const math::Point2<int> a = absolute_position();
    const math::Dimensions2<int> d = dimensions();
    const int dx = point.x - a.x, dy = point.y - a.y;
    // The right and bottom edges are outside: for a button 60 wide at x 100, x 159 gives dx 59 and
    // passes, while x 160 gives dx 60 and fails.
    if (dx < 0 || dy < 0 || dx >= d.width || dy >= d.height)
        return false;
    if (!m.use_by_mask)
        return true;
    // The background is drawn at its own size from the origin, so dx and dy are also its pixel
    // coordinates. It may be smaller than the control: with an image 40 wide, dx 45 has no pixel
    // to read and misses.
    if (dx >= m.back_image->GetWidth() || dy >= m.back_image->GetHeight())
        return false;
    return m.back_image->GetPixel(dx, dy).alpha != 0;
}

// A state without an entry of its own uses the normal font and colour; without a normal entry the
// font is null and the colour white.
StringButton::Look StringButton::look() {
    const Impl& m = *impl_;
    const State s = state();
    const auto font = m.fonts.find(m.fonts.count(s) ? s : State::normal);
    const auto color = m.colors.find(m.colors.count(s) ? s : State::normal);
    return Look{s,
                m.label.text(),
                font == m.fonts.end() ? nullptr : font->second.get(),
                color == m.colors.end() ? Velk::Color(255, 255, 255, 255) : color->second,
                m.back_image.get(),
                m.face.get(),
                m.back_offset,
                m.label.position(),
                dimensions(),
                m.label.dimensions(),
                angle_,
                m.on_select_scale,
                caret_,
                editing_};
}

// Never still while editing or before the first draw.
bool StringButton::is_still() {
    return !editing_ && drawn_look_ && *drawn_look_ == look();
}

void StringButton::on_draw(Velk::Graphics& g) {
    // Taken before the early return below, so a button without a font can be still too.
    drawn_look_ = std::make_unique<Look>(look());
    Impl& m = *impl_;
    if (m.back_image)
        g.DrawImage(m.back_image.get(), 0, 0);
    const State s = state();
    // Covers both an absent entry and a null font. When the normal font is missing as well, the
    // label is skipped and the background stands alone.
    std::shared_ptr<Velk::Font> font = m.fonts.count(s) ? m.fonts[s] : nullptr;
    if (!font && m.fonts.count(State::normal))
        font = m.fonts[State::normal];
    if (!font)
        return;
    Velk::Color color(255, 255, 255, 255);
    if (m.colors.count(s))
        color = m.colors[s];
    else if (m.colors.count(State::normal))
        color = m.colors[State::normal];

    TextSpot& label = m.label;
    label.set_font(font);
    label.set_color(color);
    // The label is moved and resized just for this draw and restored at the end. Otherwise
    // back_offset would add up: an offset of {3, 2} would have shifted it by {6, 4} after two
    // draws.
    const math::Point2<int> saved_position = label.position();
    const math::Dimensions2<int> saved_size = label.dimensions();
    label.set_position({saved_position.x + m.back_offset.x, saved_position.y + m.back_offset.y});
    label.set_dimensions(dimensions());
    // Scaling and rotation work on an image, so these cases go through the cached face; the plain
    // case draws the label straight to the target.
    if ((s == State::selected && m.on_select_scale != 1.0f) || angle_ != 0) {
        const math::Dimensions2<int> size = label.dimensions();
        // Built once and reused until drop_face. A button with no width or height gets no image,
        // and its label is not drawn on this path.
        if (!m.face && size.width > 0 && size.height > 0) {
            m.face = std::make_unique<Velk::MemoryImage>();
            m.face->Create(size.width, size.height);
            const math::Point2<int> at = label.position();
            // The face has its own origin, so the label is rendered at {0, 0} and back_offset is
            // applied when the face is drawn.
            label.set_position({0, 0});
            Velk::Graphics face(m.face.get());
            label.draw(face);
            label.set_position(at);
        }
        if (m.face) {
            const float w = float(m.face->GetWidth()), h = float(m.face->GetHeight());
            Velk::Transform t;
            // The scale belongs to the pressed state alone, while the angle applies in any state.
            // A rotated button therefore keeps its full size until it is pressed.
            if (s == State::selected)
                t.Scale(m.on_select_scale, m.on_select_scale);
            if (angle_ != 0)
                t.Rotate(angle_);
            // The point passed is the middle of the face moved by back_offset: a face of 100 by 40
            // with offset {3, 2} gives 53, 22.
            g.DrawImageTransformed(m.face.get(), t, float(m.back_offset.x) + w / 2,
                                   float(m.back_offset.y) + h / 2);
        }
    } else {
        label.draw(g);
    }
    label.set_dimensions(saved_size);
    label.set_position(saved_position);
}

math::Point2<int> StringButton::current_position() {
    return absolute_position();
}

// A visible button that is not on the top screen counts as not shown.
bool StringButton::is_shown() {
    return is_visible() && is_on_top_screen();
}

void StringButton::on_selected() {
    BasicButton::on_selected();
    // Font and colour follow the state, so a face rendered for the previous state cannot be
    // reused; the same holds for the other three state operations.
    drop_face();
}

void StringButton::on_deselected() {
    BasicButton::on_deselected();
    drop_face();
}

void StringButton::on_state_activated() {
    BasicButton::on_state_activated();
    // Dropped after the base has run the activation handler, so changes the handler makes to the
    // label are in the next face.
    drop_face();
}

void StringButton::on_state_deactivated() {
    BasicButton::on_state_deactivated();
    drop_face();
}

} // namespace tavik::wendle
