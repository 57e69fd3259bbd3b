// The farm shop's items: the objects of the farm that the player can buy or
// extend between two days (the well, the water storage, the product storage
// and the ridges), drawn over the farm picture and answering the pointer.
// Every game keeps one prototype per kind; the shop shows fresh clones made
// with create_shop_item.
//
// An item is what the shop sells: its price, whether the player can afford
// it, what buying does and the cursor over it. It never makes a control: its
// button groups and panels belong to the shop's view, which makes a set of
// them for each item it shows (game/controls/shop/ShopItemControls.h), tells
// the kinds apart through a Visitor, and hears each purchase through the
// item's purchase listener.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/common/CursorKind.h"
#include "game/shop/AnimatedValue.h"
#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
class Image;
class MemoryImage;
} // namespace Velk
namespace tavik::wendle {
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class ChangeCapacityObject;
class Equipment;
class Game;
class LevelStorage;
class ProductStorageShopItem;
class Ridge;
class RidgesShopItem;
class Vegetation;
class WaterStorageShopItem;
class WellItem;
class WellShopItem;

class ShopItem {
public:
    using Point = math::Point2<int>;

    // One call per kind of item: what a view needs to tell the kinds apart.
    class Visitor {
    public:
        virtual ~Visitor() = default;
        virtual void visit(WellShopItem& item) = 0;
        virtual void visit(WaterStorageShopItem& item) = 0;
        virtual void visit(ProductStorageShopItem& item) = 0;
        virtual void visit(RidgesShopItem& item) = 0;
    };

    ShopItem(Game* game, std::string kind);
    virtual ~ShopItem();
    ShopItem(const ShopItem&) = delete;
    ShopItem& operator=(const ShopItem&) = delete;

    Game* game() const { return game_; }
    const std::string& kind() const { return kind_; }

    // Advances the item's animations; true when its look changed.
    virtual bool update(float dt);
    virtual void draw(Velk::Graphics* graphics);
    // A rectangle of the panel, in its coordinates.
    struct Box {
        Point position;
        math::Dimensions2<int> size;
    };
    // Where the item draws its pictures now (beds, plants, storages, the
    // well), in panel coordinates; the base draws none.
    virtual void add_drawn_boxes(std::vector<Box>& out) const;
    // The pointer moved while this item is the hovered one (panel
    // coordinates).
    virtual void on_mouse_move(const Point& point);
    // One purchase.
    virtual void buy();
    // Rebuilds texts, price and pictures from the game's current farm.
    virtual void refresh();
    // Whether the shop offers the item at all now.
    virtual bool is_available(Game* game);
    virtual std::wstring name() const = 0;
    virtual int price() const = 0;
    virtual std::shared_ptr<Velk::Image> icon() const = 0;
    virtual std::wstring description() const = 0;
    // True when there is nothing more to buy.
    virtual bool is_owned() const = 0;
    virtual bool hit_test(const Point& point);
    // A new item of the same kind for the same game; no state is copied.
    virtual std::shared_ptr<ShopItem> clone() const = 0;
    // normal, buy or sell.
    virtual CursorKind cursor_kind() const = 0;
    // Calls the visitor's visit for the item's own kind.
    virtual void accept(Visitor& visitor) = 0;

    // What the panel calls when the pointer enters or leaves the item.
    void mouse_enter() { on_mouse_enter(); }
    void mouse_leave() { on_mouse_leave(); }

