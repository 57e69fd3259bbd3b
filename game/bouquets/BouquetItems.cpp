/*
 * Runs one drag at a time: pick chooses the carried flower, drag_to and snap move it and note a
 * target place, and drop settles where it ends. Orders and inventory stay untouched until drop,
 * which goes through take_out and put_in so that a product leaves the inventory when its flower
 * enters an order and returns when it comes out. The order pointers kept between these calls are
 * borrowed, so the orders must outlive the drag. The loose list runs from top to bottom, and
 * picking and drawing both depend on that order.
 */
#include "game/bouquets/BouquetItems.h"

#include <algorithm>
#include <cmath>

#include "game/bouquets/BouquetOrder.h"
#include "game/context/GameRoles.h"
#include "game/context/WorldMap.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/items/Inventory.h"
#include "platform/system/random.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

using Point = math::Point2<int>;

float distance(const Point& a, const Point& b) {
    const auto dx = static_cast<float>(a.x - b.x);
    const auto dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// A random coordinate between lo and hi, rounded half up.
int random_between(int lo, int hi) {
    // A draw of 0 gives lo and one of 32767 gives hi. Halfway between 290 and 475 the sum is 382.5
    // + 0.5, so the result is 383.
    const float r = static_cast<float>(platform::rand()) / 32767.0f;
    return static_cast<int>(static_cast<float>(lo) + static_cast<float>(hi - lo) * r + 0.5f);
}

} // namespace

BouquetItems::BouquetItems(GameRoles* game) : game_(game) {
    if (wendle::Skin* skin = wendle::skin()) {
        area_point_ = skin->position("root/bouquets_screen/area");
        area_radius_ =
            static_cast<int>(skin->float_variator("root/bouquets_screen/area", "radius", 0.0f));
    }
    wendle::WendlePropertyHolder box("root/bouquets_screen/box", true);
    const Point corner = box.get_position("position", {330, 290});
    const math::Dimensions2<int> size = box.get_dimensions("dimensions", {250, 185});
    left_ = corner.x;
    top_ = corner.y;
    // Right and bottom are exclusive: with the defaults 330 + 250 = 580, so x 579 is inside the
    // area and 580 is not.
    right_ = left_ + size.width;
    bottom_ = top_ + size.height;
}

BouquetItems::~BouquetItems() = default;

// Null when there is no game or no current location, so callers must test it before looping.
std::vector<std::shared_ptr<BouquetOrder>>* BouquetItems::orders() const {
    if (!game_ || game_->world_map.current_location().empty())
        return nullptr;
    return &game_->farmland.current_farm()->bouquet_orders();
}

Point BouquetItems::random_point() const {
    const int y = random_between(top_, bottom_);
    // The outer max keeps the point at the left or top edge when the box has no width or height.
    const int x = random_between(left_, right_);
    // A draw of RAND_MAX would land on the far edge, which lies outside.
    return {std::max(left_, std::min(x, right_ - 1)), std::max(top_, std::min(y, bottom_ - 1))};
}

// Tries 20 random points and keeps the one whose nearest loose flower is farthest away: with
// nearest distances of 12, 40 and 35 the second wins. With no loose flowers the first candidate
// scores 1000 and stays, since a later one must be strictly better.
Point BouquetItems::random_free_place() const {
    Point result = random_point();
    int best = 0;
    for (int i = 0; i < 20; ++i) {
        const Point candidate = random_point();
        int nearest = 1000;
        for (const BouquetItemPtr& flower : loose_)
            nearest = std::min(nearest, static_cast<int>(distance(candidate, flower->position())));
        if (nearest > best) {
            best = nearest;
            result = candidate;
        }
    }
    return result;
}

void BouquetItems::add_flower(const BouquetItemPtr& item) {
    if (!item)
        return;
    // Taking the flower out first prevents a double entry and keeps its old position from counting
    // as a neighbour in random_free_place.
    loose_.remove(item);
    const Point& p = item->position();
    if ((p.x == 0 && p.y == 0) || !in_area(p)) {
        item->set_position(random_free_place());
        item->on_moved();
    }
    loose_.push_front(item);
}

void BouquetItems::remove_flower(const BouquetItem* item) {
    loose_.remove_if([item](const BouquetItemPtr& f) { return f.get() == item; });
}

