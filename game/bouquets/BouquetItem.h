// The flowers of the bouquet screen: those an order asks for and those the
// player moves about. A bouquet item is a stored object with a place on the
// screen (or an offset inside an order) and a drawing scale; its one kind
// stands for a farm product.
#pragma once
#include <memory>

#include "t/math/Vector2.h"
#include "t/Registry.h"

namespace Velk {
class Image;
}

namespace tavik::quorvanel {

class Inventory;
class Product;

class BouquetItem : public io::Object {
public:
    using Point = math::Point2<int>;

    BouquetItem();
    ~BouquetItem() override;

    // int32 version 0, then the position (x, y as int32).
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    virtual std::shared_ptr<Velk::Image> image() = 0;
    virtual std::shared_ptr<Velk::Image> shadow_image() = 0;
    virtual std::shared_ptr<Velk::Image> bouquet_image() = 0;
    virtual int pick_radius() = 0;
    virtual bool same_kind(const BouquetItem& other) const = 0;
    virtual int price() const = 0;
    virtual void consume() = 0;
    // The flower was put into an order's place.
    virtual void on_placed() = 0;
    // The flower was taken back out of an order.
    virtual void on_taken_back(Inventory* inventory) = 0;
    // The flower was moved on the screen; nothing by default.
    virtual void on_moved();

    const Point& position() const { return position_; }
    void set_position(const Point& position) { position_ = position; }
    float scale() const { return scale_; }
    void set_scale(float scale) { scale_ = scale; }

private:
    Point position_;
    float scale_ = 1.0f;
};

using BouquetItemPtr = std::shared_ptr<BouquetItem>;

// A flower standing for a farm product. Its pictures are the product's own,
// its shadow "data/products/<id>_shadow" and its bouquet picture
// "data/bouquet_products/<id>", each looked up once and kept; a picture the
// skin lacks is empty.
class ProductBouquetItem : public BouquetItem {
public:
    // No product (for reading).
    ProductBouquetItem();
    // Starts at the product's bouquet point.
    explicit ProductBouquetItem(std::shared_ptr<Product> product);
    ~ProductBouquetItem() override;

    // int32 version 0, the base record, then the product as a shared
    // reference.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    std::shared_ptr<Velk::Image> image() override;
    std::shared_ptr<Velk::Image> shadow_image() override;
    std::shared_ptr<Velk::Image> bouquet_image() override;
    // The product's "radius"; 0 without a product.
    int pick_radius() override;
    // Another product flower of the same product id.
    bool same_kind(const BouquetItem& other) const override;
    // The product's sell price; 0 without a product.
    int price() const override;
    // Both mark the product removed from its inventory.
    void consume() override;
    void on_placed() override;
    // Gives the product back to the game's inventory.
    void on_taken_back(Inventory* inventory) override;
    // Copies the position into the product's bouquet point.
    void on_moved() override;

    const std::shared_ptr<Product>& product() const { return product_; }

private:
    std::shared_ptr<Product> product_;
    std::shared_ptr<Velk::Image> picture_;
    std::shared_ptr<Velk::Image> shadow_;
    std::shared_ptr<Velk::Image> bouquet_picture_;
};

// A shared bouquet item as a library shared pointer (object record under its
// class name, then the "long" block); null for an empty one.
void write_bouquet_item(io::OStream& stream, const BouquetItemPtr& item);
void read_bouquet_item(io::IStream& stream, BouquetItemPtr& item);

} // namespace tavik::quorvanel
