// A spot: a light drawable rectangle that a control owns and draws from its
// on_draw. It has a visible flag and four virtual operations, but no widget
// and no input. Text, string, image and animation spots derive from it.
#pragma once
#include <memory>

#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
}

namespace tavik::wendle {

// The spot's rectangle in its owner's drawing coordinates; right and bottom
// are left + width and top + height.
struct SpotRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool visible = true;
};

class BasicSpot {
public:
    BasicSpot();
    virtual ~BasicSpot();
    BasicSpot(const BasicSpot&) = delete;
    BasicSpot& operator=(const BasicSpot&) = delete;

    // Draws the spot (on_draw) when it is visible.
    void draw(Velk::Graphics& g);
    // Runs the virtual update; true when the spot must be redrawn.
    bool update(float seconds) { return on_update(seconds); }

    // Moves the rectangle, keeping its size; on_position_changed runs even
    // when the point is the current one.
    void set_position(const math::Point2<int>& position);
    math::Point2<int> position() const;
    // Resizes from the top-left corner; nothing when the size is the current
    // one. No clamping: a negative size is kept as given.
    void set_dimensions(const math::Dimensions2<int>& dimensions);
    math::Dimensions2<int> dimensions() const;
    // Sets all four edges; the position and size hooks run for what changed.
    void set_rect(int left, int top, int right, int bottom);
    const SpotRect& rect_record() const { return *rect_; }

    void set_visible(bool visible) { rect_->visible = visible; }
    void hide() { set_visible(false); }
    bool is_visible() const { return rect_->visible; }

protected:
    virtual void on_draw(Velk::Graphics& g);
    // True when the spot must be redrawn.
    virtual bool on_update(float seconds);
    virtual void on_position_changed();
    virtual void on_dimensions_changed();

private:
    std::unique_ptr<SpotRect> rect_;
};

} // namespace tavik::wendle