void BouquetItems::remove_flower_of_product(const Product* product) {
    const auto it = std::find_if(loose_.begin(), loose_.end(), [product](const BouquetItemPtr& f) {
        const auto* flower = dynamic_cast<const ProductBouquetItem*>(f.get());
        return flower && flower->product().get() == product;
    });
    if (it != loose_.end())
        loose_.erase(it);
}

// Also adds a flower that was not loose, which take_out relies on. The argument must not be a
// reference to the list's own element, because remove destroys that element before push_front
// reads it.
void BouquetItems::move_to_front(const BouquetItemPtr& flower) {
    loose_.remove(flower);
    loose_.push_front(flower);
}

bool BouquetItems::pick(const Point& p) {
    lifted_.reset();
    origin_ = nullptr;
    target_order_ = nullptr;
    target_wanted_ = nullptr;

    BouquetItemPtr winner;
    int best = 0;
    // The search runs from the top flower down. With a reach of 40, a best match at distance 15
    // ends it at once, even if a lower flower is closer; one at 25 lets it go on.
    for (const BouquetItemPtr& flower : loose_) {
        const int d = static_cast<int>(distance(p, flower->position()));
        const int reach = flower->pick_radius();
        if (d > reach || (restriction_ && restriction_ != flower.get()))
            continue;
        if (!winner || d < best) {
            winner = flower;
            best = d;
            if (d < reach / 2)
                break;
        }
    }
    if (winner) {
        lifted_ = winner;
        move_to_front(winner);
        winner->set_scale(1.25f);
        // A null source tells drop that the flower comes from the loose ones and no order has to
        // give it up.
        source_order_ = nullptr;
    } else if (auto* list = orders()) {
        float nearest = 999999.0f;
        for (const auto& owned : *list) {
            BouquetOrder& order = *owned;
            for (int i = 0; i < order.required_count(); ++i) {
                const BouquetItemPtr flower = order.placed(i);
                if (!flower || (restriction_ && restriction_ != flower.get()))
                    continue;
                const float d = distance(p, order.point(i));
                if (d <= static_cast<float>(flower->pick_radius()) && d < nearest) {
                    nearest = d;
                    lifted_ = flower;
                    source_order_ = &order;
                    source_place_ = i;
                }
            }
        }
        // The flower still occupies its place in the order; only drop takes it out. The origin
        // point is what drag_to measures the growing scale from.
        if (lifted_) {
            origin_ = source_order_->required(source_place_).get();
            origin_point_ = source_order_->point(source_place_);
        }
    }
    if (!lifted_)
        return false;
    start_position_ = lifted_->position();
    grab_offset_ = {p.x - start_position_.x, p.y - start_position_.y};
    wendle::play_sound("data/sounds/flower_get");
    return true;
}

void BouquetItems::drag_to(const Point& p) {
    if (!lifted_)
        return;
    // Letting go only beyond 30 pixels keeps a snapped flower from jittering when the pointer
    // moves slightly.
    if (target_order_ && distance(p, target_order_->point(target_place_)) > 30.0f)
        target_order_ = nullptr;
    if (!target_order_)
        lifted_->set_position(p);
    if (!origin_) {
        lifted_->set_scale(1.25f);
    } else if (target_order_) {
        lifted_->set_scale(1.0f);
    } else {
        // A flower lifted from an order grows as it leaves its place: 15 pixels away gives 1 +
        // 0.25 * 15 / 30 = 1.125, and from 30 pixels on it stays at 1.25.
        const int g = static_cast<int>(distance(origin_point_, lifted_->position()));
        lifted_->set_scale(g < 30 ? 1.0f + 0.25f * static_cast<float>(g) / 30.0f : 1.25f);
    }
}

void BouquetItems::snap(BouquetOrder* order, int place) {
    if (!lifted_ || !order)
        return;
    lifted_->set_position(order->point(place));
    lifted_->set_scale(1.0f);
    target_order_ = order;
    target_place_ = place;
}

// Kept for callers to read back; drop goes by the order and place given to snap.
void BouquetItems::set_target(const BouquetItem* wanted, const Point& point) {
    target_wanted_ = wanted;
    target_point_ = point;
}

// Has to come after pick, which sets or clears the origin itself.
void BouquetItems::set_drag_origin(BouquetItem* item, const Point& point) {
    origin_ = item;
    origin_point_ = point;
}

// Does nothing when the order does not hold the flower. Without a game the product is not handed
// to an inventory.
void BouquetItems::take_out(BouquetOrder& order, const BouquetItemPtr& flower) {
    const int place = order.place_of(flower.get());
    if (place < 0)
        return;
    move_to_front(flower);
    order.clear_placed(place);
    flower->on_taken_back(game_ ? &game_->inventory : nullptr);
}