    // Called once after each purchase, when the item has taken it into its
    // pictures, price and places (a storage: at its next update); null
    // for none. The one listener the item keeps replaces any other.
    void set_purchase_listener(std::function<void()> listener) {
        purchase_listener_ = std::move(listener);
    }

protected:
    virtual void on_mouse_enter();
    virtual void on_mouse_leave();
    // Tells the purchase listener.
    void purchased() const {
        if (purchase_listener_)
            purchase_listener_();
    }

private:
    Game* game_;
    std::string kind_;
    std::function<void()> purchase_listener_;
};

// A purchase price: base × the skill "buy_goods", rounded half up.
int buy_price(Equipment& equipment, double base);
// A sale price: base × the skill "sell_goods", rounded half up.
int sell_price(Equipment& equipment, double base);

// The seed id's seed price for the game: buy price x "buy_goods", rounded
// half up; -1 for an id the plant table does not know (with a log line).
int seed_price(Equipment& equipment, const std::string& id,
               std::shared_ptr<Vegetation>* seed = nullptr);

// Fills the game's catalogue with one prototype per kind: well,
// water_storage, product_storage, ridges.
void make_shop_items(Game* game);

// A refreshed clone of the kind's prototype; null (with a log line) for a
// kind the catalogue lacks.
std::shared_ptr<ShopItem> create_shop_item(Game* game, const std::string& kind);

// One ridge place of the ridges item.
class ShopRidgeNode {
public:
    using Point = math::Point2<int>;

    ShopRidgeNode(Ridge* ridge, int price, bool installed);
    ~ShopRidgeNode();
    ShopRidgeNode(const ShopRidgeNode&) = delete;
    ShopRidgeNode& operator=(const ShopRidgeNode&) = delete;

    bool update(float dt);
    void set_hovered() { hovered_ = true; }
    void clear_hovered() { hovered_ = false; }
    bool is_hovered() const { return hovered_; }
    bool is_installed() const { return installed_; }
    Ridge* ridge() const { return ridge_; }
    int price() const { return price_; }
    const Point& center() const { return centre_; }
    int click_radius() const { return click_radius_; }

    // The truncated distance to the centre is below the click radius.
    bool hit_test(const Point& point) const;
    // Installed or hovered: as on the farm; otherwise the picture faded.
    void draw_ridge(Velk::Graphics* graphics) const;
    // The plant as on the farm, when there is one.
    void draw_plant(Velk::Graphics* graphics) const;

private:
    Ridge* ridge_;
    bool installed_;
    bool hovered_ = false;
    int price_;
    Point centre_;
    int click_radius_ = 0;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
};

// The product storage (boxes) and the water storage (barrels): the
// installed levels with their fill, and the next level on offer. Each
// storage has a second offer beside the next level: selling the products
// (the boxes) or buying water (the barrels).
class StorageShopItem : public ShopItem {
public:
    ~StorageShopItem() override;

    bool update(float dt) override;
    void draw(Velk::Graphics* graphics) override;
    void add_drawn_boxes(std::vector<Box>& out) const override;
    void on_mouse_move(const Point& point) override;
    void buy() override;
    void refresh() override;
    std::wstring name() const override { return name_; }
    int price() const override { return price_; }
    std::shared_ptr<Velk::Image> icon() const override { return icon_; }
    std::wstring description() const override { return description_; }
    bool is_owned() const override { return false; }
    bool hit_test(const Point& point) override;

    // The level offered for sale, or null.
    ChangeCapacityObject* offered() const { return offered_.get(); }
    const std::vector<std::shared_ptr<ChangeCapacityObject>>& installed() const {
        return installed_;
    }
    // The index of the installed picture under the pointer, or -1.
    int hovered_level() const { return hovered_; }
    bool offer_hovered() const { return offer_hovered_; }
    float hover_value() const { return tween_.value(); }
    // The next level is affordable.
    bool affordable() const;

    // The second offer (sell products, buy water): whether the storage
    // makes it at all, whether it stands open now, and whether the player
    // can afford it.
    virtual bool has_second_offer() const = 0;
    virtual bool second_offer_open() const = 0;
    virtual bool second_offer_affordable() const = 0;

    // What sets the two storages apart.
    struct Kind {
        const char* kind;
        const char* item_name;  // "root/item_names/@..."
        const char* desc;       // "root/shop_screen_farm/desc/@..."
        const char* mark;       // "shop_box"
        const char* tutorial;   // "box"
        const char* sound;      // "data/sounds/box_buy"
        float rest;             // the tween's value while not hovered
        float enter_rate;       // enter duration per unit of distance
        float leave_rate;       // leave duration per unit of distance
    };

protected:
    StorageShopItem(Game* game, const Kind& kind);

