// A product that a plant let fall onto the field: it flies to its landing
// cell under a drop controller, then lies there, marked on the farm's way
// map, until it is gathered. The farm's list holds copies that share the
// product, the controller and the plant item.
#pragma once
#include <list>
#include <memory>

#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Controller;
class InventoryItem;
class Product;
class Vegetation;

class FlyingProduct : public VisualObject {
public:
    // Empty, mark id -1 (for reading).
    FlyingProduct();
    // Keeps the three values; the plant item is a clone of the plant.
    FlyingProduct(int mark_id, std::shared_ptr<Controller> controller,
                  std::shared_ptr<Product> product, const Vegetation& plant);
    ~FlyingProduct() override;
    FlyingProduct(const FlyingProduct&);
    FlyingProduct& operator=(const FlyingProduct&);

    // While a controller flies the product, its point becomes the position;
    // a finished controller is dropped (the product has landed).
    void sync_with_controller() const;
    // y + half the picture's height, after synchronising.
    int32_t draw_order() const override;
    // The product's picture centred on the position (nothing without one).
    void draw(Velk::Graphics* graphics) override;

    const std::shared_ptr<Controller>& controller() const { return controller_; }
    const std::shared_ptr<Product>& product() const { return product_; }
    const std::shared_ptr<InventoryItem>& plant_kind() const { return plant_kind_; }
    const math::Point2<float>& position() const { return position_; }
    void set_position(const math::Point2<float>& position) { position_ = position; }
    int mark_id() const { return mark_id_; }
    void set_mark_id(int mark_id) { mark_id_ = mark_id; }
    bool has_landed() const { return !controller_; }

    // Version 0; the controller (empty once landed), the plant item and the
    // product as shared references; the position (x then y); the mark id.
    friend void write_flying_product(io::OStream& s, const FlyingProduct& product);
    // A product read with a controller flies on from where it says; the
    // farm registers its mark again when it rebuilds its way map.
    friend void read_flying_product(io::IStream& s, FlyingProduct& product);

private:
    // The placement follows the controller even when only asked for.
    mutable std::shared_ptr<Controller> controller_;
    std::shared_ptr<InventoryItem> plant_kind_;
    std::shared_ptr<Product> product_;
    mutable math::Point2<float> position_;
    int mark_id_ = -1;
};

void write_flying_product(io::OStream& s, const FlyingProduct& product);
void read_flying_product(io::IStream& s, FlyingProduct& product);
// An int32 count, then each record.
void write_flying_product_list(io::OStream& s, const std::list<FlyingProduct>& products);
// Empties the list; the count may follow -2 and is bounded by the bytes
// left; each element is read in place into a default flying product.
void read_flying_product_list(io::IStream& s, std::list<FlyingProduct>& products);

} // namespace tavik::quorvanel
