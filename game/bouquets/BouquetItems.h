// The model behind the bouquet screen: the loose flowers lying in the
// screen's area (the front of the list on top), the flower the player
// carries, and the rules for picking a flower up, carrying it, snapping it
// into a place of one of the current farm's orders and putting it down. The
// screen hands it pointer positions in screen pixels and decides which place
// a carried flower snaps to.
#pragma once
#include <list>
#include <memory>

#include "game/bouquets/BouquetItem.h"

namespace Velk {
class Graphics;
}

namespace tavik::quorvanel {

class BouquetOrder;
struct GameRoles;
class Product;

class BouquetItems {
public:
    using Point = math::Point2<int>;
    using FlowerList = std::list<BouquetItemPtr>;

    // Nothing loose or carried. The area point and radius come from the
    // language skin's "root/bouquets_screen/area"; the area rectangle from
    // "root/bouquets_screen/box" of the common properties ("position",
    // default (330, 290), and "dimensions", default 250 by 185).
    explicit BouquetItems(GameRoles* game);
    ~BouquetItems();
    BouquetItems(const BouquetItems&) = delete;
    BouquetItems& operator=(const BouquetItems&) = delete;

    // Puts the flower on top of the loose ones; a flower at (0, 0) or
    // outside the area first gets a random free place in it.
    void add_flower(const BouquetItemPtr& item);
    void remove_flower(const BouquetItem* item);
    // Removes the first loose product flower of that product.
    void remove_flower_of_product(const Product* product);

    // Picks the nearest loose flower within its reach (one within half its
    // reach is taken at once), else the nearest flower of an order's place;
    // false when there is none.
    bool pick(const Point& p);
    // Carries the flower to the point (a snapped flower stays until the
    // point leaves its place by more than 30 pixels).
    void drag_to(const Point& p);
    // Holds the carried flower on the order's place.
    void snap(BouquetOrder* order, int place);
    // Records the wanted flower (and its screen point) that the carried
    // flower is heading for, as the screen chose it; pick and drop forget it.
    void set_target(const BouquetItem* wanted, const Point& point);
    const BouquetItem* target_wanted() const { return target_wanted_; }
    const Point& target_point() const { return target_point_; }
    // Puts the carried flower down: into the snapped place (a flower already
    // there goes back to the loose ones), or onto the area (outside it, back
    // where it was picked up). Answers the order the drop completed, or null.
    BouquetOrder* drop();

    void set_drag_origin(BouquetItem* item, const Point& point);
    bool is_snapped() const { return target_order_ != nullptr; }
    const BouquetItemPtr& lifted() const { return lifted_; }
    const FlowerList& loose() const { return loose_; }
    void set_pick_restriction(BouquetItem* item) { restriction_ = item; }
    BouquetItem* pick_restriction() const { return restriction_; }
    BouquetOrder* source_order() const { return source_order_; }
    BouquetOrder* target_order() const { return target_order_; }
    int target_place() const { return target_place_; }

    int area_left() const { return left_; }
    int area_top() const { return top_; }
    int area_right() const { return right_; }
    int area_bottom() const { return bottom_; }
    const Point& area_point() const { return area_point_; }
    int area_radius() const { return area_radius_; }
    bool in_area(const Point& p) const {
        return p.x >= left_ && p.x < right_ && p.y >= top_ && p.y < bottom_;
    }

    // The flowers of the orders' places, the loose ones from the bottom up,
    // the carried one last; each as its shadow, then its picture, scaled
    // about its position.
    void draw(Velk::Graphics* graphics);

private:
    Point random_free_place() const;
    Point random_point() const;
    void take_out(BouquetOrder& order, const BouquetItemPtr& flower);
    void put_in(BouquetOrder& order, int place, const BouquetItemPtr& flower);
    void move_to_front(const BouquetItemPtr& flower);
    void draw_flower(Velk::Graphics* graphics, BouquetItem& flower);
    std::vector<std::shared_ptr<BouquetOrder>>* orders() const;

    GameRoles* game_;
    FlowerList loose_;
    BouquetItemPtr lifted_;
    BouquetItem* origin_ = nullptr;
    Point origin_point_;
    BouquetOrder* source_order_ = nullptr;
    int source_place_ = 0;
    BouquetOrder* target_order_ = nullptr;
    int target_place_ = 0;
    Point start_position_;
    Point grab_offset_;
    BouquetItem* restriction_ = nullptr;
    const BouquetItem* target_wanted_ = nullptr;
    Point target_point_;
    int left_ = 330;
    int top_ = 290;
    int right_ = 580;
    int bottom_ = 475;
    Point area_point_;
    int area_radius_ = 0;
};

} // namespace tavik::quorvanel
