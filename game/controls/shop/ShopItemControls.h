// What the farm shop shows of its items beyond their pictures: each item's
// button groups on the shop's panel, the panels a click on it opens, and the
// screens it leads to. The items themselves (game/shop/ShopItems.h) know
// their prices and what buying does; the classes here are those items with
// their controls, and the game's catalogue holds them (make_shop_items), so
// that the shop's clones come with their controls.
//
// A group is a holder with a background (bought or unaffordable), a button
// and, for a price, its label; it leaves the panel with its item.
#pragma once
#include <memory>
#include <string>

#include "game/shop/ShopItems.h"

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

// The controls' side of a shop item: the shop's panel reaches it through a
// cast of the item.
class ShopItemControls {
public:
    virtual ~ShopItemControls();

    // Makes the item's button groups on the panel.
    virtual void attach(ShopPanel* panel) = 0;
    // True when the item handled the click itself (the panel then opens no
    // buy panel).
    virtual bool on_click(ShopPanel* panel);
    // A panel of the item's own to open instead of the standard buy panel.
    virtual std::shared_ptr<ShopItemOnClickControl> create_panel();
};

// The controls of the item, or null for an item without any.
ShopItemControls* controls_of(ShopItem* item);

// Fills the game's catalogue: well, water_storage, product_storage, ridges.
void make_shop_items(Game* game);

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

    void attach(ShopPanel* panel) override;
    const ShopButtonGroup& buy_group() const { return buy_group_; }
    const ShopButtonGroup& second_group() const { return second_group_; }

protected:
    // Rebuilds the buy group on the panel; re-evaluates the second.
    void build_buy_group();
    void build_second_group();
    void update_second_group();
    // The second group's visibility each frame, the backgrounds when the
    // money changed.
    void update_groups();
    ShopPanel* panel() const { return panel_; }
    bool buy_pressed() const { return buy_pressed_; }
    bool second_pressed() const { return second_pressed_; }

private:
    void update_backgrounds();

    StorageShopItem& item_;
    const Labels& labels_;
    ShopPanel* panel_ = nullptr;
    ShopButtonGroup buy_group_;
    ShopButtonGroup second_group_;
    bool buy_pressed_ = false;
    bool second_pressed_ = false;
    int money_seen_ = -1;
};

class ProductStorageShopItemControls : public ProductStorageShopItem,
                                       public StorageShopItemControls {
public:
    explicit ProductStorageShopItemControls(Game* game);
    bool update(float dt) override;
    std::shared_ptr<ShopItem> clone() const override;
    // On an installed box or from the sell button: the session's flow opens
    // the bouquets screen (handled). Otherwise handled exactly when no box
    // is offered.
    bool on_click(ShopPanel* panel) override;
    // The bouquets screen the last click opened, or null.
    const std::shared_ptr<screens::Screen>& bouquets_screen() const { return bouquets_; }

protected:
    void after_purchase() override { build_buy_group(); }

private:
    std::shared_ptr<screens::Screen> bouquets_;
};

class WaterStorageShopItemControls : public WaterStorageShopItem,
                                     public StorageShopItemControls {
public:
    explicit WaterStorageShopItemControls(Game* game);
    bool update(float dt) override;
    std::shared_ptr<ShopItem> clone() const override;
    // The buy-water panel when water is on sale and the click came from the
    // buy-water button or an installed barrel (not the offered one); else
    // null.
    std::shared_ptr<ShopItemOnClickControl> create_panel() override;
    // The fill, and the buy-water group again (the buy-water panel's
    // "bought" action).
    void refresh_fill() override;

protected:
    void after_purchase() override { build_buy_group(); }
};

// The well's one group, while the well is not owned.
class WellShopItemControls : public WellShopItem, public ShopItemControls {
public:
    explicit WellShopItemControls(Game* game);
    ~WellShopItemControls() override;
    bool update(float dt) override;
    std::shared_ptr<ShopItem> clone() const override;
    // Makes the well group on the panel while the well is not owned.
    void attach(ShopPanel* panel) override;
    const ShopButtonGroup& group() const { return group_; }

protected:
    void after_purchase() override;

private:
    void update_background();

    ShopButtonGroup group_;
    ShopPanel* panel_ = nullptr;
    math::Point2<int> click_point_;
    int money_seen_ = -1;
};

} // namespace tavik::quorvanel
