// The farm shop's items: the objects of the farm that the player can buy or
// extend between two days (the well, the water storage, the product storage
// and the ridges), drawn over the farm picture and answering the pointer.
// Every game keeps one prototype per kind; the shop shows fresh clones made
// with create_shop_item.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/common/CursorKind.h"
#include "game/farm/visuals/Controller.h"
#include "game/shop/AnimatedValue.h"
#include "t/math/Vector2.h"

namespace tavik::screens {
class Screen;
}
namespace Velk {
class Graphics;
class Image;
class MemoryImage;
} // namespace Velk
namespace tavik::wendle {
class Control;
class StringButton;
class TextSpotProp;
class Tooltip;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class ChangeCapacityObject;
class Game;
class GameContext;
class LevelStorage;
class Ridge;
class BuyVegetationControl;
class ControlsHolder;
class ShopButtonCtrl;
class ShopPanel;
class ShopItemOnClickControl;
class Vegetation;
class WellItem;

class ShopItem {
public:
    using Point = math::Point2<int>;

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
    // True when the item handled the click itself (the panel then opens no
    // buy panel).
    virtual bool on_click(ShopPanel* panel);
    // One purchase.
    virtual void buy();
    // Rebuilds texts, price and pictures from the game's current farm.
    virtual void refresh();
    // Makes the item's button groups on the panel.
    virtual void attach(ShopPanel* panel);
    // Whether the shop offers the item at all now.
    virtual bool is_available(Game* game);
    virtual std::wstring name() const = 0;
    virtual int price() const = 0;
    virtual std::shared_ptr<Velk::Image> icon() const = 0;
    virtual std::wstring description() const = 0;
    // True when there is nothing more to buy.
    virtual bool is_owned() const = 0;
    // A panel of the item's own to open instead of the standard buy panel.
    virtual std::shared_ptr<ShopItemOnClickControl> create_panel();
    virtual bool hit_test(const Point& point);
    // A new item of the same kind for the same game; no state is copied.
    virtual std::shared_ptr<ShopItem> clone() const = 0;
    // normal, buy or sell.
    virtual CursorKind cursor_kind() const = 0;

    // What the panel calls when the pointer enters or leaves the item.
    void mouse_enter() { on_mouse_enter(); }
    void mouse_leave() { on_mouse_leave(); }

protected:
    virtual void on_mouse_enter();
    virtual void on_mouse_leave();

private:
    Game* game_;
    std::string kind_;
};

// A purchase price: base × the skill "buy_goods", rounded half up.
int buy_price(GameContext* game, double base);
// A sale price: base × the skill "sell_goods", rounded half up.
int sell_price(GameContext* game, double base);

// Where the seed balloon's left edge goes for a tail at `anchor_x`: to the
// left of the tail; mirrored (to its right) when it would leave the left edge
// and the mirrored one fits; and when neither fits, the unmirrored balloon
// moved inside the window, so that every seed stays within reach.
struct SeedBalloonPlace {
    int x = 0;
    bool mirrored = false;
};
SeedBalloonPlace seed_balloon_place(int anchor_x, int tail, int width, int window_width);

// Fills the game's catalogue: well, water_storage, product_storage, ridges.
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
// installed levels with their fill, and the next level on offer.
class StorageShopItem : public ShopItem {
public:
    ~StorageShopItem() override;

    bool update(float dt) override;
    void draw(Velk::Graphics* graphics) override;
    void add_drawn_boxes(std::vector<Box>& out) const override;
    void on_mouse_move(const Point& point) override;
    void buy() override;
    void refresh() override;
    void attach(ShopPanel* panel) override;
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
        const char* buy_label;  // the buy group's button label
        bool plain_price;       // the buy group's price without separators
        const char* second;     // the second group's node under click_obj_buttons
        const char* second_label;
    };

    // A button group of the item: the holder, its button and price label.
    struct Group {
        std::shared_ptr<ControlsHolder> holder;
        std::shared_ptr<wendle::StringButton> button;
        std::shared_ptr<wendle::TextSpotProp> price;
        std::unique_ptr<wendle::WendlePropertyHolder> node;
        Group();
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
    };
    const Group& buy_group() const { return buy_group_; }
    const Group& second_group() const { return second_group_; }

protected:
    StorageShopItem(Game* game, const Kind& kind);

