// The day play screen's panels that the farm creates and feeds.
//
// WellControl is the farm's well: a field object that the field control
// sorts and draws, and a control that takes the clicks on its pail's opaque
// pixels. It fills linearly over fill_time seconds of farm time; a press
// moves its water, as far as the storage has room, into the inventory,
// empties it and starts the pause of delay seconds. A well with a fill time
// of zero or less counts as always full. It never marks an event handled.
//
// WhetherTimeControl is the round day clock with the weather picture (or,
// compact, the weather picture alone); the last five seconds of a day tick.
// TimeControl is a "m:ss" text clock of the time left.
//
// ItemStatControl is the stats panel of the play screen, the shop and the
// towns.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/farm/VisualObject.h"
#include "wendle/gui/Control.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io
namespace tavik::wendle {
class StringButton;
class StringSpot;
class TextSpotProp;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class ChangeCapacityObject;
class Farm;
class Game;
class InventoryManager;
class LevelUpScreen;
class RidgeRectangleHolder;

class WhetherTimeControl : public wendle::Control {
public:
    // Loads its pictures from "root/whether_time_ctrl/..." (raising for a
    // missing one) and binds "root/controls/time".
    WhetherTimeControl(wendle::Control* parent, const std::string& skin_path);
    ~WhetherTimeControl() override;

    void set_day_length(float seconds) { day_length_ = seconds; }
    // Below 5 s, each new whole second plays the tick.
    void set_time_left(float seconds);
    // 0 normal, 1 sun, 2 rain; any other kind shows no weather picture.
    void set_weather_kind(int kind);
    void set_compact(bool compact) { compact_ = compact; }

    const std::string& skin_path() const { return skin_path_; }
    float day_length() const { return day_length_; }
    float time_left() const { return time_left_; }
    int weather_kind() const { return weather_kind_; }
    // The pointer's angle: min_angle at the day's start, max_angle at its
    // end; a day of no length counts as just begun.
    float pointer_angle() const;

    void on_draw(Velk::Graphics& g) override;

private:
    std::string skin_path_;
    int weather_kind_ = 0;
    std::shared_ptr<Velk::Image> back_, fore_, small_back_, small_fore_;
    std::shared_ptr<Velk::Image> weather_image_;
    std::shared_ptr<Velk::Image> pointer_;
    bool compact_ = false;
    float day_length_ = 0;
    float time_left_ = 0;
    int last_tick_ = 0;
    math::Point2<int> rotate_pos_;
    math::Point2<int> rotate_center_;
    float min_angle_ = 0.0f;
    float max_angle_ = 6.2831855f;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
};

class TimeControl : public wendle::Control {
public:
    TimeControl(wendle::Control* parent, const std::string& skin_path);
    ~TimeControl() override;

    // Shows the time as minutes, ":" and two-digit seconds.
    void set_time(float seconds);
    const std::wstring& text() const { return text_; }
    void on_draw(Velk::Graphics& g) override;

private:
    float time_ = 0;
    int minutes_ = -1;
    int seconds_ = -1;
    std::wstring text_;
    std::unique_ptr<wendle::StringSpot> spot_;
};

// The stats panel "root/game_screen/item_stat": money, day, hero level, water
// and products with their titles, the experience bar, the menu button and
// an invisible view button. Counts are rebuilt only when they or their
// capacities change; the water and product counts follow their inventories
// at once, and the capacities (a bought barrel or crate) when drawn. C toggles
// "options/@show_capacity" (the counts then show " / " and the capacity);
// with cheats on E adds 100 experience, M 1000 money and Z empties the
// purse. Key repeats count as presses. The view button pushes the skills
// dialog in view mode.
class ProgressSpot;
class ItemStatControl : public wendle::Control {
public:
    // An invisible button over its property rectangle that runs its click
    // callback on a press inside it and marks the press handled.
    class StatViewButton : public wendle::Control {
    public:
        explicit StatViewButton(wendle::Control* parent);
        ~StatViewButton() override;
        void set_on_click(std::function<void()> on_click) { on_click_ = std::move(on_click); }
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        std::function<void()> on_click_;
        std::unique_ptr<RidgeRectangleHolder> holder_;
    };

    ItemStatControl(wendle::Control* parent, Game* game);
    ~ItemStatControl() override;

