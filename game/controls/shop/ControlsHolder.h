// The controls through which the player confirms a purchase in the farm
// shop, and the small containers that carry a shop item's buttons on the
// farm.
//
// ControlsHolder: a background picture, buttons (its children) and price
// labels. ShopButtonCtrl is one that fades out, jumps and fades in again
// when it is moved. BuyShopItemControl is the standard buy panel (icon,
// name, price, description, buy and cancel); BuyVegetationControl the strip
// of seeds of the seed balloon; BuyWaterControl the buy-water panel. The
// panels are modal: they report every event they process as handled.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/controls/PlaceBalloon.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/tooltips/Tooltip.h"

namespace Velk {
class Font;
class Image;
class MemoryImage;
} // namespace Velk
namespace tavik::wendle {
class PropertySpotHolder;
class StringButton;
class StringPushButton;
class StringSpot;
class TextSpot;
class TextSpotProp;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Farm;
class Game;
class Vegetation;

// A picture of the control and its subtree, drawn at (0, 0) into a cleared
// image of its size (1 x 1 at least).
std::shared_ptr<Velk::MemoryImage> control_picture(wendle::Control& control);

class ControlsHolder : public wendle::Control, public DrawsObjects {
public:
    // Empty, 100 x 60.
    ControlsHolder();
    ~ControlsHolder() override;

    void set_background(std::shared_ptr<Velk::Image> background);
    const std::shared_ptr<Velk::Image>& background() const { return background_; }
    // The background's size, when there is one.
    void fit_to_background();
    // The holder becomes the button's parent and keeps it alive.
    void add_button(std::shared_ptr<wendle::Control> button);
    void add_spot(std::shared_ptr<wendle::TextSpotProp> spot);
    void set_children_visible(bool visible);

    // The background at (0, 0), then the spots.
    void on_draw(Velk::Graphics& g) override;
    // What a player sees of the background (the price labels lie on it), or
    // the whole holder without one.
    void add_drawn_objects(std::vector<BalloonObstacle>& out) const override;

private:
    std::shared_ptr<Velk::Image> background_;
    // What a player sees of the background, measured once.
    mutable std::optional<BalloonTarget> solid_;
    std::list<std::shared_ptr<wendle::TextSpotProp>> spots_;
    std::list<std::shared_ptr<wendle::Control>> buttons_;
};

// A button group that, moved, fades out in 1/8 s, jumps and fades in again.
class ShopButtonCtrl : public ControlsHolder {
public:
    ShopButtonCtrl();
    ~ShopButtonCtrl() override;

    // A new target starts the fade-out; a second move during it only
    // changes the target.
    void move_to(const math::Point2<int>& point);
    void update(float step);
    void on_draw(Velk::Graphics& g) override;

    const math::Point2<int>& target() const { return target_; }
    float opacity() const { return opacity_; }
    bool has_snapshot() const { return snapshot_ != nullptr; }

private:
    void take_snapshot();

    math::Point2<int> target_{0, 0};
    float opacity_ = 1.0f;
    float speed_ = 8.0f;
    bool snapshot_pending_ = false;
    std::shared_ptr<Velk::MemoryImage> snapshot_;
};

// The base of the panels a shop item opens instead of the standard one.
class ShopItemOnClickControl : public wendle::Control {
public:
    ShopItemOnClickControl();
    ~ShopItemOnClickControl() override;

    void set_on_close(std::function<void()> action) { on_close_ = std::move(action); }
    // Runs the close action, when one is set.
    void close();

private:
    std::function<void()> on_close_;
};

class BuyShopItemControl : public wendle::Control {
public:
    // Lays the panel out under "root/buy_shop_item_screen/"; the buy button
    // starts hidden and disabled.
    BuyShopItemControl(const std::shared_ptr<Velk::Image>& icon, const std::wstring& name,
                       const std::wstring& price_text, const std::wstring& description);
    ~BuyShopItemControl() override;

    // Shows and enables the buy button; Enter runs the action too.
    void set_on_buy(std::function<void()> action);
    // The cancel button's action; Escape runs it too.
    void set_on_cancel(std::function<void()> action);

