// The field's input (cursor moves, select and context presses) and the field
// events the farm performs for others: new bugs, a dead bug's items, the
// well's water.
#include <cmath>

#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/Wallet.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/items/Inventory.h"
#include "game/items/QuestItem.h"
#include "game/items/Skills.h"
#include "game/items/Weapon.h"
#include "platform/system/random.h"
#include "platform/window/msgbox.h"
#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

namespace {

using Point = math::Point2<int>;

// The product's position is rounded to whole pixels and the distance is cut to an integer, then
// must be strictly below the radius: offsets of 3 and 4 give 5, which hits at radius 6 but not at
// 5. A lying entry without a product is never hit.
bool hits_lying_product(const FlyingProduct& lying, const Point& p) {
    const std::shared_ptr<Product>& product = lying.product();
    if (!product)
        return false;
    const int dx = p.x - static_cast<int>(lying.position().x + 0.5f);
    const int dy = p.y - static_cast<int>(lying.position().y + 0.5f);
    const int d = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    return d < product->radius(product->id());
}

bool hits_dropped_item(const QuestItem& item, const Point& p) {
    const double dx = p.x - item.position().x;
    const double dy = p.y - item.position().y;
    return static_cast<int>(std::sqrt(dx * dx + dy * dy)) < QuestItem::radius();
}

} // namespace

// The first match wins, in the order plants, lying products, dropped items, creatures. Without
// manual work the first two are skipped, while dropped items and creatures are still asked. With a
// plant on an installed ridge, manual work needs a game, since its inventory is read here.
CursorKind Farm::cursor_kind_at(const Point& point) {
    if (manual_work_) {
        for (const auto& ridge : ridges_)
            if (Vegetation* plant = ridge->vegetation())
                if (const CursorKind kind = plant->hover_action(
                        point, *ridge, game_->inventory.inventory_manager(*plant));
                    kind != CursorKind::none)
                    return kind;
        for (const FlyingProduct& lying : flying_products_)
            if (hits_lying_product(lying, point))
                return CursorKind::gather_product;
    }
    for (const auto& [id, item] : dropped_items_)
        if (hits_dropped_item(*item, point))
            return CursorKind::gather_product;
    return creatures_ ? creatures_->cursor_kind_at(point, manual_work_) : CursorKind::none;
}

// Unlike the cursor test, a press does not stop at the first match: each plant gets the click,
// then overlapping products and dropped items under the point are all taken, and the creatures get
// the press last.
void Farm::on_select_press(const Point& point) {
    if (manual_work_) {
        for (const auto& ridge : ridges_)
            // The plant lives through its own click even when it changes.
            if (const std::shared_ptr<Vegetation> plant = ridge->shared_vegetation())
                plant->on_click(point, *ridge, game_);
        for (auto it = flying_products_.begin(); it != flying_products_.end();) {
            const std::shared_ptr<Product> product = it->product();
            // An entry without a product fails the hit test first, so is_full is reached only with
            // a product. A full one stays lying on the field.
            if (!hits_lying_product(*it, point) || product->is_full(game_)) {
                ++it;
                continue;
            }
            product->set_gathered(true);
            game_->wallet.add_experience(product->exp());
            // The cast gives null when the entry's plant kind is not a Vegetation, and the event
            // is then raised with a null plant. The entry is still needed here, so it is removed
            // only at the end.
            game_->events.on_product_harvest(dynamic_cast<Vegetation*>(it->plant_kind().get()),
                                             product.get());
            game_->inventory.add_item(product);
            apply_product_bonuses(game_, product->bonuses());
            remove_lying_product(it++);
        }
    }
    for (auto it = dropped_items_.begin(); it != dropped_items_.end();) {
        const std::shared_ptr<QuestItem> item = it->second;
        if (!hits_dropped_item(*item, point)) {
            ++it;
            continue;
        }
        // The event is raised before the item is added, so its handler is given the inventory
        // without it. The grid mark is the map key and must be released before the erase.
        game_->events.on_bug_item_taken(item.get(), game_->inventory);
        game_->inventory.add_item(item);
        obstacle_grid_.remove_dynamic_obstacle(it->first);
        it = dropped_items_.erase(it);
    }
    if (creatures_)
        creatures_->on_select_press(point, manual_work_);
}