    void on_mouse_leave() override;
    virtual LevelStorage& storage() const = 0;
    // Whether installed picture i answers the pointer.
    virtual bool level_reacts(int i) const = 0;
    // The installed picture under the point (searched from the last), or -1.
    int level_at(const Point& point) const;
    bool on_offer(const Point& point) const;

private:
    void start_enter();
    void start_leave();
    float offer_ratio() const;

    const Kind& k_;
    std::wstring name_;
    std::wstring description_;
    int price_ = 0;
    int hovered_ = -1;
    bool offer_hovered_ = false;
    bool dirty_ = false;
    std::shared_ptr<ChangeCapacityObject> offered_;
    std::vector<std::shared_ptr<ChangeCapacityObject>> installed_;
    std::shared_ptr<Velk::Image> icon_;
    AnimatedValue tween_;
};

class ProductStorageShopItem : public StorageShopItem {
public:
    explicit ProductStorageShopItem(Game* game);
    std::shared_ptr<ShopItem> clone() const override;
    void accept(Visitor& visitor) override { visitor.visit(*this); }
    // 7 on the offered box or an installed box, else 1.
    CursorKind cursor_kind() const override;
    bool has_second_offer() const override { return true; }
    // Products are held.
    bool second_offer_open() const override;
    bool second_offer_affordable() const override { return true; }

protected:
    LevelStorage& storage() const override;
    // Boxes answer from day 1 on.
    bool level_reacts(int i) const override;
};

class WaterStorageShopItem : public StorageShopItem {
public:
    explicit WaterStorageShopItem(Game* game);
    std::shared_ptr<ShopItem> clone() const override;
    void accept(Visitor& visitor) override { visitor.visit(*this); }
    // 7 while water is on sale and the pointer is on a barrel or the
    // offered one, else 1.
    CursorKind cursor_kind() const override;
    // The farm allows buying water and the player has seen its tutorial.
    bool water_on_sale() const;
    // The Buy water button stands in the shop: water on sale, and room for
    // it in the barrels.
    bool buy_water_shown() const { return water_on_sale() && second_offer_open(); }
    // Whether a click opens the buy-water panel: water on sale, and an
    // installed barrel under the pointer while the offered one is not.
    bool wants_water_panel() const;
    // Every installed barrel's fill from the storage (after water was
    // bought); nothing without a current farm.
    void refresh_fill();
    bool has_second_offer() const override { return water_on_sale(); }
    // The water is below the capacity.
    bool second_offer_open() const override;
    // One water is affordable.
    bool second_offer_affordable() const override;

protected:
    LevelStorage& storage() const override;
    // A barrel answers while it is not full and the farm's water is below
    // the capacity.
    bool level_reacts(int i) const override;
};

class WellShopItem : public ShopItem {
public:
    explicit WellShopItem(Game* game);
    ~WellShopItem() override;

    bool update(float dt) override;
    void draw(Velk::Graphics* graphics) override;
    void add_drawn_boxes(std::vector<Box>& out) const override;
    // Nothing when owned or unaffordable; else the well is acquired.
    void buy() override;
    void refresh() override;
    // The mark "shop_well", a current farm that allows the well; queues the
    // tutorial "well" then.
    bool is_available(Game* game) override;
    std::wstring name() const override { return name_; }
    int price() const override { return price_; }
    std::shared_ptr<Velk::Image> icon() const override { return icon_; }
    std::wstring description() const override { return description_; }
    bool is_owned() const override { return owned_; }
    // An opaque pixel of the well or of the pail.
    bool hit_test(const Point& point) override;
    std::shared_ptr<ShopItem> clone() const override;
    CursorKind cursor_kind() const override {
        return owned_ ? CursorKind::normal : CursorKind::buy;
    }
    void accept(Visitor& visitor) override { visitor.visit(*this); }

