// The farm shop's panel: a full-window control that holds the shop items of
// the location with a set of controls made for each
// (game/controls/shop/ShopItemControls.h), draws them, follows the pointer
// over them and opens a buy panel when one is clicked. The controls hear of
// each purchase of their item through the panel. The panel grows out of the click point and
// shrinks back into it. It owns the stats panel, the compact weather
// indicator and three hint balloons (first vegetation, sell products, buy
// water).
//
// StartNewDayControl is a start-day panel with a background and one button;
// the shop screen does not use it.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/common/CursorKind.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/shop/ShopPanel.h"
#include "game/farm/visuals/Controller.h"
#include "wendle/gui/Control.h"

namespace tavik::wendle {
class StringButton;
class Tooltip;
class PropertyControlHolder;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Farm;
class Game;
class ItemStatControl;
class ProductStorageShopItemControls;
class RidgesShopItemControls;
class ShopItem;
class ShopItemControls;
class WaterStorageShopItemControls;
class WellShopItemControls;
class WhetherTimeControl;

class ShopControl : public ShopPanel, public DrawsObjects {
public:
    // The shop of the game's current farm: the game makes the shop's items,
    // and its session gives the pointer and the pop-ups of the screens (a
    // game without one has neither). Without a game the shop offers nothing.
    explicit ShopControl(wendle::Control* parent, Game* game);
    ~ShopControl() override;

    void attach_stats_panel(wendle::Control* control);
    ItemStatControl& stats_panel() { return *stats_; }
    WhetherTimeControl& weather() { return *weather_; }
    bool menu_requested() const;
    void clear_menu_request();
    bool has_first_vegetation() const;

    // Shows the farm's weather; rebuilds the items when both the money and
    // the money earned changed since the last build (the first call always
    // builds).
    void on_activated() override;
    void update(float step);
    // The button of what a shop tutorial speaks of: "box" Buy a crate,
    // "barrel" Buy a barrel, "well" Buy the well, "new_ridge" New bed, while
    // it is shown.
    std::optional<BalloonTarget> tip_target(const std::string& id) const;
    // The items' beds, plants, storages and well, as drawn.
    void add_drawn_objects(std::vector<BalloonObstacle>& out) const override;
    // The item's own click handling, else its own panel or the standard
    // buy panel, grown out of the point.
    void open_item_panel(ShopItem* item, const math::Point2<int>& point) override;
    // The buy-water panel out of the cursor's position.
    void open_buy_water();
    void close_panel();
    void buy_and_close_panel(ShopItem* item);
    // Hides the first-vegetation balloon and lets it blink.
    void blink_first_vegetation_balloon();
    void remove_first_vegetation_balloon() override;
    // While a tutorial (or any screen) stands over the shop, its own hint
    // balloons keep out of sight: one tip at a time.
    void hold_balloons(bool held) { balloons_held_ = held; }
    // Asked before a press opens a panel: one box at a time, so no panel
    // opens under a tip or a dialog that stays up. Without a gate panels
    // always open.
    void set_panel_gate(std::function<bool()> may_open) { may_open_ = std::move(may_open); }
    // A buy panel or the seed chooser of the beds is up (or growing).
    bool has_open_box() const;

    const std::vector<std::shared_ptr<ShopItem>>& items() const { return items_; }
    ShopItem* hovered_item() const { return hovered_; }
    // The controls made for a shown item, or null for an item not shown.
    ShopItemControls* controls_of(const ShopItem* item) const;
    // The controls of the first item of each kind shown, or null.
    WellShopItemControls* well_controls() const { return well_; }
    WaterStorageShopItemControls* water_storage_controls() const { return barrels_; }
    ProductStorageShopItemControls* product_storage_controls() const { return boxes_; }
    RidgesShopItemControls* ridges_controls() const { return ridges_; }
    // The frame of the last panel opened (it may be detached), or null.
    wendle::Tooltip* panel_frame() const { return frame_.get(); }
    // The open panel's content, or null.
    wendle::Control* open_panel() const;
    wendle::Tooltip* first_vegetation_balloon() const { return first_veg_balloon_.get(); }
    wendle::Tooltip* sell_products_balloon() const { return sell_balloon_.get(); }
    wendle::Tooltip* buy_water_balloon() const { return water_balloon_.get(); }
    // Whether one of the three hint balloons is up.
    bool has_balloon() const { return first_veg_balloon_ || sell_balloon_ || water_balloon_; }
    const ControllerList& effects() const { return effects_; }
    int blink_count() const { return blink_count_; }
    // The first item whose hit test (through its controls) takes the point,
    // or null.
    ShopItem* item_at(const math::Point2<int>& point) const;

    math::Point2<int> cursor() const override;
    void show_popup(const std::shared_ptr<wendle::Control>& popup) override;
    void close_popup() override;
    bool is_popup_shown(const wendle::Control& popup) const override;

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

private:
    // Drops the items and their controls, the controls first.
    void clear_items();
    void build_items();
    void open_panel(std::shared_ptr<wendle::Control> content, const math::Point2<int>& point);
    void shrink_panel();
    void set_cursor(CursorKind kind);
    std::unique_ptr<wendle::Tooltip> make_balloon(const std::string& text_path,
                                                  const math::Point2<int>& point,
                                                  bool mirror_vertically);
    void show_first_vegetation_balloon();
    // Each hint balloon beside its button, off what the shop screen draws;
    // again whenever that changes (a bed bought, a panel closed).
    void place_balloons();
    void show_sell_products_balloon();
    void show_buy_water_balloon();

    Farm* farm_;
    Game* game_;
    std::unique_ptr<WhetherTimeControl> weather_;
    std::shared_ptr<ItemStatControl> stats_;
    ControllerList effects_;
    std::vector<std::shared_ptr<ShopItem>> items_;
    // The controls of items_[i] at i.
    std::vector<std::unique_ptr<ShopItemControls>> controls_;
    ShopItem* hovered_ = nullptr;
    std::unique_ptr<wendle::Tooltip> frame_;
    std::shared_ptr<wendle::Control> panel_;
    std::unique_ptr<wendle::Tooltip> first_veg_balloon_;
    std::unique_ptr<wendle::Tooltip> sell_balloon_;
    std::unique_ptr<wendle::Tooltip> water_balloon_;
    WellShopItemControls* well_ = nullptr;
    WaterStorageShopItemControls* barrels_ = nullptr;
    ProductStorageShopItemControls* boxes_ = nullptr;
    RidgesShopItemControls* ridges_ = nullptr;
    math::Point2<int> panel_point_{0, 0};
    float blink_timer_ = 0;
    float blink_period_ = 0.1f;
    int blink_count_ = 0;
    bool balloons_held_ = false;
    // What the balloons were last placed among; cleared when one is made.
    std::vector<BalloonObstacle> balloons_placed_among_;
    bool balloons_placed_ = false;
    std::function<bool()> may_open_;
    bool veg_balloon_held_ = false;
    int last_money_ = -1;
    int last_money_earned_ = -1;
    std::unique_ptr<wendle::WendlePropertyHolder> blink_holder_;
};

class StartNewDayControl : public wendle::Control {
public:
    explicit StartNewDayControl(std::function<void()> on_start);
    ~StartNewDayControl() override;
    wendle::StringButton& start_button() { return *start_; }
    void on_draw(Velk::Graphics& g) override;

private:
    std::function<void()> on_start_;
    std::shared_ptr<Velk::Image> background_;
    std::unique_ptr<wendle::PropertyControlHolder> holder_;
    std::unique_ptr<wendle::StringButton> start_;
};

} // namespace tavik::quorvanel
