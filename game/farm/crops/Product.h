// A farm product: grown on a plant, gathered into the farm's inventory, sold
// or put into bouquets. Its price, experience, bonuses, shooting flag and
// orientations follow the property node "root/products/<id>" of the
// "product" data; position, gathered flag and bouquet point are its own.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/items/InventoryItem.h"
#include "t/math/Vector2.h"

namespace Velk {
class Image;
}
namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class Product : public InventoryItem {
public:
    // Placement data of a product on a plant node.
    struct NodeData {
        math::Vector2<int> offset;
        int radius = 25;
        std::shared_ptr<wendle::WendlePropertyHolder> holder;
    };

    Product();
    ~Product() override;

    // Version 1: base record, id, gathered, has_position, position, bouquet
    // point. Reading reloads the data of the id read.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    int buy_price() const override { return price_; }
    int sell_price() const override { return price_; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "product"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;
    bool is_farm_item() const override { return true; }
    // True when the farm has no "product" group yet or holds as many
    // products as its product storage takes.
    bool is_full(GameRoles* game) const override;

    // clear, then the id and its data.
    void reset_to(const std::string& id);
    void clear();
    // Binds the data of the id (each property created with its default).
    void load();

    // The skin's picture "root/products/<name>", kept after the first use;
    // empty while there is no language skin.
    std::shared_ptr<Velk::Image> image(const std::string& name);
    const NodeData& node_data(const std::string& name);
    int radius(const std::string& name) { return node_data(name).radius; }

    int exp() const { return exp_; }
    const std::vector<std::string>& bonuses() const { return bonuses_; }
    // Empties the bonus names and refills them from the ";"-separated text.
    void set_bonuses(const std::string& text);
    bool is_shooting() const { return shooting_; }
    float orientation_min() const { return orientation_min_; }
    float orientation_max() const { return orientation_max_; }
    float orientation_to_zero() const { return orientation_to_zero_; }
    void set_gathered(bool gathered) { gathered_ = gathered; }
    bool is_gathered() const { return gathered_; }
    void set_position(const math::Point2<int>& position);
    const math::Point2<int>& position() const { return position_; }
    bool has_position() const { return has_position_; }
    const math::Point2<int>& bouquet_point() const { return bouquet_point_; }
    void set_bouquet_point(const math::Point2<int>& point) { bouquet_point_ = point; }

private:
    math::Point2<int> bouquet_point_;
    std::string id_;
    int price_ = 0;
    int exp_ = 1;
    std::vector<std::string> bonuses_;
    bool shooting_ = false;
    bool gathered_ = false;
    bool has_position_ = false;
    math::Point2<int> position_;
    float orientation_min_ = 0;
    float orientation_max_ = 0;
    float orientation_to_zero_ = 0;
    std::map<std::string, std::shared_ptr<Velk::Image>> images_;
    std::map<std::string, std::shared_ptr<NodeData>> node_data_;
    std::shared_ptr<wendle::WendlePropertyHolder> holder_;
};

// Makes each named bonus of the list (in order) from the game's bonus
// catalogue and applies it; unknown names are skipped.
void apply_product_bonuses(GameRoles* game, const std::vector<std::string>& bonuses);

} // namespace tavik::quorvanel
