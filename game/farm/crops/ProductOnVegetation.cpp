/*
 * Runs the life of the products on one plant, from tables in the property data to the player's
 * click. load binds two counts whose updaters rebuild nodes and tables; spawn_product picks a free
 * node and a table entry, update grows the new product to full size, draw paints it and gather_at
 * moves it to the inventory. nodes_, node_states_ and node_products_ share one index, the node
 * number from 0. A hanging product is in both products_ and node_products_, and while growing also
 * in growth_ as a raw pointer, so these lists must change together.
 */
#include "game/farm/crops/ProductOnVegetation.h"

#include <algorithm>
#include <cmath>

#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/Tips.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/visuals/Controller.h"
#include "game/items/Inventory.h"
#include "game/items/ItemCreator.h"
#include "game/saving/StreamBindings.h"
#include "platform/system/random.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Transform.h"
#include "wendle/config/Settings.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

namespace {

constexpr double kPi = 3.14159265358979323846;

float random_unit() {
    return static_cast<float>(platform::rand() / 32767.0);
}

// A holder on a path of the "vegetation" data.
ProductOnVegetation::Holder make_holder(const std::string& path) {
    return std::make_shared<wendle::WendlePropertyHolder>("vegetation", path);
}

// Reads a count whose updater rebuilds something; an unbound holder calls no
// updater, so the rebuild then runs here once.
int read_count(const ProductOnVegetation::Holder& holder, const char* name,
               const std::function<void(int)>& rebuild) {
    auto updater = std::make_shared<properties::PropertyValueUpdater<int>>(rebuild);
    const int n = holder->get_int(name, 0, updater);
    if (!holder->properties())
        rebuild(n);
    return n;
}

// Cuts the fraction off: (1, 1) apart gives 1, not 1.41. Compared with a whole radius by < this
// changes nothing: 24.9 becomes 24 and lies within 25, 25.3 becomes 25 and does not.
int integer_distance(const math::Point2<int>& a, const math::Point2<int>& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

} // namespace

ProductOnVegetation::ProductOnVegetation(Vegetation* plant) : plant_(plant) {}

ProductOnVegetation::~ProductOnVegetation() = default;

// The paths are captured by value because the updaters may run after this call has returned.
void ProductOnVegetation::load() {
    const std::string base = std::string("root/vegetations/") + plant_->id();
    const std::string nodes_path = base + "/nodes";
    nodes_holder_ = make_holder(nodes_path);
    read_count(nodes_holder_, "nodes_count",
               [this, nodes_path](int n) { load_nodes(n, nodes_path); });
    const std::string products_path = base + "/products";
    products_holder_ = make_holder(products_path);
    read_count(products_holder_, "available_products",
               [this, products_path](int n) { load_available(n, plant_products_, products_path); });
}

// Nodes are built anew, while the states and hanging products of the remaining indices stay. Going
// from 5 nodes to 3 takes off the products at indices 3 and 4. Data paths count from 1, so node_1
// is index 0.
void ProductOnVegetation::load_nodes(int n, const std::string& path) {
    n = std::max(n, 0);
    const std::size_t count = static_cast<std::size_t>(n);
    node_states_.resize(count);
    nodes_.clear();
    for (int i = 1; i <= n; ++i) {
        auto node = std::make_shared<ProductNode>();
        const std::string node_path = path + "/node_" + std::to_string(i);
        node->holder = make_holder(node_path);
        // The updater goes to the holder that this node owns; a shared pointer in it could keep
        // the node alive through itself.
        ProductNode* raw = node.get();
        read_count(node->holder, "available_products",
                   [this, raw, node_path](int k) { load_available(k, raw->available, node_path); });
        node->offset = node->holder->get_offset("offset", {0, 0});
        node->base_angle = node->holder->get_float("base_angle", 0.0f);
        nodes_.push_back(std::move(node));
    }
    while (node_products_.size() > count) {
        // The local pointer keeps the product alive while remove drops the other references.
        // Popping alone would leave it in products_ and growth_.
        if (const std::shared_ptr<Product> surplus = node_products_.back())
            remove(surplus.get());
        node_products_.pop_back();
    }
    node_products_.resize(count);
}

// Probability defaults to 1, so entries without one are equally likely. A count of 0 or less
// leaves the table empty, and for a node that means the plant's table is used.
void ProductOnVegetation::load_available(int n, Table& table, const std::string& path) {
    table.clear();
    for (int j = 1; j <= n; ++j) {
        auto entry = std::make_shared<AvailableProduct>();
        entry->holder = make_holder(path + "/product_" + std::to_string(j));
        entry->probability = entry->holder->get_float("probability", 1.0f);
        entry->product = entry->holder->get_string("product", "");
        table.push_back(std::move(entry));
    }
}

// node_states_ stays, so the angles survive a reset; load_nodes then fits its size to the nodes.
void ProductOnVegetation::clear() {
    products_.clear();
    plant_products_.clear();
    // The holders go before the tables their updaters fill.
    nodes_holder_.reset();
    products_holder_.reset();
    nodes_.clear();
    node_products_.clear();
    growth_.clear();
}

void ProductOnVegetation::reset() {
    clear();
    load();
}

void ProductOnVegetation::clear_products() {
    products_.clear();
    growth_.clear();
    for (auto& p : node_products_)
        p.reset();
}

bool ProductOnVegetation::has_free_node() const {
    return std::any_of(node_products_.begin(), node_products_.end(),
                       [](const auto& p) { return !p; });
}

bool ProductOnVegetation::has_plain_product() const {
    return std::any_of(products_.begin(), products_.end(),
                       [](const auto& p) { return p->bonuses().empty(); });
}

// Draws among the untried nodes and strikes out each occupied one, so it ends after at most one
// draw per node. With nodes 0 and 2 taken out of three, it returns 1 after one to three draws.
int ProductOnVegetation::pick_free_node() {
    std::vector<int> candidates(node_products_.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        candidates[i] = static_cast<int>(i);
    while (!candidates.empty()) {
        const std::size_t k = static_cast<std::size_t>(platform::rand()) % candidates.size();
        const int node = candidates[k];
        if (!node_products_[static_cast<std::size_t>(node)])
            return node;
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return -1;
}

ProductOnVegetation::Point ProductOnVegetation::node_point(int i, const Point& plant_point) const {
    const auto& offset = nodes_[static_cast<std::size_t>(i)]->offset;
    return {plant_point.x + offset.x, plant_point.y + offset.y};
}

void ProductOnVegetation::spawn_product() {
    const int i = pick_free_node();
    if (i < 0)
        return;
    const auto index = static_cast<std::size_t>(i);
    const ProductNode& node = *nodes_[index];
    const Table& table = node.available.empty() ? plant_products_ : node.available;
    if (table.empty())
        return;
    float total = 0.0f;
    for (const auto& entry : table)
        total += entry->probability;
    // Each entry owns a stretch of the line from 0 to total, as long as its probability. With 1
    // and 3 the total is 4; t = 2.5 misses 0 to 1 and falls in 1 to 4, so the second is chosen.
    const float t = random_unit() * total;
    const AvailableProduct* chosen = nullptr;
    float s = 0.0f;
    for (const auto& entry : table) {
        if (s <= t && t < s + entry->probability) {
            chosen = entry.get();
            break;
        }
        s += entry->probability;
    }
    // Reached when t equals the total, as with a random value of 1 or with probabilities that are
    // all 0; the last entry then wins.
    if (!chosen)
        chosen = table.back().get();
    if (chosen->product.empty())
        return;

    auto product = std::make_shared<Product>();
    product->reset_to(chosen->product);
    GameRoles* game = plant_->game();
    if (game && !game->inventory.item_creator().has(chosen->product))
        game->inventory.item_creator().add_prototype(*product);

    const Point plant_point = plant_->plant_point();
    const auto& data = product->node_data(product->id());
    const Point q = node_point(i, plant_point);
    const Point start{q.x + data.offset.x, q.y + data.offset.y};
    if (product->is_shooting()) {
        // A falling product does not take the node, which stays free for the next call.
        auto falling = std::static_pointer_cast<Product>(product->clone());
        plant_->drop_product(start, falling);
        if (game)
            game->events.on_product_appear(plant_, falling.get());
    } else {
        node_products_[index] = product;
        growth_.emplace_back(product.get(), 0.2f);
        products_.push_back(product);
        int half_w = 0;
        int half_h = 0;
        if (const auto picture = product->image(product->id())) {
            half_w = picture->GetWidth() / 2;
            half_h = picture->GetHeight() / 2;
        }
        // The position is the picture's centre: a start of (100, 50) and a picture of 40 by 30
        // give (120, 65). Without a picture it is the start itself.
        product->set_position({start.x + half_w, start.y + half_h});
        if (game)
            game->events.on_product_appear(plant_, product.get());
    }

    NodeState& state = node_states_[index];
    // The cached picture may belong to the product that hung here before; draw_product fetches the
    // new one.
    state.image.reset();
    state.orientation_min = product->orientation_min();
    state.orientation_max = product->orientation_max();
    float r = random_unit();
    // A random angle in the product's range, turned by the node's base: range -25 to 25, base 10
    // and r = 0.5 give 50 * 0.5 - 25 + 10 = 10.
    state.target_angle = (state.orientation_max - state.orientation_min) * r +
                         (state.orientation_min + node.base_angle);
    r = random_unit();
    state.spin = -(r * 5.0f + 3.0f);
    state.node = i;
}

// Compares addresses only, so a product that is not on the plant changes nothing. The growth entry
// must go too, since its raw pointer does not keep the product alive.
void ProductOnVegetation::remove(const Product* product) {
    products_.remove_if([product](const auto& p) { return p.get() == product; });
    const auto held = std::find_if(node_products_.begin(), node_products_.end(),
                                   [product](const auto& p) { return p.get() == product; });
    if (held != node_products_.end())
        held->reset();
    growth_.remove_if([product](const auto& g) { return g.first == product; });
}

float ProductOnVegetation::growth_of(const Product* product) const {
    for (const auto& [p, scale] : growth_)
        if (p == product)
            return scale;
    return 1.0f;
}

// Scales rise from 0.2 by 5 per unit of dt: with dt 0.1 they go to 0.7, then pass 1 at 1.2 and are
// erased, after which growth_of answers 1.
void ProductOnVegetation::update(float dt) {
    GameRoles* game = plant_->game();
    for (auto it = growth_.begin(); it != growth_.end();) {
        it->second += dt * 5.0f;
        if (it->second < 1.0f) {
            ++it;
            continue;
        }
        if (game) {
            const std::string key = plant_->ridge()->farm()->tutorial_key();
            // The balloon points at the bloom whose plant the hint holds:
            // a later bloom while the tip waits moves neither.
            const bool queued = game->tips.queue_tutorial(key, "flower");
            game->tips.mark_tip_shown("first_flower");
            if (queued) {
                game->tips.set_tutorial_anchor(key, "flower", it->first->position());
                game->farmland.set_hint_vegetation(plant_);
            }
        }
        it = growth_.erase(it);
    }
    for (NodeState& state : node_states_)
        state.angle = state.target_angle;
}

// The circle is centred on the node point, not on the picture, and its edge counts as outside. A
// free node gives false before its product is touched.
bool ProductOnVegetation::in_circle(int i, const Point& point, const Point& plant_point) const {
    const auto& product = node_products_[static_cast<std::size_t>(i)];
    return product &&
           integer_distance(point, node_point(i, plant_point)) < product->radius(product->id());
}

int ProductOnVegetation::hover(const Point& point, const Point& plant_point) const {
    for (std::size_t i = 0; i < node_products_.size(); ++i)
        if (in_circle(static_cast<int>(i), point, plant_point))
            return 2;
    return 0;
}

bool ProductOnVegetation::gather_at(const Point& point, const Point& plant_point) {
    GameRoles* game = plant_->game();
    if (!game)
        return false;
    Farm* farm = plant_->ridge()->farm();
    const Product probe;
    bool result = false;
    for (std::size_t i = 0; i < node_products_.size(); ++i) {
        if (!in_circle(static_cast<int>(i), point, plant_point))
            continue;
        // Copied rather than referenced, so the product stays alive while remove empties the slot.
        const std::shared_ptr<Product> product = node_products_[i];
        apply_product_bonuses(game, product->bonuses());
        // Only products without bonuses need room and get the gathering effect. Room is checked
        // anew for each, since an earlier one may have taken the last place; the break then ends
        // the whole click, but result stays true for those already taken.
        if (product->bonuses().empty()) {
            if (probe.is_full(game)) {
                game->events.on_no_room(plant_, product.get());
                break;
            }
            farm->controllers().push_back(std::make_shared<GatherProductEffectController>(
                node_point(static_cast<int>(i), plant_point), product, farm));
        }
        // The event goes out while the product still hangs on the plant and before it enters the
        // inventory.
        game->events.on_product_harvest(plant_, product.get());
        game->inventory.add_item(product);
        farm->product_storage().update_fill_level();
        remove(product.get());
        result = true;
    }
    return result;
}

void ProductOnVegetation::draw(Velk::Graphics* graphics, const Point& plant_point) {
    for (std::size_t i = 0; i < node_products_.size(); ++i) {
        const std::shared_ptr<Product> product = node_products_[i];
        if (!product)
            continue;
        draw_product(graphics, *product, node_states_[i], *nodes_[i],
                     node_point(static_cast<int>(i), plant_point), growth_of(product.get()));
    }
    if (!wendle::settings::product_placement().value())
        return;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Point q = node_point(static_cast<int>(i), plant_point);
        graphics->SetColor(Velk::Color(0, 0, 255, 255));
        graphics->DrawLine(q.x - 5, q.y - 5, q.x + 5, q.y + 5);
        graphics->DrawLine(q.x + 5, q.y - 5, q.x - 5, q.y + 5);
        const double b = nodes_[i]->base_angle * kPi / 180.0;
        graphics->SetColor(Velk::Color(255, 0, 0, 255));
        // With y growing downwards, angle 0 points straight up and 90 points left: from (100, 100)
        // the line ends at (100, 80) or (80, 100).
        graphics->DrawLine(q.x, q.y, static_cast<int>(q.x - 20 * std::sin(b)),
                           static_cast<int>(q.y - 20 * std::cos(b)));
    }
}

// When the target is not the screen the picture is scaled but not turned; on the screen it is
// turned about the node, and placement mode draws it tinted with a second copy above.
void ProductOnVegetation::draw_product(Velk::Graphics* graphics, Product& product, NodeState& state,
                                       const ProductNode& node, const Point& q, float scale) {
    if (!state.image)
        state.image = product.image(product.id());
    Velk::Image* picture = state.image.get();
    if (!picture)
        return;
    const auto& o = product.node_data(product.id()).offset;
    const int w = picture->GetWidth();
    const int h = picture->GetHeight();
    const Point d{q.x + o.x, q.y + o.y};
    if (!graphics->isScreen) {
        if (scale == 1.0f) {
            graphics->DrawImage(picture, d.x, d.y);
            return;
        }
        const int ws = static_cast<int>(static_cast<float>(w) * scale + 0.5f);
        const int hs = static_cast<int>(static_cast<float>(h) * scale + 0.5f);
        // Keeps the shrunken picture centred: width 40 at scale 0.5 becomes 20, so it moves right
        // by (40 - 20) / 2 = 10.
        graphics->DrawImage(picture, (w - ws) / 2 + d.x, (h - hs) / 2 + d.y, ws, hs);
        return;
    }
    const auto transform = [&](float s, float angle) {
        Velk::Transform t;
        t.Translate(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f);
        // The offset is added before scaling and turning and taken away after, so both happen
        // about the node point and a growing product stays attached there.
        t.Translate(static_cast<float>(o.x), static_cast<float>(o.y));
        t.Scale(s, s);
        t.RotateDeg(angle);
        t.Translate(static_cast<float>(-o.x), static_cast<float>(-o.y));
        return t;
    };
    const float angle = product.orientation_to_zero() + node.base_angle;
    const auto fx = static_cast<float>(d.x);
    const auto fy = static_cast<float>(d.y);
    if (!wendle::settings::product_placement().value()) {
        // The turning centre -o counts from d, and d - o is the node point: q (100, 100) with o
        // (-20, -5) gives d (80, 95) and centre (20, 5), which is (100, 100) again.
        if (scale >= 0.99f)
            graphics->DrawImageRotated(picture, fx, fy, angle * kPi / 180.0,
                                       static_cast<float>(-o.x), static_cast<float>(-o.y), nullptr);
        else
            graphics->DrawImageTransformed(picture, transform(scale, angle), fx, fy);
        return;
    }
    const bool tint = graphics->GetTintImages();
    graphics->SetTintImages(true);
    graphics->SetColor(Velk::Color(255, 255, 255, 220));
    graphics->DrawImageTransformed(picture, transform(scale, angle), fx, fy);
    graphics->SetTintImages(tint);
    graphics->SetColor(Velk::Color(0, 0, 0, 255));
    // This copy is always full size, 100 higher, and leaves out the node's base angle.
    graphics->DrawImageTransformed(picture, transform(1.0f, product.orientation_to_zero()), fx,
                                   fy - 100.0f);
}

// Growth, spin and pictures are left out, so a product read back is full size at once. Field order
// and record versions must match read_products.
void write_products(io::OStream& s, const ProductOnVegetation& p) {
    io::write_int32(s, 1);
    io::write_int32(s, static_cast<int32_t>(p.products_.size()));
    for (const auto& product : p.products_)
        write_item(s, product);
    io::write_int32(s, static_cast<int32_t>(p.node_products_.size()));
    for (const auto& product : p.node_products_)
        write_item(s, product);
    io::write_int32(s, static_cast<int32_t>(p.node_states_.size()));
    for (const auto& state : p.node_states_) {
        io::write_int32(s, 1);
        io::write_float(s, state.target_angle);
        io::write_float(s, state.orientation_min);
        io::write_float(s, state.orientation_max);
        io::write_int32(s, state.node);
    }
}

// Everything is read into locals and handed over only when the stream is still good, so a failed
// read leaves the plant's products as they were.
void read_products(io::IStream& s, ProductOnVegetation& p) {
    int32_t version = 0;
    io::read_int32(s, version);
    std::list<std::shared_ptr<Product>> products;
    std::vector<std::shared_ptr<Product>> node_products;
    std::vector<ProductOnVegetation::NodeState> states;
    const auto read_product = [&s](std::shared_ptr<Product>& product) {
        std::shared_ptr<InventoryItem> item;
        read_item(s, item);
        product = std::dynamic_pointer_cast<Product>(item);
    };
    int32_t count = 0;
    io::read_int32(s, count);
    if (!s || !s.check_count(count, kSharedReferenceBytes))
        return;
    for (int32_t i = 0; i < count && s; ++i) {
        std::shared_ptr<Product> product;
        read_product(product);
        // An item that is no product becomes null and is skipped here; in the node list below the
        // null is kept, because its place is the node index.
        if (product)
            products.push_back(std::move(product));
    }
    io::read_int32(s, count);
    if (!s || !s.check_count(count))
        return;
    for (int32_t i = 0; i < count && s; ++i) {
        node_products.emplace_back();
        read_product(node_products.back());
    }
    if (version >= 1) {
        io::read_int32(s, count);
        // The smallest state record is 16 bytes: 4 for its version and three floats of 4; the node
        // index adds 4 from state version 1 on.
        if (!s || !s.check_count(count, 16))
            return;
        for (int32_t i = 0; i < count && s; ++i) {
            ProductOnVegetation::NodeState state;
            int32_t state_version = 0;
            io::read_int32(s, state_version);
            io::read_float(s, state.target_angle);
            io::read_float(s, state.orientation_min);
            io::read_float(s, state.orientation_max);
            if (state_version >= 1)
                io::read_int32(s, state.node);
            state.angle = state.target_angle;
            states.push_back(std::move(state));
        }
    }
    if (!s)
        return;
    p.clear();
    p.products_ = std::move(products);
    p.node_products_ = std::move(node_products);
    if (version >= 1)
        p.node_states_ = std::move(states);
    // Comes last because load_nodes fits the lists just moved in to the node count of the data:
    // with 5 saved slots and 3 nodes, the products of the last two come off.
    p.load();
}

} // namespace tavik::quorvanel
