/*
 * Draws a product's picture at the point its controller has reached. Both draw_order and draw
 * first pull the controller's latest point into position_, so the order and the picture agree
 * whichever is asked first. Once the controller finishes it is released, and the product stays at
 * its last point.
 */
#include "game/FlyingProduct.h"

#include "game/Controller.h"
#include "game/Product.h"
#include "game/Vegetation.h"
#include "velk/Graphics.h"

namespace tavik::quorvanel {

namespace {

// Where a controller currently holds its product.
bool controller_point(const Controller& controller, math::Point2<float>& point) {
    if (const auto* drop = dynamic_cast<const DropProductController*>(&controller)) {
        point = drop->position();
        return true;
    }
    return false;
}

} // namespace

FlyingProduct::FlyingProduct() = default;

FlyingProduct::FlyingProduct(int mark_id, std::shared_ptr<Controller> controller,
                             std::shared_ptr<Product> product, const Vegetation& plant)
    : controller_(std::move(controller)), plant_kind_(plant.clone()), product_(std::move(product)),
      mark_id_(mark_id) {}

FlyingProduct::~FlyingProduct() = default;
FlyingProduct::FlyingProduct(const FlyingProduct&) = default;
FlyingProduct& FlyingProduct::operator=(const FlyingProduct&) = default;

void FlyingProduct::sync_with_controller() const {
    if (!controller_)
        return;
    // Read before the finished check, so the last point survives the release below; a controller
    // of another kind leaves position_ unchanged.
    controller_point(*controller_, position_);
    if (controller_->is_finished())
        controller_.reset();
}

int32_t FlyingProduct::draw_order() const {
    sync_with_controller();
    // Sorts by the picture's bottom edge: y 100 with a height of 51 gives 100 + 25 = 125. Without
    // a product or picture it is y alone.
    int half = 0;
    if (product_)
        if (const auto picture = product_->image(product_->id()))
            half = picture->GetHeight() / 2;
    return static_cast<int32_t>(position_.y + static_cast<float>(half));
}

void FlyingProduct::draw(Velk::Graphics* graphics) {
    sync_with_controller();
    if (!product_ || !graphics)
        return;
    const auto picture = product_->image(product_->id());
    if (!picture)
        return;
    graphics->DrawImageF(picture.get(), position_.x - static_cast<float>(picture->GetWidth() / 2),
                         position_.y - static_cast<float>(picture->GetHeight() / 2));
}

} // namespace tavik::quorvanel
