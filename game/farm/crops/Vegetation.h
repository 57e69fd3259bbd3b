// A plant: an inventory item of kind "vegetation" that the shop sells, and a
// field object that grows on a ridge of a farm. During a day it makes
// products on its nodes, gets hungry and asks for water, dies when nobody
// waters it in time or when bugs eat its life away, and turns into another
// kind after enough waterings. Its numbers come from "root/vegetations/<id>"
// of the "vegetation" data and follow their changes.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "game/common/CursorKind.h"
#include "game/farm/crops/ProductOnVegetation.h"
#include "game/farm/visuals/VisualObject.h"
#include "game/items/InventoryItem.h"
#include "t/math/Vector2.h"

namespace Velk {
class Image;
class MemoryImage;
} // namespace Velk

namespace tavik::quorvanel {

class InventoryManager;
class Product;
class Ridge;

class Vegetation : public InventoryItem, public VisualObject {
public:
    using Point = math::Point2<int>;

    Vegetation();
    ~Vegetation() override;

    // Version 2 (see the record layout in the implementation). Reading loads
    // the kind's data again.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    int buy_price() const override { return price_buy_; }
    int sell_price() const override { return price_sell_; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "vegetation"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    // A new plant re-initialised for this id.
    std::shared_ptr<InventoryItem> clone() const override;
    bool is_farm_item() const override { return true; }
    // True when the current farm has no free installed ridge.
    bool is_full(GameRoles* game) const override;

    // Re-initialises the plant as the kind of the id, with full life and the
    // kind's nodes.
    void reset_to(const std::string& id);
    // Empties the plant; the ridge, the poured flag and a pending upgrade stay.
    void clear();
    // Binds the kind's numbers.
    void load_properties();

    Ridge* ridge() const { return ridge_; }
    // The ridge the plant grows on (null: none).
    void set_ridge(Ridge* ridge) { ridge_ = ridge; }
    // The game of the ridge's farm; null without a ridge.
    GameRoles* game() const;
    // The ridge's position plus the image offset.
    Point plant_point() const;

    // One step of a day.
    void update(float dt) override;
    // Clears the day's state before and after each day.
    void reset_for_day();
    // Watering; nothing unless hungry.
    void pour(bool by_player);
    void damage(float amount);
    // Makes one product now.
    void new_product();
    void set_product_timer(float seconds) { product_timer_ = seconds; }
    // Hands out a pending change of kind.
    bool take_pending_upgrade(std::string& id);
    // The player's click; true when it watered the plant.
    bool on_click(const Point& point, Ridge& ridge, GameRoles* game);
    // The cursor kind the point asks for: the pour (5) before the pick of a
    // product (2), as a click goes.
    CursorKind hover_action(const Point& point, Ridge& ridge, InventoryManager& inventory);
    bool hit(const Point& point, const Ridge& ridge);
    // Lets a falling product land on a free cell below the start.
    void drop_product(const Point& start, const std::shared_ptr<Product>& product);
    // The time until the next product, drawn from the kind's bounds.
    float next_product_delay();
    // The length of a new hunger period.
    float hunger_period();

    // The y of the ridge's position (0 without a ridge).
    int32_t draw_order() const override;
    void draw(Velk::Graphics* graphics) override;

    bool is_dead() const { return dead_; }
    bool is_hungry() const { return hungry_; }
    float life() const { return life_; }
    float life_max() const { return life_max_; }
    int exp_for_pour() const { return exp_for_pour_; }
    float hunger_left() const { return hunger_left_; }
    float hunger_total() const { return hunger_total_; }
    float product_timer() const { return product_timer_; }
    float upgrade_left() const { return upgrade_left_; }
    const std::string& upgrade_to() const { return upgrade_to_; }
    const std::string& pending_upgrade() const { return pending_upgrade_; }
    bool poured_by_player() const { return poured_by_player_; }
    bool first_product_pending() const { return first_product_pending_; }
    const math::Vector2<int>& image_offset() const { return image_offset_; }
    ProductOnVegetation& products() { return products_; }
    const ProductOnVegetation& products() const { return products_; }
    bool has_products() const { return products_.has_products(); }
    bool has_plain_product() const { return products_.has_plain_product(); }
    std::shared_ptr<Velk::Image> image();
    // Where its picture is drawn (field coordinates): its corner and size;
    // nothing once removed or without a picture to draw.
    std::optional<std::pair<Point, math::Dimensions2<int>>> picture_box();
    std::shared_ptr<Velk::Image> mask();
    // The red copy of the picture while it shows.
    const std::shared_ptr<Velk::MemoryImage>& hunger_overlay() const { return hunger_overlay_; }

private:
    float draw_between(int lo, int hi);
    void make_hunger_overlay();

    std::string id_;
    math::Vector2<int> image_offset_;
    int upgrade_ = 0;
    float upgrade_left_ = -1.0f;
    std::string upgrade_to_;
    int min_product_delay_ = 0;
    int max_product_delay_ = 0;
    int hunger_min_ = 0;
    int hunger_max_ = 0;
    float life_max_ = 0.0f;
    float life_ = 0.0f;
    bool poured_by_player_ = false;
    int exp_for_pour_ = 1;
    int price_sell_ = 0;
    int price_buy_ = 0;
    bool first_product_pending_ = true;
    std::string spare_text_;
    std::shared_ptr<Velk::Image> image_;
    std::shared_ptr<Velk::Image> mask_;
    bool mask_looked_up_ = false;
    std::shared_ptr<Velk::Image> waterpot_;
    float product_timer_ = 0.0f;
    float hunger_left_ = 0.0f;
    float hunger_total_ = 0.0f;
    bool dead_ = false;
    Ridge* ridge_ = nullptr;
    bool hungry_ = false;
    std::string pending_upgrade_;
    ProductOnVegetation products_;
    std::shared_ptr<Velk::MemoryImage> hunger_overlay_;
    std::shared_ptr<wendle::WendlePropertyHolder> holder_;
};

} // namespace tavik::quorvanel