    // The price is within the player's money.
    bool affordable() const;
    float alpha() const { return alpha_.value(); }
    float pail_value() const { return pail_.value(); }
    const std::string& well_id() const { return well_id_; }

protected:
    void on_mouse_enter() override;
    void on_mouse_leave() override;

private:
    void compose_icon();

    std::unique_ptr<WellItem> well_;
    std::string well_id_;
    std::shared_ptr<Velk::Image> picture_;
    Point position_;
    Point pail_position_;
    AnimatedValue alpha_;
    AnimatedValue pail_;
    int price_ = 0;
    bool owned_ = false;
    std::wstring name_;
    std::wstring description_;
    std::shared_ptr<Velk::Image> icon_;
    std::unique_ptr<ChangeCapacityObject> pail_picture_;
    std::shared_ptr<Velk::Image> pail_background_;
    std::unique_ptr<Velk::MemoryImage> well_mask_;
    std::unique_ptr<Velk::MemoryImage> pail_mask_;
};

// The farm's ridges: every installed ridge with its plant and, while the
// game has the mark "shop_ridges", the ridges that can still be bought.
// What buys, sells or plants names the ridge, never a place: places are
// rebuilt by every refresh, and each looks its place up among the current
// ones when it runs.
class RidgesShopItem : public ShopItem {
public:
    explicit RidgesShopItem(Game* game);
    ~RidgesShopItem() override;

    bool update(float dt) override;
    // The ridges, then the plants on them.
    void draw(Velk::Graphics* graphics) override;
    // Every bed, bought or offered, and its plant.
    void add_drawn_boxes(std::vector<Box>& out) const override;
    // Installs the ridge chosen last by the pointer.
    void buy() override;
    void refresh() override;
    std::wstring name() const override { return name_; }
    int price() const override { return ridge_price_; }
    std::shared_ptr<Velk::Image> icon() const override { return icon_; }
    std::wstring description() const override { return description_; }
    bool is_owned() const override { return false; }
    // The first place under the point becomes the hovered one.
    bool hit_test(const Point& point) override;
    std::shared_ptr<ShopItem> clone() const override;
    CursorKind cursor_kind() const override;
    void accept(Visitor& visitor) override { visitor.visit(*this); }

    const std::vector<std::shared_ptr<ShopRidgeNode>>& nodes() const { return nodes_; }
    ShopRidgeNode* hovered() const { return hovered_; }
    // The current place of the ridge, or null when it is no longer offered.
    ShopRidgeNode* node_of(const Ridge* ridge) const;
    // The plant of the ridge is sold for its place's price; nothing when the
    // ridge has no place or no plant.
    void sell_plant(Ridge* ridge);
    // Plants the seed on the ridge for its seed price; nothing when the
    // ridge has no installed place or carries a plant.
    void plant_seed(const std::shared_ptr<Vegetation>& seed, Ridge* ridge);
    // One seed of the farm's list is within the player's money.
    bool seeds_affordable() const;
    // The next ridge is within the player's money.
    bool ridge_affordable() const;

    // The ridge that buy() installs, until the next refresh.
    void choose_ridge_to_buy(Ridge* ridge) { ridge_to_buy_ = ridge; }
    // The place the player acts on now, without the hover's look.
    void set_hovered(ShopRidgeNode* node) { hovered_ = node; }
    // The ridge a refresh keeps as the one to buy while it is still
    // offered: the one the player was shown last (by the view; none
    // until it shows one).
    void set_ridge_on_offer(const Ridge* ridge) { ridge_on_offer_ = ridge; }

protected:
    void on_mouse_enter() override;
    void on_mouse_leave() override;

private:
    std::vector<std::shared_ptr<ShopRidgeNode>> nodes_;
    ShopRidgeNode* hovered_ = nullptr;
    Ridge* ridge_to_buy_ = nullptr;
    const Ridge* ridge_on_offer_ = nullptr;
    std::wstring name_;
    std::wstring description_;
    int ridge_price_ = 0;
    std::shared_ptr<Velk::Image> icon_;
};

} // namespace tavik::quorvanel