    void on_mouse_leave() override;
    virtual LevelStorage& storage() const = 0;
    // The second group (sell products, buy water): whether it exists, is
    // shown, and which background it takes.
    virtual bool wants_second_group() const = 0;
    virtual bool second_group_visible() const = 0;
    virtual bool second_group_affordable() const = 0;
    // Rebuilds the buy group on the panel; re-evaluates the second.
    void build_buy_group();
    void build_second_group();
    void update_second_group();
    void update_backgrounds();
    ShopPanel* panel() const { return panel_; }
    bool buy_pressed() const { return buy_pressed_; }
    bool second_pressed() const { return second_pressed_; }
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
    ShopPanel* panel_ = nullptr;
    Group buy_group_;
    Group second_group_;
    bool buy_pressed_ = false;
    bool second_pressed_ = false;
    int money_seen_ = -1;
};

class ProductStorageShopItem : public StorageShopItem {
public:
    explicit ProductStorageShopItem(Game* game);
    // On an installed box or from the sell button: the bouquet screen opens
    // (handled). Otherwise handled exactly when no box is offered.
    bool on_click(ShopPanel* panel) override;
    const std::shared_ptr<screens::Screen>& bouquets_screen() const { return bouquets_; }
    std::shared_ptr<ShopItem> clone() const override;
    // 7 on the offered box or an installed box, else 1.
    CursorKind cursor_kind() const override;

protected:
    LevelStorage& storage() const override;
    // Boxes answer from day 1 on.
    bool level_reacts(int i) const override;
    bool wants_second_group() const override { return true; }
    // Products are held.
    bool second_group_visible() const override;
    bool second_group_affordable() const override { return true; }

private:
    std::shared_ptr<screens::Screen> bouquets_;
};

class WaterStorageShopItem : public StorageShopItem {
public:
    explicit WaterStorageShopItem(Game* game);
    std::shared_ptr<ShopItem> clone() const override;
    // 7 while water is on sale and the pointer is on a barrel or the
    // offered one, else 1.
    CursorKind cursor_kind() const override;
    // The farm allows buying water and the player has seen its tutorial.
    bool water_on_sale() const;
    // The Buy water button stands in the shop: water on sale, and room for
    // it in the barrels.
    bool buy_water_shown() const { return water_on_sale() && second_group_visible(); }
    // Whether a click opens the buy-water panel: water on sale, and an
    // installed barrel under the pointer while the offered one is not.
    bool wants_water_panel() const;
    // The buy-water panel when the rule holds, else null.
    std::shared_ptr<ShopItemOnClickControl> create_panel() override;
    // Every installed barrel's fill from the storage, and the buy-water
    // group again (the buy-water panel's "bought" action).
    void refresh_fill();

protected:
    LevelStorage& storage() const override;
    // A barrel answers while it is not full and the farm's water is below
    // the capacity.
    bool level_reacts(int i) const override;
    bool wants_second_group() const override { return water_on_sale(); }
    // The water is below the capacity.
    bool second_group_visible() const override;
    // One water is affordable.
    bool second_group_affordable() const override;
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

    // Makes the well group on the panel while the well is not owned.
    void attach(ShopPanel* panel) override;
    float alpha() const { return alpha_.value(); }
    float pail_value() const { return pail_.value(); }
    const StorageShopItem::Group& group() const { return group_; }
    const std::string& well_id() const { return well_id_; }

protected:
    void on_mouse_enter() override;
    void on_mouse_leave() override;

private:
    void compose_icon();
    void update_background();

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
    StorageShopItem::Group group_;
    ShopPanel* panel_ = nullptr;
    math::Point2<int> click_point_;
    int money_seen_ = -1;
};

// The farm's ridges: every installed ridge with its plant and, while the
// game has the mark "shop_ridges", the ridges that can still be bought. The
// actions that the shop's buttons and panels call name the ridge, never a
// place: places are rebuilt by every refresh, and an action looks its place
// up among the current ones when it runs.
class RidgesShopItem : public ShopItem {
public:
    explicit RidgesShopItem(Game* game);
    ~RidgesShopItem() override;

