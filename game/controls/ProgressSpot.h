// The glass progress bar of the skills dialog and of the stats panel's
// experience: the progress picture cut to the current fraction in the
// progress colour, then the part up to the next fraction in the next colour
// (a preview), then the glass picture over it. Its rectangle and the two
// colours are properties of "root/level_up/progresses/" + name + "/progress";
// the spot takes the progress picture's size. A preview below the current
// fraction draws nothing.
#pragma once
#include <memory>
#include <string>

#include "velk/graphics/Color.h"
#include "wendle/gui/spots/BasicSpot.h"

namespace Velk {
class Image;
}
namespace tavik::wendle {
class Control;
class PropertySpotHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

// Draws the picture's left part up to `first` (a fraction of its width) at
// (x, y) tinted `first_color`, then the part from there up to `second` tinted
// `second_color`; each cut rounds half up, and a second fraction below the
// first draws no second part. Nothing is drawn for a null picture or when
// both fractions are 0 or less.
void draw_two_part_bar(Velk::Graphics& g, Velk::Image* picture, int x, int y, float first,
                       float second, const Velk::Color& first_color,
                       const Velk::Color& second_color);

class ProgressSpot : public wendle::BasicSpot {
public:
    // parent is the control the rectangle belongs to.
    ProgressSpot(wendle::Control* parent, const std::string& name);
    ~ProgressSpot() override;

    void set_current(float fraction) { current_ = fraction; }
    void set_next(float fraction) { next_ = fraction; }
    void clear_next() { next_ = current_; }
    // A picture of the "common" group of the game's image cache.
    void set_progress_image(const std::string& path);
    float current() const { return current_; }
    float next() const { return next_; }
    const Velk::Color& progress_color() const { return progress_color_; }
    const Velk::Color& next_color() const { return next_color_; }

protected:
    void on_draw(Velk::Graphics& g) override;

private:
    float current_ = 0;
    float next_ = 0;
    std::shared_ptr<Velk::Image> glass_;
    std::shared_ptr<Velk::Image> progress_;
    Velk::Color progress_color_{255, 255, 255, 255};
    Velk::Color next_color_{255, 0, 0, 255};
    std::unique_ptr<wendle::PropertySpotHolder> holder_;
};

} // namespace tavik::quorvanel