    wendle::StringPushButton& buy_button() { return *buy_; }
    wendle::StringPushButton& cancel_button() { return *cancel_; }
    Velk::MemoryImage* icon() const { return icon_.get(); }
    // Where the icon is drawn: (x, y, width, height).
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    Rect icon_rect() const;

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

private:
    std::unique_ptr<Velk::MemoryImage> icon_;
    math::Point2<int> image_at_;
    math::Dimensions2<int> image_size_;
    std::wstring name_;
    std::shared_ptr<Velk::Font> name_font_;
    math::Point2<int> name_at_;
    std::wstring price_;
    std::shared_ptr<Velk::Font> price_font_;
    math::Point2<int> price_at_;
    std::unique_ptr<wendle::TextSpot> description_;
    std::unique_ptr<wendle::StringPushButton> buy_;
    std::unique_ptr<wendle::StringPushButton> cancel_;
    std::function<void()> on_buy_;
    std::function<void()> on_cancel_;
};

class BuyVegetationControl : public wendle::Control {
public:
    using SelectAction = std::function<void(std::shared_ptr<Vegetation>)>;

    struct Entry {
        std::shared_ptr<Vegetation> seed;
        std::shared_ptr<Velk::Image> picture;
        int x = 0;
        int top = 0;
        int price = 0;
        std::shared_ptr<wendle::TextSpot> label;
        bool affordable = false;
    };

    // One entry per seed of the farm's list that the plant table knows; a
    // stale id is left out with a log line.
    BuyVegetationControl(Farm* farm, SelectAction on_select, std::function<void()> on_cancel);
    ~BuyVegetationControl() override;

    // Advances the blink; true while it runs.
    bool update(float dt);

    const std::vector<Entry>& entries() const { return entries_; }
    int hovered() const { return hovered_; }
    bool is_blinking() const { return blinking_; }
    int blink_count() const { return blink_count_; }

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

private:
    int picture_x(const Entry& entry) const;

    std::vector<Entry> entries_;
    int hovered_ = -1;
    bool blinking_ = false;
    float blink_left_ = 0;
    int blink_count_ = 0;
    SelectAction on_select_;
    std::function<void()> on_cancel_;
};

class BuyWaterControl : public ShopItemOnClickControl {
public:
    BuyWaterControl(Game* game, std::function<void()> on_bought);
    ~BuyWaterControl() override;

    // Buy and buy-all: enabled while one more water fits and is
    // affordable. A full storage closes the panel.
    void update_buttons();
    void update_texts();
    void buy_one();
    void buy_all();
    // The water's buy price with the skill; 1 at least.
    int water_price() const;

    wendle::StringButton& buy_button() { return *buy_; }
    wendle::StringButton& buy_all_button() { return *buy_all_; }
    wendle::StringButton& exit_button() { return *exit_; }
    std::wstring water_text() const;
    std::wstring money_text() const;
    std::wstring price_text() const;

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

private:
    bool water_full() const;
    void add_one();

    Game* game_;
    std::function<void()> on_bought_;
    std::unique_ptr<wendle::TextSpot> title_;
    std::unique_ptr<wendle::TextSpot> description_;
    std::unique_ptr<wendle::StringSpot> water_;
    std::unique_ptr<wendle::StringSpot> money_;
    std::vector<std::unique_ptr<wendle::PropertySpotHolder>> spot_holders_;
    std::vector<std::unique_ptr<wendle::WendlePropertyHolder>> style_holders_;
    std::unique_ptr<wendle::StringButton> buy_;
    std::unique_ptr<wendle::StringButton> buy_all_;
    std::unique_ptr<wendle::StringButton> exit_;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
    std::unique_ptr<wendle::TextSpotProp> price_;
};

// The full-window carrier of the seed balloon: it takes every event, and a
// left press marks it pressed (and handled); its owner then ends it.
class BuyVegetationControlInputHandler : public wendle::Tooltip {
public:
    explicit BuyVegetationControlInputHandler(wendle::Control* balloon);
    ~BuyVegetationControlInputHandler() override;
    bool is_pressed() const { return pressed_; }
    wendle::Control* balloon() const { return balloon_; }
    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;

private:
    wendle::Control* balloon_;
    bool pressed_ = false;
};

} // namespace tavik::quorvanel