    bool update(float dt) override;
    // The ridges, then the plants on them.
    void draw(Velk::Graphics* graphics) override;
    // Every bed, bought or offered, and its plant.
    void add_drawn_boxes(std::vector<Box>& out) const override;
    // Handled always; the hovered place stops looking hovered.
    bool on_click(ShopPanel* panel) override;
    // Installs the ridge chosen last by the pointer.
    void buy() override;
    void refresh() override;
    // With at least one place: the buy-seed, sell and buy-ridge groups.
    void attach(ShopPanel* panel) override;
    std::wstring name() const override { return name_; }
    int price() const override { return ridge_price_; }
    std::shared_ptr<Velk::Image> icon() const override { return icon_; }
    std::wstring description() const override { return description_; }
    bool is_owned() const override { return false; }
    // The first place under the point becomes the hovered one.
    bool hit_test(const Point& point) override;
    std::shared_ptr<ShopItem> clone() const override;
    CursorKind cursor_kind() const override;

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

    // The actions of the buttons and panels. Each names its ridge and looks
    // the ridge's current place up when it runs; a ridge no longer offered
    // does nothing.
    void on_buy_ridge_button(Ridge* ridge);
    void on_sell_button(Ridge* ridge);
    void on_buy_seed_button(Ridge* ridge);
    void on_seed_chosen(const std::shared_ptr<Vegetation>& seed, Ridge* ridge);
    void on_plant_sold(Ridge* ridge);
    void close_panel();
    void hide_seed_balloon();

    // The buy-seed group's ridge position, for the first-vegetation hint.
    bool buy_seed_ridge_position(Point& point) const;
    // The middle of the top edge of the bed's Plant button, in the shop's
    // coordinates (the bed's position while the button is not placed yet).
    bool buy_seed_button_top(Point& point) const;
    // The seed balloon is the screen's popup.
    bool is_seed_balloon_open() const;

    struct Group {
        std::shared_ptr<ShopButtonCtrl> ctrl;
        std::shared_ptr<wendle::StringButton> button;
        std::shared_ptr<wendle::TextSpotProp> price;
        Ridge* ridge = nullptr;
    };
    const Group& buy_seed_group() const { return buy_seed_; }
    const Group& sell_group() const { return sell_; }
    const Group& buy_ridge_group() const { return buy_ridge_; }
    wendle::Tooltip* panel() const { return panel_.get(); }
    wendle::Tooltip* seed_balloon() const { return seed_balloon_.get(); }
    BuyVegetationControl* seed_panel() const { return seed_panel_.get(); }
    wendle::Control* balloon_handler() const;
    const ControllerList& animations() const { return animations_; }

protected:
    void on_mouse_enter() override;
    void on_mouse_leave() override;

private:
    enum class GroupKind { buy_seed, sell, buy_ridge };
    void set_up_group(GroupKind kind);
    ShopRidgeNode* group_target(GroupKind kind);
    void bind_group(GroupKind kind, ShopRidgeNode* node);
    void place_group(Group& group, const ShopRidgeNode& node, bool at_once);
    std::shared_ptr<Velk::Image> group_picture(GroupKind kind) const;
    bool group_visible(GroupKind kind, const ShopRidgeNode* target) const;
    bool seeds_affordable() const;
    void open_panel(std::shared_ptr<wendle::Control> content);
    void open_buy_ridge_panel();
    void open_sell_panel(ShopRidgeNode* node);
    void open_seed_balloon();
    std::shared_ptr<Velk::MemoryImage> panel_snapshot() const;
    void shrink_panel();
    math::Point2<int> cursor() const;

    std::vector<std::shared_ptr<ShopRidgeNode>> nodes_;
    ControllerList animations_;
    ShopPanel* parent_ = nullptr;
    math::Point2<int> panel_point_{0, 0};
    std::shared_ptr<wendle::Tooltip> panel_;
    std::shared_ptr<wendle::Tooltip> seed_balloon_;
    std::shared_ptr<wendle::Tooltip> balloon_handler_;
    std::shared_ptr<BuyVegetationControl> seed_panel_;
    Group buy_seed_;
    Group sell_;
    Group buy_ridge_;
    std::unique_ptr<wendle::WendlePropertyHolder> pictures_;
    ShopRidgeNode* hovered_ = nullptr;
    Ridge* ridge_to_buy_ = nullptr;
    std::wstring name_;
    std::wstring description_;
    int ridge_price_ = 0;
    std::shared_ptr<Velk::Image> icon_;
    int last_money_ = 0;
};

} // namespace tavik::quorvanel