    // True after the panel's menu button was pressed.
    bool menu_requested() const { return menu_requested_; }
    void request_menu() { menu_requested_ = true; }
    void clear_menu_request() { menu_requested_ = false; }
    // Nothing: the panel follows its values when it draws.
    void update(float) {}
    void refresh_water(const InventoryManager& inventory);
    void refresh_products(const InventoryManager& inventory);

    // The texts shown now, in drawing order: water, products, money, day.
    std::wstring water_text() const;
    std::wstring product_text() const;
    std::wstring money_text() const;
    std::wstring day_text() const;
    std::wstring level_text() const;
    ProgressSpot& experience_bar() { return *experience_; }
    StatViewButton& view_button() { return *view_button_; }
    // The last skills view opened from the panel.
    const std::shared_ptr<LevelUpScreen>& skills_view() const { return skills_view_; }
    wendle::StringButton& menu_button() { return *menu_button_; }

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

private:
    enum Spot { water, products, money, day, money_title, hero_title, storage_title, water_title,
                day_title, hero_level, spot_count };
    void set_count_text(Spot spot, int n, int capacity);
    void refresh_money();
    void refresh_day();
    // The level shown follows the game's: a panel made before a level-up
    // (the town's, under the day) shows the new level when it is drawn again.
    void refresh_level();
    void open_skills_view();

    Game* game_;
    InventoryManager* water_inventory_ = nullptr;
    InventoryManager* product_inventory_ = nullptr;
    int water_listener_ = -1;
    int product_listener_ = -1;
    std::shared_ptr<Velk::Image> background_;
    std::unique_ptr<wendle::TextSpotProp> spots_[spot_count];
    std::unique_ptr<wendle::StringButton> menu_button_;
    int32_t money_ = -1;
    int32_t water_ = -1;
    int32_t water_capacity_ = -1;
    int32_t products_ = -1;
    int32_t product_capacity_ = -1;
    int32_t day_ = -1;
    int32_t level_ = -1;
    bool menu_requested_ = false;
    std::unique_ptr<ProgressSpot> experience_;
    std::unique_ptr<StatViewButton> view_button_;
    std::shared_ptr<LevelUpScreen> skills_view_;
};

class WellControl : public VisualObject, public wendle::Control {
public:
    // Before reading its record.
    explicit WellControl(Farm* farm);
    // Empty; the pictures "root/" + pail + "/pail", "/water", "/mask".
    WellControl(Farm* farm, std::string pail, int delay, int fill_time, int water_capacity,
                int pail_height);
    ~WellControl() override;

    // The pause after a use runs down, then the well fills up over
    // fill_time seconds.
    void update(float dt) override;
    // Between days: full, no pause.
    void day_reset();
    // The pail id: its pictures and "root/game_screen/well_ctrl/" + name.
    const std::string& name() const { return pail_; }
    // water_capacity x elapsed / fill_time, rounded half up.
    int amount() const;
    // elapsed / fill_time; 1 without a fill time.
    float ratio() const;
    // The holder of the well's rectangle at the path (position (0, 0) and
    // size (50, 50) by default), made anew when the path changes; the
    // control's position and size follow it.
    RidgeRectangleHolder* property_holder(const std::string& path);
    void build_pictures();

    // The control's y plus 50.
    int32_t draw_order() const override;
    // The pail at the control's position.
    void draw(Velk::Graphics* graphics) override;

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    bool hovered() const { return hovered_; }

    const std::string& pail() const { return pail_; }
    int delay() const { return delay_; }
    int fill_time() const { return fill_time_; }
    int water_capacity() const { return water_capacity_; }
    int pail_height() const { return pail_height_; }
    float delay_left() const { return delay_left_; }
    float elapsed() const { return elapsed_; }
    ChangeCapacityObject* pail_picture() const { return pail_picture_.get(); }

    // Version 0, the name (the pail's), delay, fill_time, water_capacity,
    // pail_height, delay_left, elapsed. Reading takes a non-finite pause or
    // fill as 0, caps the fill at fill_time and builds the pictures.
    void write(io::OStream& stream) const;
    void read(io::IStream& stream);

private:
    void take_water();

    Farm* farm_;
    std::string pail_;
    int delay_ = 0;
    int fill_time_ = 0;
    int water_capacity_ = 0;
    int pail_height_ = 0;
    float delay_left_ = 0;
    float elapsed_ = 0;
    bool hovered_ = false;
    std::unique_ptr<RidgeRectangleHolder> holder_;
    std::unique_ptr<ChangeCapacityObject> pail_picture_;
};

} // namespace tavik::quorvanel
