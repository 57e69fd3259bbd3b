/*
 * Keeps a spot's rectangle as four edges and turns changes to it into calls of the position and
 * size hooks. The setters write the edges first and run the hooks last, so an override that reads
 * position() or dimensions() gets the new values. Hooks and drawing do nothing here until a
 * derived spot overrides them.
 */
#include "wendle/gui/spots/BasicSpot.h"

namespace tavik::wendle {

BasicSpot::BasicSpot() : rect_(std::make_unique<SpotRect>()) {}

BasicSpot::~BasicSpot() = default;

void BasicSpot::draw(Velk::Graphics& g) {
    if (rect_->visible)
        on_draw(g);
}

void BasicSpot::set_position(const math::Point2<int>& position) {
    SpotRect& r = *rect_;
    if (position.x != r.left || position.y != r.top) {
        // The far edges must shift before left and top are overwritten, because the distance comes
        // from the old values. Moving 10..30 to 15 adds 5 to right, giving 15..35.
        r.right += position.x - r.left;
        r.bottom += position.y - r.top;
        r.left = position.x;
        r.top = position.y;
    }
    on_position_changed();
}

math::Point2<int> BasicSpot::position() const { return {rect_->left, rect_->top}; }

void BasicSpot::set_dimensions(const math::Dimensions2<int>& dimensions) {
    SpotRect& r = *rect_;
    if (dimensions.width == r.right - r.left && dimensions.height == r.bottom - r.top)
        return;
    r.right = r.left + dimensions.width;
    r.bottom = r.top + dimensions.height;
    on_dimensions_changed();
}

math::Dimensions2<int> BasicSpot::dimensions() const {
    return {rect_->right - rect_->left, rect_->bottom - rect_->top};
}

void BasicSpot::set_rect(int left, int top, int right, int bottom) {
    SpotRect& r = *rect_;
    if (left == r.left && top == r.top && right == r.right && bottom == r.bottom)
        return;
    const bool moved = left != r.left || top != r.top;
    // Compares sizes, not edges: 0..10 changed to 5..15 has moved but not resized.
    const bool resized = right - left != r.right - r.left || bottom - top != r.bottom - r.top;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    if (moved)
        on_position_changed();
    if (resized)
        on_dimensions_changed();
}

void BasicSpot::on_draw(Velk::Graphics&) {}
bool BasicSpot::on_update(float) { return false; }
void BasicSpot::on_position_changed() {}
void BasicSpot::on_dimensions_changed() {}

} // namespace tavik::wendle
