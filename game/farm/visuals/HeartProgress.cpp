/*
 * Shows an amount as a centred row of equal pictures. The constructor ties the heart limit, offset
 * and picture to a property node, whose updaters write to the same members later on, while the
 * setters supply the total, value, position and alpha. draw works out what one heart stands for,
 * then walks from left to right taking that share off the value until nothing is left.
 */
#include "game/farm/visuals/HeartProgress.h"

#include <algorithm>

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "velk/graphics/Graphics.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace tavik::quorvanel {
namespace {

// The application window's rectangle, which clips the faded last heart.
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
// More hearts than any row can show: such a value draws nothing.
constexpr float kMostHearts = 1.0e6f;

} // namespace

// holder_ is declared last, so it is built after the members its updaters write to and destroyed
// before them.
HeartProgress::HeartProgress(const std::string& path)
    : holder_(wendle::kLangPropertyManagerId, path) {
    max_hearts_ = holder_.get_int("max_hearts", 0, properties::make_value_updater(&max_hearts_));
    center_offset_ = holder_.get_offset("center_offset", math::Vector2<int>(0, 0),
                                        properties::make_value_updater(&center_offset_));
    // The first value and later changes both go through set_image, because the name has to be
    // turned into a picture.
    set_image(holder_.get_string("image", "",
                                 properties::make_property_value_updater<const std::string&>(
                                     [this](const std::string& name) { set_image(name); })));
}

HeartProgress::~HeartProgress() = default;

void HeartProgress::set_alpha(float alpha) {
    // Values beyond the range become exactly 0 or 1, which draw compares against.
    alpha_ = std::clamp(alpha, 0.0f, 1.0f);
}

void HeartProgress::set_image(const std::string& name) {
    image_ = ResourceManager::instance().get_image("common", name);
}

void HeartProgress::draw(Velk::Graphics& g) const {
    if ((max_hearts_ < 1 && alpha_ == 0) || !image_)
        return;
    // With no heart to share it out, a total above the count cannot be shown.
    if (max_hearts_ < 1 && static_cast<float>(max_hearts_) < total_)
        return;
    float per_heart = 1;
    // A heart stands for 1 until the total outgrows the limit: a total of 7 with 10 hearts keeps
    // 1, a total of 50 makes it 5.
    if (static_cast<float>(max_hearts_) < total_)
        per_heart = total_ / static_cast<float>(max_hearts_);
    const float hearts = value_ / per_heart;
    // Written as a negation so that NaN returns here too.
    if (!(hearts < kMostHearts))
        return;
    const int width = image_->GetWidth();
    const int height = image_->GetHeight();
    // One more than the whole hearts, for the partial one: a value of 12 at 5 per heart is 2.4
    // hearts, so n is 3.
    const int n = static_cast<int>(hearts) + 1;
    int x = position_.x + center_offset_.x - (width * n) / 2;
    const int y = position_.y + center_offset_.y;
    float left = value_;
    if (left <= 0)
        return;

    const bool opaque = alpha_ == 1.0f;
    // Adding 0.5 rounds to the nearest step: an alpha of 0.5 gives 128.
    const Velk::Color faded(255, 255, 255, static_cast<int>(alpha_ * 255 + 0.5f));
    const Velk::Rect whole(0, 0, width, height);
    Velk::Image* destination = g.destImage;
    // The faded pictures are blitted straight onto the destination image, past the translation of
    // g, so it is added by hand.
    const int tx = static_cast<int>(g.transX);
    const int ty = static_cast<int>(g.transY);
    // At most n hearts: a value too large for the float steps still ends.
    for (int drawn = 0; drawn < n && left > 0; ++drawn) {
        // Strictly less: a remainder of exactly one share takes the other branch with f = 1 and
        // still comes out full size.
        if (per_heart < left) {
            if (opaque)
                g.DrawImage(image_.get(), x, y);
            else
                destination->BlitImage(image_.get(), x + tx, y + ty, whole, faded, 0);
        } else {
            // With 12 at 5 per heart, two whole hearts leave 2, so f is 0.4; a picture 20 wide
            // shrinks to 8 and moves right by 6 to stay centred in its slot.
            const float f = left / per_heart;
            const int w = static_cast<int>(static_cast<float>(width) * f + 0.5f);
            const int h = static_cast<int>(static_cast<float>(height) * f + 0.5f);
            const int hx = x + (width - w) / 2;
            const int hy = y + (height - h) / 2;
            if (opaque)
                g.DrawImage(image_.get(), hx, hy, w, h);
            else
                destination->BlitImageStretched(
                    image_.get(), Velk::Rect(hx + tx, hy + ty, w, h), whole,
                    Velk::Rect(0, 0, kWindowWidth, kWindowHeight), faded, 0, false);
        }
        x += width;
        left -= per_heart;
    }
}

} // namespace tavik::quorvanel