void Farm::on_context_press(const Point&) {
    if (creatures_)
        creatures_->on_context_press();
}

void Farm::create_bug(const std::string& name, const Point& arrival) {
    if (creatures_)
        creatures_->create_bug(name, arrival);
}

// Gathers the free cells of the square, then draws one by remainder. With range 3 there are up to
// 49; if all are free, a roll of 100 gives index 2, the cell at cx - 3, cy - 1. The square is not
// clipped to the grid, so is_area_free is also asked about cells past its edge. On false, node is
// left unchanged.
bool find_random_free_node(const WayMap& map, const math::Point2<int>& point, int radius, int range,
                           WayMap::NodeIndex& node) {
    const WayMap::NodeIndex c = map.world_to_cell(point);
    std::vector<WayMap::NodeIndex> candidates;
    for (int i = c.cx - range; i <= c.cx + range; ++i)
        for (int j = c.cy - range; j <= c.cy + range; ++j)
            if (map.is_area_free(i, j, radius))
                candidates.emplace_back(i, j);
    while (!candidates.empty()) {
        const std::size_t k = static_cast<std::size_t>(platform::rand()) % candidates.size();
        if (map.is_area_free(candidates[k].cx, candidates[k].cy, radius)) {
            node = candidates[k];
            return true;
        }
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return false;
}

// Each id is handled on its own: a disabled item, no free spot or a refused mark skips just that
// one. A placed item marks the grid before the next id searches, so the next search already takes
// it into account.
void Farm::drop_bug_items(const std::vector<std::string>& ids, const Point& position) {
    for (const std::string& id : ids) {
        if (!game_->inventory.is_bug_item_enabled(id))
            continue;
        auto item = std::make_shared<QuestItem>();
        item->set_id(id);
        WayMap::NodeIndex node;
        if (!find_random_free_node(obstacle_grid_, position, 20, 3, node))
            continue;
        const Point place = obstacle_grid_.cell_to_world(node);
        const int32_t mark = obstacle_grid_.add_dynamic_obstacle(place, QuestItem::radius());
        // A refused mark would file the item where the next one overwrites
        // it: the item is not dropped.
        if (mark < 0)
            continue;
        controllers_.push_back(std::make_shared<DropBugItemController>(position, place, item));
        dropped_items_[mark] = item;
    }
}

void Farm::play_water_effect(const Point& target) {
    const int last = water_storage_.last_level();
    // Without an installed barrel there is nowhere to start from.
    if (last < 0 || last >= water_storage_.level_count())
        return;
    const math::Point2<int>& level = water_storage_.level_position(last);
    auto effect = std::make_shared<EffectsObject>("water");
    // The water starts at the top of the last level's picture, halfway across: x 100 with a width
    // of 40 starts at 120.
    effect->set_points({static_cast<float>(level.x + water_storage_.picture_size().width / 2),
                        static_cast<float>(level.y)},
                       {static_cast<float>(target.x), static_cast<float>(target.y)});
    effects_.push_back(std::move(effect));
}

void Farm::play_death_effect(const Vegetation& plant) {
    // The ridge's position, or a default point without a ridge, serves only until a picture is
    // found. With the corner at 200, 300 and a picture of 60 by 80, the effect is placed at 230,
    // 340.
    Point at = plant.ridge() ? plant.ridge()->position() : Point{};
    wendle::Skin* skin = wendle::skin();
    const std::shared_ptr<Velk::Image> picture =
        skin ? skin->resource_image(std::string("root/vegetations/") + plant.id()) : nullptr;
    if (picture) {
        const Point corner = plant.plant_point();
        at = {corner.x + picture->GetWidth() / 2, corner.y + picture->GetHeight() / 2};
    }
    show_withered_plant(at);
    // Kept with the field's controllers, so a day saved now shows it again.
    controllers_.push_back(std::make_shared<WitheredPlantController>(at));
}

// Start and target are the same point, so the effect has no distance to cover. Only the picture is
// added here; the controller record is left to play_death_effect, so showing a plant again does
// not record it twice.
void Farm::show_withered_plant(const Point& at) {
    const math::Point2<float> point{static_cast<float>(at.x), static_cast<float>(at.y)};
    auto effect = std::make_shared<EffectsObject>("vegetation_die");
    effect->set_points(point, point);
    effects_.push_back(std::move(effect));
}

} // namespace tavik::quorvanel
