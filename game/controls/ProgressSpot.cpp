/*
 * Draws a progress bar by tinting one picture in two colours, side by side, under a glass overlay.
 * The spot keeps the picture, two fractions and two colours, and hands them to a stateless drawing
 * function on each draw. The colours come from a property node whose updaters are given the
 * addresses of the colour fields, so the fields must outlive the holder.
 */
#include "game/controls/ProgressSpot.h"

#include <algorithm>

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/common/Rounding.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kGroup = "common";

} // namespace

// Both fractions are measured from the left edge, so the second includes the first: at width 200,
// 0.25 and 0.6 give parts of 50 and 70 pixels.
void draw_two_part_bar(Velk::Graphics& g, Velk::Image* picture, int x, int y, float first,
                       float second, const Velk::Color& first_color,
                       const Velk::Color& second_color) {
    if (!picture || (first <= 0 && second <= 0))
        return;
    const int w = picture->GetWidth();
    const int h = picture->GetHeight();
    // A first fraction above 1 fills the picture and leaves the second part no room.
    const int w1 = std::clamp(round_half_up(static_cast<double>(w) * first), 0, w);
    // A second fraction below the first has no width.
    const int w2 = std::clamp(round_half_up(static_cast<double>(w) * (second - first)), 0, w - w1);
    const Velk::Color saved = g.GetColor();
    const bool tint = g.tintImages;
    g.SetTintImages(true);
    if (w1 > 0) {
        g.SetColor(first_color);
        g.DrawImage(picture, x, y, Velk::Rect(0, 0, w1, h));
    }
    if (w2 > 0) {
        g.SetColor(second_color);
        // The source starts at w1 too, so the picture continues across the colour change instead
        // of starting again.
        g.DrawImage(picture, x + w1, y, Velk::Rect(w1, 0, w2, h));
    }
    g.SetTintImages(tint);
    g.SetColor(saved);
}

ProgressSpot::ProgressSpot(wendle::Control* parent, const std::string& name)
    : glass_(ResourceManager::instance().get_image(kGroup, "data/game/level_up/glass")) {
    set_progress_image("data/game/level_up/progress");
    holder_ = std::make_unique<wendle::PropertySpotHolder>(
        this, parent, "root/level_up/progresses/" + name + "/progress", false,
        wendle::kLangPropertyManagerId);
    progress_color_ = holder_->get_color("progress_color", progress_color_,
                                         properties::make_value_updater(&progress_color_));
    next_color_ = holder_->get_color("next_progress_color", next_color_,
                                     properties::make_value_updater(&next_color_));
    // The picture's size wins over the node's.
    if (progress_)
        set_dimensions({progress_->GetWidth(), progress_->GetHeight()});
}

ProgressSpot::~ProgressSpot() {
    // Released first, while the colour fields its updaters point to still exist.
    holder_.reset();
}

void ProgressSpot::set_progress_image(const std::string& path) {
    progress_ = ResourceManager::instance().get_image(kGroup, path);
    if (progress_)
        set_dimensions({progress_->GetWidth(), progress_->GetHeight()});
}

void ProgressSpot::on_draw(Velk::Graphics& g) {
    const auto at = position();
    draw_two_part_bar(g, progress_.get(), at.x, at.y, current_, next_, progress_color_,
                      next_color_);
    // Drawn last to lie over the bar, even when both fractions are zero.
    if (glass_)
        g.DrawImage(glass_.get(), at.x, at.y);
}

} // namespace tavik::quorvanel
