/*
 * Shows one text by handing the layout and drawing to a text spot held in Impl. A constructor
 * given a non-empty skin path fills the spot with font, colour and size, either through bound
 * properties that call back on later edits or by one read of the skin. The reveal keeps its own
 * counters here and copies them to the spot, which draws from its own pair. on_draw stores a
 * snapshot of the spot's state and is_still compares the present state with it, so a control not
 * yet drawn is not still.
 */
#include "wendle/gui/statics/StaticText.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velk/text/Font.h"
#include "wendle/Constants.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/properties/ControlPropertyHolder.h"
#include "wendle/properties/ValueUpdater.h"

namespace tavik::wendle {

namespace {

// Steps one update may take one at a time; a longer pause is taken at once.
constexpr float kStepsAtOnce = 1024.0f;

} // namespace

struct StaticText::Impl {
    TextSpot spot;
    bool reveal_enabled = false;
    int32_t chars_per_step = 0;
    // The reveal's own count, apart from the spot's: a new text sets the spot's count to the whole
    // length and leaves this one as it is.
    int32_t shown = 0;
    int32_t appearing = 0;
    float fraction = 0;
    float elapsed = 0;
    float interval = 0;
    std::unique_ptr<ControlPropertyHolder> holder;
};

struct StaticText::Look {
    std::wstring text;
    const Velk::Font* font;
    Velk::Color color;
    math::Point2<int> at;
    math::Dimensions2<int> size;
    int32_t shown, appearing;
    float appearing_alpha;
    bool visible;
    bool operator==(const Look&) const = default;
};

// The switch lives in Control. set_up_from_skin reads it during construction, so a text made
// earlier keeps the route it took.
void set_static_text_property_binding(bool on) {
    Control::set_use_property_layout(on);
}

StaticText::StaticText() : impl_(std::make_unique<Impl>()) {}

StaticText::StaticText(Control* parent) : StaticText(parent, std::string()) {}

StaticText::StaticText(Control* parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path, kLangPropertyManagerId), impl_(std::make_unique<Impl>()) {
    if (!skin_path.empty())
        set_up_from_skin(skin_path);
}

StaticText::StaticText(const std::string& skin_path)
    : BasicStatic(skin_path, kLangPropertyManagerId), impl_(std::make_unique<Impl>()) {
    if (!skin_path.empty())
        set_up_from_skin(skin_path);
}

StaticText::~StaticText() {
    // The holder's updaters reach into the spot: they go first.
    impl_->holder.reset();
}

void StaticText::set_up_from_skin(const std::string& skin_path) {
    TextSpot* spot = &impl_->spot;
    if (use_property_layout()) {
        impl_->holder =
            std::make_unique<ControlPropertyHolder>(this, skin_path, kLangPropertyManagerId);
        ControlPropertyHolder& holder = *impl_->holder;
        // An edit shows at the next frame: the text is drawn again.
        holder.get_string(
            "font", "",
            std::make_shared<properties::PropertyValueUpdater<std::shared_ptr<Velk::Font>>>(
                [this, spot](std::shared_ptr<Velk::Font> font) {
                    spot->set_font(std::move(font));
                    mark_dirty();
                }));
        holder.get_color("color", Velk::Color(0, 0, 0, 255),
                         std::make_shared<properties::PropertyValueUpdater<const Velk::Color&>>(
                             [this, spot](const Velk::Color& color) {
                                 spot->set_color(color);
                                 mark_dirty();
                             }));
        const math::Dimensions2<int> size = holder.get_dimensions("dimensions", dimensions());
        spot->set_dimensions(size);
        set_dimensions(size);
        return;
    }
    Skin* s = skin();
    if (!s)
        return;
    const math::Dimensions2<int> size = s->dimensions(skin_path);
    spot->set_dimensions(size);
    set_dimensions(size);
    spot->set_text(s->text(skin_path));
    try {
        // resource_font is asked only when font_at gives null. A throw from either skips set_font,
        // but the colour after the block is still set.
        std::shared_ptr<Velk::Font> font = s->font_at(skin_path + "/font");
        if (!font)
            font = s->resource_font(skin_path + "/font");
        spot->set_font(std::move(font));
    } catch (const std::exception&) {
        // A missing font leaves the text unset, as a text without font.
    }
    spot->set_color(s->color(skin_path));
}

void StaticText::set_text(const std::wstring& text) {
    // The spot comes first: a changed text makes it show all characters, and the restart then
    // takes its count back to 0. In the other order a running reveal would show the new text at
    // once.
    impl_->spot.set_text(text);
    if (impl_->reveal_enabled)
        restart_reveal();
}

const std::wstring& StaticText::text() const {
    return impl_->spot.text();
}

void StaticText::set_font(std::shared_ptr<Velk::Font> font) {
    impl_->spot.set_font(std::move(font));
}

const std::shared_ptr<Velk::Font>& StaticText::font() const {
    return impl_->spot.font();
}

void StaticText::set_color(const Velk::Color& color) {
    impl_->spot.set_color(color);
}

TextSpot& StaticText::text_spot() {
    return impl_->spot;
}

void StaticText::fit_to_text() {
    TextSpot& spot = impl_->spot;
    // Lines wrap at the spot's width, so the spot takes the control's size before the layout and
    // the control takes the resulting block size after it.
    spot.set_dimensions(dimensions());
    spot.fit_to_text();
    set_dimensions(spot.dimensions());
}

void StaticText::start_reveal(int32_t chars_per_step, float interval) {
    Impl& m = *impl_;
    // A NaN, infinite, zero or negative interval leaves the reveal off and the spot's counters
    // untouched; update_reveal divides by the interval and relies on this.
    m.reveal_enabled = std::isfinite(interval) && interval > 0;
    m.chars_per_step = chars_per_step;
    m.interval = interval;
    if (m.reveal_enabled)
        restart_reveal();
}

void StaticText::restart_reveal() {
    Impl& m = *impl_;
    m.elapsed = 0;
    m.fraction = 0;
    m.shown = 0;
    m.appearing = m.chars_per_step;
    m.spot.set_appearing(m.chars_per_step, 0);
    m.spot.set_shown(0);
}

// Adds the time and turns whole intervals into steps; what is left gives the fade. With interval
// 0.5, 2 characters per step and 1.25 seconds from the start, two steps leave 0.25: 4 characters
// show in full and the next 2 at half alpha.
void StaticText::update_reveal(float seconds) {
    Impl& m = *impl_;
    if (!m.reveal_enabled || !std::isfinite(seconds))
        return;
    m.elapsed = std::min(m.elapsed + seconds, std::numeric_limits<float>::max());
    int64_t shown = m.shown;
    if (m.elapsed > m.interval * kStepsAtOnce) {
        // A long pause (or a tiny interval, where subtracting it changes
        // nothing) takes all but the last step at once.
        const double steps = std::floor(double(m.elapsed) / double(m.interval)) - 1.0;
        // The cap keeps the conversion to an integer defined and the product within 64 bits. With
        // interval 0.5 and elapsed 1000.25, 1999 steps are taken here and 0.75 is left, from which
        // the loop takes the 2000th.
        shown += int64_t(std::min(steps, double(INT32_MAX))) * m.chars_per_step;
        shown = std::clamp<int64_t>(shown, INT32_MIN, INT32_MAX);
        m.elapsed = std::fmod(m.elapsed, m.interval) + m.interval;
    }
    while (m.interval < m.elapsed) {
        m.elapsed -= m.interval;
        shown = std::clamp<int64_t>(shown + m.chars_per_step, INT32_MIN, INT32_MAX);
    }
    m.shown = int32_t(shown);
    m.fraction = std::clamp(m.elapsed / m.interval, 0.0f, 1.0f);
    m.spot.set_shown(m.shown);
    m.spot.set_appearing(m.appearing, m.fraction);
}

bool StaticText::is_revealed() const {
    return size_t(std::max<int32_t>(impl_->shown, 0)) >= impl_->spot.text().size();
}

// The reveal stays enabled: a later update_reveal counts on from here, and set_text starts it
// over.
void StaticText::reveal_all() {
    impl_->shown = int32_t(std::min<size_t>(impl_->spot.text().size(), INT32_MAX));
    impl_->spot.set_shown(impl_->shown);
}

int32_t StaticText::shown_count() const {
    return impl_->shown;
}

bool StaticText::is_reveal_enabled() const {
    return impl_->reveal_enabled;
}

StaticText::Look StaticText::look() const {
    const TextSpot& spot = impl_->spot;
    return Look{spot.text(),      spot.font().get(), spot.color(),           spot.position(),
                spot.dimensions(), spot.shown(),     spot.appearing(),       spot.appearing_alpha(),
                spot.is_visible()};
}

bool StaticText::is_still() {
    return drawn_look_ && *drawn_look_ == look();
}

void StaticText::on_draw(Velk::Graphics& g) {
    drawn_look_ = std::make_unique<Look>(look());
    impl_->spot.draw(g);
}

void StaticText::on_resize(math::Dimensions2<int>& dimensions) {
    impl_->spot.set_dimensions(dimensions);
}

} // namespace tavik::wendle
