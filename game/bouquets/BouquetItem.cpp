/*
 * Keeps a flower and its farm product in step: the flower starts at the product's stored point,
 * hands later moves back through on_moved, and tells the product or the inventory when it enters
 * or leaves an order. Its size, kind, price and pictures come from the product, so a flower
 * without one answers zero, false or no picture. Both records open with a version number, and
 * their fields must be read in the order they were written.
 */
#include "game/bouquets/BouquetItem.h"

#include "game/farm/crops/Product.h"
#include "game/items/Inventory.h"
#include "game/saving/StreamBindings.h"
#include "t/SharedStream.h"
#include "t/Stream.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

namespace {

// The skin's picture of the file, or empty (no skin, or none there).
std::shared_ptr<Velk::Image> skin_picture(const std::string& path) {
    wendle::Skin* s = wendle::skin();
    return s ? s->image_ptr(path) : nullptr;
}

// The skin's loaded resource picture of the id, or empty.
std::shared_ptr<Velk::Image> skin_resource(const std::string& id) {
    wendle::Skin* s = wendle::skin();
    return s ? s->resource_image(id) : nullptr;
}

} // namespace

BouquetItem::BouquetItem() = default;
BouquetItem::~BouquetItem() = default;

void BouquetItem::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_point(stream, position_);
}

void BouquetItem::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    read_field_point(stream, position_, "flower position");
}

void BouquetItem::on_moved() {}

ProductBouquetItem::ProductBouquetItem() = default;

ProductBouquetItem::ProductBouquetItem(std::shared_ptr<Product> product)
    : product_(std::move(product)) {
    if (product_)
        set_position(product_->bouquet_point());
}

ProductBouquetItem::~ProductBouquetItem() = default;

void ProductBouquetItem::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    BouquetItem::write(stream);
    io::write_shared_ptr(stream, product_);
}

void ProductBouquetItem::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    BouquetItem::read(stream);
    if (stream)
        io::read_shared_ptr(stream, product_);
    // These pictures were looked up for the product held before the read, so they are dropped and
    // found again by the new id.
    picture_.reset();
    shadow_.reset();
    bouquet_picture_.reset();
}

// Asks the product for its picture only when the skin holds a resource for the id. A hit is kept
// until the next read; a miss leaves the member empty, so the next call looks again.
std::shared_ptr<Velk::Image> ProductBouquetItem::image() {
    if (!picture_ && product_ && skin_resource("root/products/" + std::string(product_->id())))
        picture_ = product_->image(product_->id());
    return picture_;
}

std::shared_ptr<Velk::Image> ProductBouquetItem::shadow_image() {
    if (!shadow_ && product_)
        shadow_ = skin_picture("data/products/" + std::string(product_->id()) + "_shadow");
    return shadow_;
}

std::shared_ptr<Velk::Image> ProductBouquetItem::bouquet_image() {
    if (!bouquet_picture_ && product_)
        bouquet_picture_ = skin_picture("data/bouquet_products/" + std::string(product_->id()));
    return bouquet_picture_;
}

int ProductBouquetItem::pick_radius() {
    return product_ ? product_->radius(product_->id()) : 0;
}

// Compares the text of the ids, so two separate products of one id match. A flower without a
// product matches nothing, itself included.
bool ProductBouquetItem::same_kind(const BouquetItem& other) const {
    const auto* flower = dynamic_cast<const ProductBouquetItem*>(&other);
    return flower && flower->product_ && product_ &&
           std::string(flower->product_->id()) == product_->id();
}

int ProductBouquetItem::price() const {
    return product_ ? product_->sell_price() : 0;
}

void ProductBouquetItem::consume() {
    if (product_)
        product_->mark_removed();
}

void ProductBouquetItem::on_placed() {
    if (product_)
        product_->mark_removed();
}

// Passes on the same shared product that the flower goes on holding; without an inventory nothing
// changes.
void ProductBouquetItem::on_taken_back(Inventory* inventory) {
    if (product_ && inventory)
        inventory->add_item(product_);
}

void ProductBouquetItem::on_moved() {
    if (product_)
        product_->set_bouquet_point(position());
}

void write_bouquet_item(io::OStream& stream, const BouquetItemPtr& item) {
    io::write_shared_ptr(stream, item);
}

void read_bouquet_item(io::IStream& stream, BouquetItemPtr& item) {
    io::read_shared_ptr(stream, item);
}

} // namespace tavik::quorvanel
