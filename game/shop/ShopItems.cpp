/*
 * Prices the shop's goods, fills a game's catalogue of item prototypes and runs the single ridge
 * places that the ridges item shows. make_shop_items has to run first: create_shop_item looks a
 * kind up in that catalogue, clones the prototype and refreshes the clone before handing it out.
 * Purchase and sale prices pass through one helper that applies a skill and rounds, so a price
 * stored in an item is only as fresh as its last refresh. The base item's hooks do nothing, and
 * each kind overrides those it needs.
 */
#include "game/shop/ShopItems.h"

#include <cmath>
#include <exception>
#include <utility>

#include "game/common/PropertyUpdaters.h"
#include "game/common/Rounding.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/items/Equipment.h"
#include "game/items/Skills.h"
#include "game/session/Game.h"
#include "t/Log.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

ShopItem::ShopItem(Game* game, std::string kind) : game_(game), kind_(std::move(kind)) {}

ShopItem::~ShopItem() = default;

bool ShopItem::update(float) {
    return false;
}
void ShopItem::draw(Velk::Graphics*) {}

void ShopItem::add_drawn_boxes(std::vector<Box>&) const {}
void ShopItem::on_mouse_move(const Point&) {}
void ShopItem::buy() {}
void ShopItem::refresh() {}
bool ShopItem::is_available(Game*) {
    return true;
}
bool ShopItem::hit_test(const Point&) {
    return false;
}
void ShopItem::on_mouse_enter() {}
void ShopItem::on_mouse_leave() {}

namespace {

int skilled_price(Equipment& equipment, double base, const char* skill) {
    return round_half_up(times_factor(base, equipment.skills().value(skill)));
}

} // namespace

int buy_price(Equipment& equipment, double base) {
    return skilled_price(equipment, base, "buy_goods");
}

int sell_price(Equipment& equipment, double base) {
    return skilled_price(equipment, base, "sell_goods");
}

int seed_price(Equipment& equipment, const std::string& id, std::shared_ptr<Vegetation>* seed) {
    auto plant = std::make_shared<Vegetation>();
    try {
        // A plant the game no longer draws is no longer sold.
        plant->reset_to(id);
        // The result is dropped on purpose: the call stands inside the try so that a picture that
        // cannot be had ends in the catch below.
        plant->image();
    } catch (const std::exception& e) {
        log_text_entry(warning_log, "Seed left out of the shop: ") << id << " (" << e.what() << ")"
                                                                  << std::endl;
        // Negative rather than 0, because 0 is a valid price; callers test for price >= 0. The
        // caller's seed pointer stays untouched on this path.
        return -1;
    }
    if (seed)
        *seed = plant;
    return buy_price(equipment, plant->buy_price());
}

void make_shop_items(Game* game) {
    Game::ShopItems& items = game->shop_items();
    // Each prototype is a clone of an item made for the game.
    const auto keep = [&items](const ShopItem& made) { items[made.kind()] = made.clone(); };
    // Only the clone is kept, under the item's own kind, so a second call replaces prototypes
    // instead of adding more.
    keep(WellShopItem(game));
    keep(WaterStorageShopItem(game));
    keep(ProductStorageShopItem(game));
    keep(RidgesShopItem(game));
}

std::shared_ptr<ShopItem> create_shop_item(Game* game, const std::string& kind) {
    const auto found = game->shop_items().find(kind);
    // A kind stored with a null prototype counts as missing too.
    if (found == game->shop_items().end() || !found->second) {
        log_text_entry(warning_log, "No shop item of kind ") << kind << std::endl;
        return nullptr;
    }
    std::shared_ptr<ShopItem> item = found->second->clone();
    item->refresh();
    return item;
}

ShopRidgeNode::ShopRidgeNode(Ridge* ridge, int price, bool installed)
    : ridge_(ridge), installed_(installed), price_(price),
      holder_(std::make_unique<wendle::WendlePropertyHolder>(
          wendle::kCommonPropertyManagerId, "root/common/ridges_shop_nodes/props")) {
    // The updater gets the member's address, so a place must stay where it was built, and copying
    // is deleted. The holder is declared last and therefore destroyed first, while the radius
    // still exists.
    click_radius_ =
        holder_->get_int("click_radius", 0, properties::make_value_updater(&click_radius_));
    const Obstacle* obstacle = ridge_ ? ridge_->obstacle().get() : nullptr;
    if (obstacle && obstacle->image()) {
        const Velk::Image& picture = *obstacle->image();
        // Integer halves: position 100, offset -10 and width 41 give 100 - 10 + 20 = 110.
        centre_.x = obstacle->position().x + obstacle->image_offset().x + picture.GetWidth() / 2;
        centre_.y = obstacle->position().y + obstacle->image_offset().y + picture.GetHeight() / 2;
    } else if (ridge_) {
        // A bed without a picture still takes clicks and groups at its
        // centre, not at the window's corner.
        centre_ = ridge_->position();
    }
}

ShopRidgeNode::~ShopRidgeNode() = default;

bool ShopRidgeNode::update(float) {
    return false;
}

bool ShopRidgeNode::hit_test(const Point& point) const {
    const double dx = point.x - centre_.x;
    const double dy = point.y - centre_.y;
    // With a radius of 30, offsets (18, 23) lie 29.2 away, become 29 and hit; (18, 24) lie exactly
    // 30 away and miss. A radius of 0 never hits.
    return static_cast<int>(std::sqrt(dx * dx + dy * dy)) < click_radius_;
}

// Needs a ridge that is still alive: the place holds a bare pointer and does not own it.
void ShopRidgeNode::draw_ridge(Velk::Graphics* graphics) const {
    Obstacle* obstacle = ridge_->obstacle().get();
    if (!obstacle)
        return;
    if (installed_ || hovered_) {
        obstacle->draw(graphics);
        return;
    }
    if (!obstacle->image())
        return;
    const Velk::Color colour = graphics->GetColor();
    const bool tint = graphics->GetTintImages();
    graphics->SetTintImages(true);
    // Alpha 153 is 60% of 255. Colour and tinting are put back afterwards, or later drawing with
    // the same graphics would be faded too.
    graphics->SetColor(Velk::Color(255, 255, 255, 153));
    graphics->DrawImage(obstacle->image(), obstacle->position().x + obstacle->image_offset().x,
                        obstacle->position().y + obstacle->image_offset().y);
    graphics->SetColor(colour);
    graphics->SetTintImages(tint);
}

void ShopRidgeNode::draw_plant(Velk::Graphics* graphics) const {
    if (Vegetation* plant = ridge_->vegetation())
        plant->draw(graphics);
}

} // namespace tavik::quorvanel
