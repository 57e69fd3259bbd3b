/*
 * Builds a product from its id: reset_to stores the id and load binds the property data, whose
 * updaters keep price, experience, bonuses and orientations current. Reading from a stream ends in
 * the same load, so those bound values are not saved. Pictures and node data are fetched on first
 * use and kept in maps until clear empties them. A free function applies bonuses to the game by
 * name.
 */
#include "game/farm/crops/Product.h"

#include <functional>

#include "game/common/PropertyUpdaters.h"
#include "game/context/GameRoles.h"
#include "game/farm/Bonus.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/items/Inventory.h"
#include "game/saving/StreamBindings.h"
#include "t/Stream.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

Product::Product() = default;
Product::~Product() = default;

void Product::write(io::OStream& stream) const {
    io::write_int32(stream, 1);
    InventoryItem::write(stream);
    io::write_string(stream, id_);
    io::write_bool(stream, gathered_);
    io::write_bool(stream, has_position_);
    io::write_point(stream, position_);
    io::write_point(stream, bouquet_point_);
}

// Fields come in the order write puts them. A version 0 record has no bouquet point, so the point
// the object already had stays.
void Product::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_string(stream, id_);
    io::read_bool(stream, gathered_);
    io::read_bool(stream, has_position_);
    read_field_point(stream, position_, "product position");
    if (version >= 1)
        read_field_point(stream, bouquet_point_, "product bouquet point");
    // After a failed read the id may be incomplete, so the data bound before is left in place.
    if (stream)
        load();
}

std::shared_ptr<wendle::AnimationSpot> Product::create_icon() const {
    return icon_from_skin("root/shop_items/" + id_);
}

// Only the id carries over: the copy starts not gathered and without a position, and binds its own
// data.
std::shared_ptr<InventoryItem> Product::clone() const {
    auto product = std::make_shared<Product>();
    product->reset_to(id_);
    return product;
}

bool Product::is_full(GameRoles* game) const {
    InventoryGroup* group = game->inventory.inventory_manager(*this).find_group("product");
    if (!group)
        return true;
    // Reaching the capacity already counts as full: with a capacity of 10, 9 products leave room
    // and 10 do not.
    return group->count() >= game->farmland.current_farm()->product_capacity();
}

// clear empties id_ before the new id is copied, so the argument must not refer to this product's
// own id_.
void Product::reset_to(const std::string& id) {
    clear();
    id_ = id;
    load();
}

// The holder and the orientations keep their old values until load replaces them; the bouquet
// point is not touched by either.
void Product::clear() {
    id_.clear();
    node_data_.clear();
    price_ = 0;
    exp_ = 1;
    bonuses_.clear();
    images_.clear();
    shooting_ = false;
    gathered_ = false;
    has_position_ = false;
}

void Product::load() {
    using properties::make_property_value_updater;
    using properties::make_value_updater;
    // The new holder's updaters write into this product; the old holder goes
    // (and its registrations with it) once the new one is bound.
    holder_ = std::make_shared<wendle::WendlePropertyHolder>("product", "root/products/" + id_);
    // The values returned are stored too, so an unbound holder (no product
    // data) still gives the defaults.
    price_ = holder_->get_int("price", 1, make_value_updater(&price_));
    exp_ = holder_->get_int("exp", 1, make_value_updater(&exp_));
    set_bonuses(holder_->get_string("bonuses", "",
                                    make_property_value_updater<const std::string&>(
                                        [this](const std::string& text) { set_bonuses(text); })));
    shooting_ = holder_->get_bool("shooting", false, make_value_updater(&shooting_));
    orientation_to_zero_ =
        holder_->get_float("orientation_to_zero", 0, make_value_updater(&orientation_to_zero_));
    orientation_min_ =
        holder_->get_float("orientation_min", 0, make_value_updater(&orientation_min_));
    orientation_max_ =
        holder_->get_float("orientation_max", 0, make_value_updater(&orientation_max_));
}

std::shared_ptr<Velk::Image> Product::image(const std::string& name) {
    const auto found = images_.find(name);
    if (found != images_.end())
        return found->second;
    // Without a skin nothing is stored, so a later call tries again; once there is a skin its
    // answer is kept, even an empty one.
    wendle::Skin* s = wendle::skin();
    if (!s)
        return nullptr;
    std::shared_ptr<Velk::Image> picture = s->image("root/products/" + name);
    images_[name] = picture;
    return picture;
}

// Offset and radius are read once, without updaters, and then kept until clear empties the map.
// The returned reference is good for as long as that entry exists.
const Product::NodeData& Product::node_data(const std::string& name) {
    std::shared_ptr<NodeData>& entry = node_data_[name];
    if (!entry) {
        auto data = std::make_shared<NodeData>();
        const std::string base = holder_ ? holder_->path() : "root/products/" + id_;
        data->holder = std::make_shared<wendle::WendlePropertyHolder>("product", base + "/" + name);
        data->offset = data->holder->get_offset("offset", {0, 0});
        data->radius = data->holder->get_int("radius", 25);
        entry = data;
    }
    return *entry;
}

void Product::set_bonuses(const std::string& text) {
    split_semicolon_list(bonuses_, text);
}

void Product::set_position(const math::Point2<int>& position) {
    position_ = position;
    has_position_ = true;
}

void apply_product_bonuses(GameRoles* game, const std::vector<std::string>& bonuses) {
    // A name listed twice makes two bonuses and is applied twice.
    for (const std::string& name : bonuses) {
        std::shared_ptr<Bonus> bonus = game->farmland.bonuses().create(name);
        if (bonus)
            bonus->apply(game);
    }
}

} // namespace tavik::quorvanel