void BouquetItems::put_in(BouquetOrder& order, int place, const BouquetItemPtr& flower) {
    const BouquetItemPtr held = order.placed(place);
    if (held == flower)
        return;
    // The flower there before goes back to the loose ones, its product to
    // the inventory.
    if (held)
        take_out(order, held);
    // The product must be marked removed before the purge below, which clears marked items out of
    // the inventory.
    flower->on_placed();
    order.set_placed(place, flower);
    remove_flower(flower.get());
    if (game_)
        game_->inventory.purge_removed_items();
}

BouquetOrder* BouquetItems::drop() {
    if (!lifted_)
        return nullptr;
    // The copies are needed because the members are cleared before the order work starts, and the
    // local pointer keeps the flower alive throughout.
    const BouquetItemPtr flower = lifted_;
    BouquetOrder* const target = target_order_;
    const int place = target_place_;
    BouquetOrder* const source = source_order_;
    target_order_ = nullptr;
    source_order_ = nullptr;
    target_wanted_ = nullptr;
    BouquetOrder* completed = nullptr;

    wendle::play_sound("data/sounds/flower_put");
    flower->set_scale(1.0f);
    if (target) {
        // Leaving the source first empties the place, so a flower dropped back where it came from
        // is put in like any other: its product returns to the inventory, then is marked and
        // purged again.
        if (source)
            take_out(*source, flower);
        put_in(*target, place, flower);
        if (target->is_complete())
            completed = target;
        // Covers the early return in put_in, which leaves the loose list as it was.
        remove_flower(flower.get());
    } else if (!in_area(flower->position())) {
        // A flower from an order stays in that order here, and on_moved is not called, so the
        // product keeps its stored point.
        flower->set_position(start_position_);
    } else {
        // Stores the new point in the product before take_out gives it back to the inventory.
        flower->on_moved();
        if (source)
            take_out(*source, flower);
    }
    lifted_.reset();
    origin_ = nullptr;
    return completed;
}

void BouquetItems::draw_flower(Velk::Graphics* graphics, BouquetItem& flower) {
    const float scale = flower.scale();
    const Point& p = flower.position();
    for (const std::shared_ptr<Velk::Image>& image : {flower.shadow_image(), flower.image()}) {
        if (!image)
            continue;
        const auto w = static_cast<float>(image->GetWidth());
        const auto h = static_cast<float>(image->GetHeight());
        // Centres the scaled picture on the position: 80 pixels wide at scale 1.25 around x 400
        // gives left 350 and width 100.
        const int left = static_cast<int>(static_cast<float>(p.x) - scale * w / 2.0f);
        const int top = static_cast<int>(static_cast<float>(p.y) - scale * h / 2.0f);
        graphics->DrawImage(image.get(), left, top, static_cast<int>(scale * w + 0.5f),
                            static_cast<int>(scale * h + 0.5f));
    }
}

void BouquetItems::draw(Velk::Graphics* graphics) {
    if (auto* list = orders())
        for (const auto& order : *list)
            for (int i = 0; i < order->required_count(); ++i)
                if (const BouquetItemPtr flower = order->placed(i); flower && flower != lifted_)
                    draw_flower(graphics, *flower);
    // The one flower that may be picked shines through a glow under it and
    // lies over its neighbours, so the player sees which one is meant.
    BouquetItem* marked = nullptr;
    for (const BouquetItemPtr& flower : loose_)
        if (restriction_ == flower.get() && flower != lifted_)
            marked = flower.get();
    // Walks the list backwards so that the front flower, which pick tries first, is painted above
    // the others.
    for (auto it = loose_.rbegin(); it != loose_.rend(); ++it)
        if (*it != lifted_ && it->get() != marked)
            draw_flower(graphics, **it);
    if (marked) {
        if (wendle::Skin* skin = wendle::skin())
            if (std::shared_ptr<Velk::Image> glow = skin->image_ptr("data/game/bouquets/highlight")) {
                const Point& p = marked->position();
                graphics->DrawImage(glow.get(), p.x - glow->GetWidth() / 2, p.y - glow->GetHeight() / 2);
            }
        draw_flower(graphics, *marked);
    }
    if (lifted_)
        draw_flower(graphics, *lifted_);
}

} // namespace tavik::quorvanel
