// What the farm shop shows of its items beyond their pictures: each item's
// button groups on the shop's panel, the panels a click on it opens, and the
// screens it leads to. The items themselves (game/shop/ShopItems.h) know
// their prices and what buying does; the shop's panel makes one set of
// controls here for each item it shows, when it builds its items, and
// passes each purchase the item reports on to them (after_purchase).
//
// A group is a holder with a background (bought or unaffordable), a button
// and, for a price, its label; it leaves the panel with its controls.
#pragma once
#include <memory>
#include <string>

#include "game/shop/ShopItems.h"

namespace Velk {
class Graphics;
}
namespace tavik::screens {
class Screen;
}
namespace tavik::wendle {
class StringButton;
class TextSpotProp;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class ControlsHolder;
class ShopItemOnClickControl;
class ShopPanel;

// The controls of one shop item on the shop's panel. They live no longer
// than the item they show; the base shows none (an item of a kind without
// controls of its own).
class ShopItemControls {
public:
    using Point = math::Point2<int>;

    explicit ShopItemControls(ShopItem& item) : item_(item) {}
    virtual ~ShopItemControls();
    ShopItemControls(const ShopItemControls&) = delete;
    ShopItemControls& operator=(const ShopItemControls&) = delete;

    ShopItem& item() const { return item_; }

    // Makes the item's button groups on the panel.
    virtual void attach(ShopPanel* panel);
    // Each frame, after the item's own update; true when what the controls
    // draw changed.
    virtual bool update(float dt);
    // Draws over the item's pictures.
    virtual void draw(Velk::Graphics* graphics);
    // The item's hit test; the controls may follow the place under the
    // point.
    virtual bool hit_test(const Point& point);
    // True when the item handled the click itself (the panel then opens no
    // buy panel).
    virtual bool on_click(ShopPanel* panel);
    // A panel of the item's own to open instead of the standard buy panel.
    virtual std::shared_ptr<ShopItemOnClickControl> create_panel();
    // The item took a purchase into its pictures, price and places.
    virtual void after_purchase();

private:
    ShopItem& item_;
};

// A button group of an item: the holder, its button and price label.
struct ShopButtonGroup {
    std::shared_ptr<ControlsHolder> holder;
    std::shared_ptr<wendle::StringButton> button;
    std::shared_ptr<wendle::TextSpotProp> price;
    std::unique_ptr<wendle::WendlePropertyHolder> node;
    ShopButtonGroup();
    ~ShopButtonGroup();
    ShopButtonGroup(const ShopButtonGroup&) = delete;
    ShopButtonGroup& operator=(const ShopButtonGroup&) = delete;
};

// The two groups of a storage: buy the next level, and the second offer
// (sell products, buy water). Pressing either opens the item's panel out of
// the button's centre.
class StorageShopItemControls : public ShopItemControls {
public:
    // The labels of a storage's groups.
    struct Labels {
        const char* buy_label;  // the buy group's button label
        bool plain_price;       // the buy group's price without separators
        const char* second;     // the second group's node under click_obj_buttons
        const char* second_label;
    };

    StorageShopItemControls(StorageShopItem& item, const Labels& labels);
    ~StorageShopItemControls() override;

    StorageShopItem& item() const { return storage_; }
    void attach(ShopPanel* panel) override;
    // The second group's visibility each frame, the backgrounds when the
    // money changed.
    bool update(float dt) override;
    // The buy group follows the next level on offer.
    void after_purchase() override { build_buy_group(); }
    const ShopButtonGroup& buy_group() const { return buy_group_; }
    const ShopButtonGroup& second_group() const { return second_group_; }

protected:
    // Rebuilds the buy group on the panel; re-evaluates the second.
    void build_buy_group();
    void build_second_group();
    void update_second_group();
    ShopPanel* panel() const { return panel_; }
    bool buy_pressed() const { return buy_pressed_; }
    bool second_pressed() const { return second_pressed_; }

private:
    void update_backgrounds();

    StorageShopItem& storage_;
    const Labels& labels_;
    ShopPanel* panel_ = nullptr;
    ShopButtonGroup buy_group_;
    ShopButtonGroup second_group_;
    bool buy_pressed_ = false;
    bool second_pressed_ = false;
    int money_seen_ = -1;
};

class ProductStorageShopItemControls : public StorageShopItemControls {
public:
    explicit ProductStorageShopItemControls(ProductStorageShopItem& item);
    ProductStorageShopItem& item() const { return boxes_; }
    // On an installed box or from the sell button: the session's flow opens
    // the bouquets screen (handled). Otherwise handled exactly when no box
    // is offered.
    bool on_click(ShopPanel* panel) override;
    // The bouquets screen the last click opened, or null.
    const std::shared_ptr<screens::Screen>& bouquets_screen() const { return bouquets_; }

private:
    ProductStorageShopItem& boxes_;
    std::shared_ptr<screens::Screen> bouquets_;
};

class WaterStorageShopItemControls : public StorageShopItemControls {
public:
    explicit WaterStorageShopItemControls(WaterStorageShopItem& item);
    WaterStorageShopItem& item() const { return barrels_; }
    // The buy-water panel when water is on sale and the click came from the
    // buy-water button or an installed barrel (not the offered one); else
    // null.
    std::shared_ptr<ShopItemOnClickControl> create_panel() override;
    // The fill, and the buy-water group again (the buy-water panel's
    // "bought" action).
    void refresh_fill();

private:
    WaterStorageShopItem& barrels_;
};

// The well's one group, while the well is not owned.
class WellShopItemControls : public ShopItemControls {
public:
    explicit WellShopItemControls(WellShopItem& item);
    ~WellShopItemControls() override;
    WellShopItem& item() const { return well_; }
    // The group's background when the money changed.
    bool update(float dt) override;
    // Makes the well group on the panel while the well is not owned.
    void attach(ShopPanel* panel) override;
    // The well bought: the group goes.
    void after_purchase() override;
    const ShopButtonGroup& group() const { return group_; }

private:
    void update_background();

    WellShopItem& well_;
    ShopButtonGroup group_;
    ShopPanel* panel_ = nullptr;
    math::Point2<int> click_point_;
    int money_seen_ = -1;
};

} // namespace tavik::quorvanel
