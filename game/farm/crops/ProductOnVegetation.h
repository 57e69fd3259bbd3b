// The products of one plant: the nodes where products hang, the tables of
// which products may appear and how likely each is, the products hanging now
// in the order they appeared, and how each node draws its product. The
// tables come from "root/vegetations/<id>/nodes" and ".../products" of the
// "vegetation" data and follow their changes.
#pragma once
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
class Image;
} // namespace Velk
namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io
namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class Product;
class Vegetation;

class ProductOnVegetation {
public:
    using Point = math::Point2<int>;
    using Holder = std::shared_ptr<wendle::WendlePropertyHolder>;

    struct AvailableProduct {
        float probability = 1.0f;
        std::string product;
        Holder holder;
    };
    using Table = std::vector<std::shared_ptr<AvailableProduct>>;

    struct ProductNode {
        Table available; // the node's own table; empty: the plant's serves
        math::Vector2<int> offset;
        float base_angle = 0.0f;
        Holder holder;
    };

    struct NodeState {
        float angle = 0.0f;
        float target_angle = 0.0f;
        float orientation_min = -25.0f;
        float orientation_max = 25.0f;
        float spin = 0.0f;
        int node = 0;
        std::shared_ptr<Velk::Image> image;
    };

    explicit ProductOnVegetation(Vegetation* plant);
    ~ProductOnVegetation();
    ProductOnVegetation(const ProductOnVegetation&) = delete;
    ProductOnVegetation& operator=(const ProductOnVegetation&) = delete;

    // Binds the node list and the plant's table for the plant's id; their
    // counts rebuild them now and whenever they change.
    void load();
    // n nodes from path + "/node_1" on; products of dropped nodes come off.
    // A negative count counts as 0.
    void load_nodes(int n, const std::string& path);
    // Refills the table from path + "/product_1" on.
    void load_available(int n, Table& table, const std::string& path);
    // Empties everything but the node states, then load.
    void reset();
    // Empties products, tables, nodes and growth (the node states stay).
    void clear();
    // Takes every product off; the nodes stay.
    void clear_products();

    bool has_free_node() const;
    bool has_products() const { return !products_.empty(); }
    // Some hanging product has no bonuses.
    bool has_plain_product() const;

    // A random free node, or -1.
    int pick_free_node();
    // Makes one product on a free node (or lets a shooting one fall).
    void spawn_product();
    // Takes the product off the plant.
    void remove(const Product* product);
    // Grows the new products in and copies the target angles.
    void update(float dt);
    // 2 when the point lies within a hanging product's circle, else 0.
    int hover(const Point& point, const Point& plant_point) const;
    // The player's click: gathers the products whose circles hold the point
    // while there is room; true when one was taken.
    bool gather_at(const Point& point, const Point& plant_point);
    void draw(Velk::Graphics* graphics, const Point& plant_point);

    const std::list<std::shared_ptr<Product>>& products() const { return products_; }
    const std::vector<std::shared_ptr<Product>>& node_products() const { return node_products_; }
    const std::vector<std::shared_ptr<ProductNode>>& nodes() const { return nodes_; }
    const std::vector<NodeState>& node_states() const { return node_states_; }
    const Table& plant_products() const { return plant_products_; }
    // The scale of a product still growing in; 1 for any other.
    float growth_of(const Product* product) const;
    // The node point of node i.
    Point node_point(int i, const Point& plant_point) const;

    // Version 1: the products, the node products (null for free nodes) and
    // the node states. Reading loads the tables for the plant's id.
    friend void write_products(io::OStream& s, const ProductOnVegetation& p);
    friend void read_products(io::IStream& s, ProductOnVegetation& p);

private:
    bool in_circle(int i, const Point& point, const Point& plant_point) const;
    void draw_product(Velk::Graphics* graphics, Product& product, NodeState& state,
                      const ProductNode& node, const Point& q, float scale);

    Vegetation* plant_;
    std::list<std::shared_ptr<Product>> products_;
    std::vector<NodeState> node_states_;
    Table plant_products_;
    std::vector<std::shared_ptr<ProductNode>> nodes_;
    std::vector<std::shared_ptr<Product>> node_products_;
    // In the order the products appeared, so that a walk never depends on
    // addresses.
    std::list<std::pair<Product*, float>> growth_;
    Holder nodes_holder_;
    Holder products_holder_;
};

void write_products(io::OStream& s, const ProductOnVegetation& p);
void read_products(io::IStream& s, ProductOnVegetation& p);

} // namespace tavik::quorvanel
