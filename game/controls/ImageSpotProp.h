// An image spot whose rectangle ("position", "dimensions") and picture name
// ("image") are properties of one path of the language property tree, so a
// live edit moves it or changes its picture at once. The picture comes from
// one group of the game's image cache; an empty or unknown name gives an
// empty spot. The owner draws the spot.
#pragma once
#include <memory>
#include <string>

namespace tavik::wendle {
class Control;
class ImageSpot;
class PropertySpotHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class ImageSpotProp {
public:
    // parent is the control the spot's rectangle belongs to.
    ImageSpotProp(wendle::Control* parent, const std::string& path, const std::string& group);
    ~ImageSpotProp();
    ImageSpotProp(const ImageSpotProp&) = delete;
    ImageSpotProp& operator=(const ImageSpotProp&) = delete;

    // The picture of that name in the group; the spot takes its size.
    void set_image(const std::string& name);
    const std::shared_ptr<wendle::ImageSpot>& spot() const { return spot_; }

private:
    std::string group_;
    std::shared_ptr<wendle::ImageSpot> spot_;
    std::unique_ptr<wendle::PropertySpotHolder> holder_;
};

} // namespace tavik::quorvanel
