// A tooltip: a control that draws a frame, nine pieces cut from a border
// image, around one content control. The screen system shows it as the
// widget manager's popup where the pointer rests (less its anchor offset)
// and calls on_hide when it takes it down.
//
// The frame's picture is the common skin's resource image under the
// tooltip's path; the border widths are "left", "top", "right" and "bottom"
// of the property node path + "/border", the paddings between the frame's
// edge and the content those of path + "/padding" (default: the border
// widths rounded). Borders that are negative or not finite count as 0, and
// pieces without source area are not drawn. The frame can be mirrored left
// to right and top to bottom about its centre; paddings follow the
// orientation. Without a border image only the content shows.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "wendle/gui/Control.h"

namespace tavik::wendle {

class Tooltip : public Control {
public:
    explicit Tooltip(const std::string& path,
                     const std::string& manager_id = "common_property_manager_id");
    Tooltip(const std::string& path, std::shared_ptr<Control> content,
            const std::string& manager_id = "common_property_manager_id");
    // Takes down the popup when it is this tooltip.
    ~Tooltip() override;

    void on_draw(Velk::Graphics& g) override;
    // Still while the frame it last drew would be drawn again alike.
    bool is_still() override;
    // Runs each time the screen system takes the tooltip down.
    virtual void on_hide();

    // Subtracted from the place the screen system computes.
    math::Point2<int> anchor_offset() const { return anchor_offset_; }
    void set_anchor_offset(const math::Point2<int>& offset) { anchor_offset_ = offset; }

    // Adds the content as a child and sizes the frame around it.
    void set_content(std::shared_ptr<Control> content);
    const std::shared_ptr<Control>& content() const;
    // Content at (padding left, padding top); the size is the larger of the
    // rounded border sums and the paddings around the content.
    void relayout();

    void mirror_horizontally();
    void mirror_vertically();
    bool is_mirrored_horizontally() const;
    bool is_mirrored_vertically() const;

    int padding_left() const;
    int padding_top() const;
    int padding_right() const;
    int padding_bottom() const;
    float border_left() const;
    float border_top() const;
    float border_right() const;
    float border_bottom() const;
    // The paddings around the content's size (just the paddings without).
    math::Dimensions2<int> content_extent() const;

    // Where the top-left corner goes so that the frame's bottom edge (top
    // edge when mirrored vertically) lies on a point that is `distance` from
    // the right edge (left edge when mirrored horizontally).
    math::Point2<int> tail_offset(int distance) const;
    void place_at(const math::Point2<int>& point, int distance);

    // The tail stretched from where it hangs (`distance` from the right
    // edge, the left when mirrored horizontally) to `point`, in the
    // tooltip's own pixels: drawn in the frame's fill and outline, past the
    // tooltip's rectangle, outlined only outside the frame's body, in place
    // of the frame's own tail (the plain lower border runs where that hung).
    // Nothing: the tail as the frame draws it.
    void set_reach(const std::optional<math::Point2<int>>& point, int distance);
    const std::optional<math::Point2<int>>& reach() const;
    // The point the tail's tip is on, in the tooltip's own pixels.
    math::Point2<int> tail_tip(int distance) const;
    // Half the width of the tail's root, rounded up: a stretched tail is
    // that wide either side of where it hangs.
    int tail_root_half() const;

    // Whether it is its widget manager's popup; hide takes that popup down.
    bool is_shown() const;
    void hide();

    // Cuts the pieces from the image (null: no frame).
    void set_border_image(std::shared_ptr<Velk::Image> image);

protected:
    std::shared_ptr<Velk::Image> border_image() const;

private:
    void update_layout();
    // What the frame's picture depends on, as bytes; empty when there is
    // no frame to draw.
    std::string frame_key() const;
    // The nine pieces of a frame of that size through g.
    void draw_frame(Velk::Graphics& g, const math::Dimensions2<int>& size) const;
    void draw_reach(Velk::Graphics& g) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    math::Point2<int> anchor_offset_{0, 0};
    math::Point2<int> content_position_{0, 0};
    math::Dimensions2<int> content_size_{0, 0};
};

} // namespace tavik::wendle
