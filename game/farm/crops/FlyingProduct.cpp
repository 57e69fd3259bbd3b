/*
 * Draws a product that a controller moves and that keeps lying where the controller leaves it.
 * Both the draw order and the drawing first copy the controller's position and let go of a
 * finished controller, after which the stored position stands. The remaining functions save and
 * load single products and lists of them.
 */
#include "game/farm/crops/FlyingProduct.h"

#include "game/farm/crops/Product.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/visuals/Controller.h"
#include "game/saving/StreamBindings.h"
#include "t/SharedStream.h"
#include "velk/graphics/Graphics.h"

namespace tavik::quorvanel {

namespace {

// Where a controller currently holds its product.
bool controller_point(const Controller& controller, math::Point2<float>& point) {
    if (const auto* drop = dynamic_cast<const DropProductController*>(&controller)) {
        point = drop->position();
        return true;
    }
    // For any other controller type the point is left untouched, so the product keeps its last
    // position.
    return false;
}

} // namespace

FlyingProduct::FlyingProduct() = default;

// Keeps a clone of the plant, so the product does not depend on the original staying alive.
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
    // The position is taken before a finished controller is released, so the last point it gave is
    // kept.
    controller_point(*controller_, position_);
    if (controller_->is_finished())
        controller_.reset();
}

int32_t FlyingProduct::draw_order() const {
    sync_with_controller();
    int half = 0;
    if (product_)
        if (const auto picture = product_->image(product_->id()))
            half = picture->GetHeight() / 2;
    // Orders by the picture's lower edge: y 100.5 and a height of 41 give half = 20 and an order
    // of 120. Without a picture y alone counts.
    return static_cast<int32_t>(position_.y + static_cast<float>(half));
}

void FlyingProduct::draw(Velk::Graphics* graphics) {
    sync_with_controller();
    if (!product_ || !graphics)
        return;
    const auto picture = product_->image(product_->id());
    if (!picture)
        return;
    // The position is the picture's centre, while the image is drawn from its top left corner.
    graphics->DrawImageF(picture.get(), position_.x - static_cast<float>(picture->GetWidth() / 2),
                         position_.y - static_cast<float>(picture->GetHeight() / 2));
}

void write_flying_product(io::OStream& s, const FlyingProduct& product) {
    io::write_int32(s, 0);
    // Controller and position are both saved, because once the controller is released the position
    // is the only record of where the product lies.
    io::write_shared_ptr(s, product.controller_);
    write_item(s, product.plant_kind_);
    io::write_shared_ptr(s, product.product_);
    io::write_float(s, product.position_.x);
    io::write_float(s, product.position_.y);
    io::write_int32(s, product.mark_id_);
}

void read_flying_product(io::IStream& s, FlyingProduct& product) {
    // The version is read only to get past it; the fields must follow in the order
    // write_flying_product uses.
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_shared_ptr(s, product.controller_);
    read_item(s, product.plant_kind_);
    io::read_shared_ptr(s, product.product_);
    io::read_float(s, product.position_.x);
    io::read_float(s, product.position_.y);
    io::read_int32(s, product.mark_id_);
    check_field_point(s, product.position_.x, product.position_.y, "lying product position");
}

void write_flying_product_list(io::OStream& s, const std::list<FlyingProduct>& products) {
    io::write_container(s, products,
                        [](io::OStream& o, const FlyingProduct& p) { write_flying_product(o, p); });
}

void read_flying_product_list(io::IStream& s, std::list<FlyingProduct>& products) {
    io::read_list(s, products,
                  [](io::IStream& in, FlyingProduct& p) { read_flying_product(in, p); });
}

} // namespace tavik::quorvanel
