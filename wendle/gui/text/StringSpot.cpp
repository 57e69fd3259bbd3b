/*
 * Draws a line of text from an image that is rendered when first needed. The setters for text and
 * font measure at once and drop the image, so text_size is right before any drawing; on_draw makes
 * the image again when it is missing and then copies or rotates it onto the target.
 */
#include "wendle/gui/text/StringSpot.h"

#include <algorithm>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/DrawnText.h"
#include "velk/text/Font.h"

namespace tavik::wendle {

namespace {

// Space left of the text (and as much right of it) in the cache.
constexpr int kMargin = 10;

} // namespace

struct StringSpot::Impl {
    std::wstring text;
    std::shared_ptr<Velk::Font> font;
    Velk::Color color{0, 0, 0, 255};
    bool centered = false;
    float angle = 0;
    // Null means that the picture must be rendered again before it is drawn.
    std::unique_ptr<Velk::MemoryImage> cache;
    int width = 0;
    int height = 0;
};

StringSpot::StringSpot() : impl_(std::make_unique<Impl>()) {}

StringSpot::~StringSpot() = default;

void StringSpot::set_text(const std::wstring& text) {
    if (text == impl_->text)
        return;
    impl_->text = text;
    measure();
    impl_->cache.reset();
}

const std::wstring& StringSpot::text() const {
    return impl_->text;
}

void StringSpot::set_font(std::shared_ptr<Velk::Font> font) {
    if (font == impl_->font)
        return;
    impl_->font = std::move(font);
    measure();
    impl_->cache.reset();
}

const std::shared_ptr<Velk::Font>& StringSpot::font() const {
    return impl_->font;
}

void StringSpot::set_color(const Velk::Color& color) {
    // A colour does not alter the size, so only the image is dropped and nothing is measured.
    if (color != impl_->color)
        impl_->cache.reset();
    impl_->color = color;
}

const Velk::Color& StringSpot::color() const {
    return impl_->color;
}

void StringSpot::set_centered() {
    impl_->centered = true;
}

bool StringSpot::is_centered() const {
    return impl_->centered;
}

void StringSpot::set_angle(float angle) {
    impl_->angle = angle;
}

float StringSpot::angle() const {
    return impl_->angle;
}

math::Dimensions2<int> StringSpot::text_size() const {
    return {impl_->width, impl_->height};
}

// A string 50 pixels wide gives a width of 70. The 0 by 0 of a missing font or text makes on_draw
// return before it creates an image.
void StringSpot::measure() {
    Impl& m = *impl_;
    if (m.font && !m.text.empty()) {
        m.width = m.font->StringWidth(m.text) + 2 * kMargin;
        m.height = m.font->GetHeight();
    } else {
        m.width = m.height = 0;
    }
}

void StringSpot::on_draw(Velk::Graphics& g) {
    Impl& m = *impl_;
    if (m.text.empty() || !m.font || m.width <= 0 || m.height <= 0)
        return;
    if (!m.cache) {
        m.cache = std::make_unique<Velk::MemoryImage>();
        m.cache->Create(m.width, m.height);
        Velk::Graphics cg(m.cache.get());
        // The clip is the whole cache, so a font that clips keeps the text's
        // right end.
        m.font->DrawString(cg, kMargin, m.font->GetAscent(), m.text, m.color,
                           Velk::Rect(0, 0, m.width, m.height));
    }
    const SpotRect& r = rect_record();
    // A 70-pixel cache in a 40-pixel spot is cut to 40; a spot of negative width gives 0. Centring
    // uses the cut width: at left 100 with w 70, drawing starts at 65.
    const int w = std::clamp(r.right - r.left, 0, m.cache->GetWidth());
    const int x = m.centered ? r.left - w / 2 : r.left;
    if (m.angle == 0 && Velk::drawn_text::Noting()) {
        // Noted with the cut as its clip: a text longer than its spot is
        // seen cut, as the player sees it.
        Velk::Graphics cut(g);
        cut.ClipRect(x, r.top, w, m.cache->GetHeight());
        Velk::drawn_text::Note(cut, m.text, x + kMargin, r.top, m.width - 2 * kMargin,
                               m.font->GetHeight());
    }
    if (m.angle == 0) {
        g.DrawImage(m.cache.get(), x, r.top, Velk::Rect(0, 0, w, m.cache->GetHeight()));
    } else {
        // The rotated picture is drawn whole: w still shifts a centred text but cuts nothing here.
        g.DrawImageRotated(m.cache.get(), x, r.top, double(m.angle), m.cache->GetWidth() / 2,
                           m.cache->GetHeight() / 2, nullptr);
    }
}

} // namespace tavik::wendle
