/*
 * Shows one static text inside the tooltip frame and answers presses on it. The constructor
 * resolves the text, font and colour through the skin and language texts, then hands the finished
 * StaticText to relayout_text. The setters for text, margins and maximum width store their value
 * and run that same function, which wraps the text, makes it the frame's content and sizes the
 * tooltip around it. Events go by a separate path: accept_event filters by type, and process_event
 * decides whether the click handler runs.
 */
#include "wendle/gui/tooltips/TextTooltip.h"

#include "platform/text/text.h"
#include "velk/app/VelkAppBase.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/xml/LanguageText.h"

namespace tavik::wendle {

struct TextTooltip::TextImpl {
    std::shared_ptr<StaticText> text;
    int margin_left = 0, margin_top = 0, margin_right = 0, margin_bottom = 0;
    int max_width = 0;
    std::function<void()> click_handler;
};

namespace {

// The given text, the language text it names, or the skin's text at the
// path when it is empty.
std::wstring shown_text(const std::string& path, const std::wstring& text) {
    if (text.empty()) {
        Skin* s = skin();
        return s ? s->text(path + "/text") : std::wstring();
    }
    // Stores are asked in order and the first that has the key wins; a text that is no key in any
    // of them is shown literally.
    const std::string key = platform::wide_to_utf8(text);
    for (const std::shared_ptr<LanguageText>& store : language_texts())
        if (store && store->exists(key))
            return store->get_text(key);
    return text;
}

} // namespace

TextTooltip::TextTooltip(const std::string& path, const std::wstring& text)
    : TextTooltip(path, skin() ? skin()->resource_font(path + "/font") : nullptr, text) {}

// The text, font and text_impl_->text must be in place before relayout_text, which dereferences
// that pointer and measures the text.
TextTooltip::TextTooltip(const std::string& path, std::shared_ptr<Velk::Font> font,
                         const std::wstring& text)
    : Tooltip(path, "common_property_manager_id"), text_impl_(std::make_unique<TextImpl>()) {
    auto content = std::make_shared<StaticText>();
    content->set_position({padding_left(), padding_top()});
    content->set_text(shown_text(path, text));
    content->set_font(std::move(font));
    if (Skin* s = skin())
        content->set_color(s->color(path + "/text"));
    text_impl_->text = std::move(content);
    relayout_text();
}

// Defined here because unique_ptr needs the complete TextImpl to delete it, and the header only
// declares it.
TextTooltip::~TextTooltip() = default;

const std::wstring& TextTooltip::text() const {
    return text_impl_->text->text();
}

// Takes the text literally: unlike the constructor, it looks up no language key and an empty text
// does not fall back to the skin.
void TextTooltip::set_text(const std::wstring& text) {
    text_impl_->text->set_text(text);
    relayout_text();
}

void TextTooltip::set_margins(int left, int top, int right, int bottom) {
    TextImpl& t = *text_impl_;
    t.margin_left = left;
    t.margin_top = top;
    t.margin_right = right;
    t.margin_bottom = bottom;
    relayout_text();
}

void TextTooltip::set_max_width(int width) {
    text_impl_->max_width = width;
    relayout_text();
}

void TextTooltip::set_on_click(std::function<void()> handler) {
    text_impl_->click_handler = std::move(handler);
}

StaticText& TextTooltip::static_text() {
    return *text_impl_->text;
}

void TextTooltip::relayout_text() {
    TextImpl& t = *text_impl_;
    const int app_width = Velk::gVelkApp ? Velk::gVelkApp->GetWidth() : 0;
    // With no maximum set, an application 1024 wide gives 1024 / 3 = 341. The width is read anew
    // on each call.
    const int width = t.max_width != 0 ? t.max_width : app_width / 3;
    t.text->set_dimensions({width, 0});
    t.text->fit_to_text();
    // Must come before the position and size below, because set_content runs relayout, which sets
    // both from the paddings alone.
    set_content(t.text);
    const int x = padding_left() + t.margin_left, y = padding_top() + t.margin_top;
    t.text->set_position({x, y});
    const math::Dimensions2<int> d = t.text->dimensions();
    set_dimensions({d.width + padding_right() + t.margin_right + x,
                    d.height + padding_bottom() + t.margin_bottom + y});
}

AcceptResult TextTooltip::accept_event(const events::Event& event) {
    return dynamic_cast<const SelectPressEvent*>(&event) != nullptr;
}

// Returning false leaves the press unclaimed: when it is already handled, no handler is set, or it
// misses the tooltip.
ProcessResult TextTooltip::process_event(const events::Event& event) {
    const auto* press = dynamic_cast<const SelectPressEvent*>(&event);
    if (!press || event.handled() || !text_impl_->click_handler)
        return false;
    if (!hit_test(press->position()))
        return false;
    // Handled: the screen system marks the event with this tooltip.
    text_impl_->click_handler();
    return true;
}

std::shared_ptr<TextTooltip> make_text_tooltip(const std::string& path, const std::wstring& text) {
    return std::make_shared<TextTooltip>(path, text);
}

std::shared_ptr<TextTooltip> make_text_tooltip(const std::string& path,
                                               std::shared_ptr<Velk::Font> font,
                                               const std::wstring& text) {
    return std::make_shared<TextTooltip>(path, std::move(font), text);
}

} // namespace tavik::wendle
