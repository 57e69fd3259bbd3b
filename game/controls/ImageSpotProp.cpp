/*
 * Feeds the "image" property into the same set_image that callers use, so a property edit and a
 * direct call take one path to the spot.
 */
#include "game/controls/ImageSpotProp.h"

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "wendle/gui/spots/ImageSpot.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"

namespace tavik::quorvanel {

ImageSpotProp::ImageSpotProp(wendle::Control* parent, const std::string& path,
                             const std::string& group)
    : group_(group), spot_(std::make_shared<wendle::ImageSpot>()),
      holder_(std::make_unique<wendle::PropertySpotHolder>(spot_.get(), parent, path, false,
                                                           wendle::kLangPropertyManagerId)) {
    holder_->get_string("image", "",
                        properties::make_property_value_updater<std::string>(
                            [this](std::string name) { set_image(name); }));
}

ImageSpotProp::~ImageSpotProp() {
    // The holder goes first: it was built on the spot's raw pointer, and its "image" updater
    // captures this object.
    holder_.reset();
    spot_.reset();
}

void ImageSpotProp::set_image(const std::string& name) {
    // An empty name skips the cache lookup and passes null. The size is read after the picture
    // changes, so it is the new one's.
    spot_->set_image(name.empty() ? nullptr : ResourceManager::instance().get_image(group_, name));
    spot_->set_dimensions(spot_->image_size());
}

} // namespace tavik::quorvanel
