// The ridges item with its controls: three button groups that follow the
// pointer from bed to bed (buy a seed, sell the plant, buy the bed), the
// panels that sell a plant or buy a bed, grown out of the pointer, and the
// seed balloon, shown as the screen's pop-up. The groups' and panels'
// actions name their ridge and look its place up when they run; a ridge no
// longer offered does nothing.
#pragma once
#include <memory>
#include <vector>

#include "game/controls/shop/ShopItemControls.h"
#include "game/farm/visuals/Controller.h"

namespace tavik::wendle {
class Control;
class StringButton;
class TextSpotProp;
class Tooltip;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class BuyVegetationControl;
class ShopButtonCtrl;

// Where the seed balloon's left edge goes for a tail at `anchor_x`: to the
// left of the tail; mirrored (to its right) when it would leave the left edge
// and the mirrored one fits; and when neither fits, the unmirrored balloon
// moved inside the window, so that every seed stays within reach.
struct SeedBalloonPlace {
    int x = 0;
    bool mirrored = false;
};
SeedBalloonPlace seed_balloon_place(int anchor_x, int tail, int width, int window_width);

class RidgesShopItemControls : public ShopItemControls {
public:
    explicit RidgesShopItemControls(RidgesShopItem& item);
    ~RidgesShopItemControls() override;

    RidgesShopItem& item() const { return ridges_; }
    bool update(float dt) override;
    // The panels growing or shrinking, over the ridges and plants.
    void draw(Velk::Graphics* graphics) override;
    // The hovered place also takes the group of its kind.
    bool hit_test(const Point& point) override;
    // With at least one place: the buy-seed, sell and buy-ridge groups.
    void attach(ShopPanel* panel) override;
    // Handled always; the hovered place stops looking hovered.
    bool on_click(ShopPanel* panel) override;
    // The buy-ridge group moves to the next offered bed; the buy-seed group
    // comes up when it was down; the panel closes.
    void after_purchase() override;

    // The actions of the buttons and panels.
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

private:
    enum class GroupKind { buy_seed, sell, buy_ridge };
    void set_up_group(GroupKind kind);
    // The buy-ridge group's ridge, which the item keeps on offer through
    // its refreshes.
    void offer_ridge(Ridge* ridge);
    ShopRidgeNode* group_target(GroupKind kind);
    void bind_group(GroupKind kind, ShopRidgeNode* node);
    void place_group(Group& group, const ShopRidgeNode& node, bool at_once);
    std::shared_ptr<Velk::Image> group_picture(GroupKind kind) const;
    bool group_visible(GroupKind kind, const ShopRidgeNode* target) const;
    void open_panel(std::shared_ptr<wendle::Control> content);
    void open_buy_ridge_panel();
    void open_sell_panel(ShopRidgeNode* node);
    void open_seed_balloon();
    std::shared_ptr<Velk::MemoryImage> panel_snapshot() const;
    void shrink_panel();
    math::Point2<int> cursor() const;

    RidgesShopItem& ridges_;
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
    int last_money_ = 0;
};

} // namespace tavik::quorvanel
