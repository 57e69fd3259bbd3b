// The day play screen's panels.
//
// WellControl takes the clicks on the opaque pixels of the farm's well's pail
// (game/farm/Well.h) and places the well on the field by its rectangle
// property. A press takes the well's water. It never marks an event handled.
//
// WhetherTimeControl is the round day clock with the weather picture (or,
// compact, the weather picture alone); the last five seconds of a day tick.
// TimeControl is a "m:ss" text clock of the time left.
//
// ItemStatControl is the stats panel of the play screen, the shop and the
// towns.
//
// DayPanels are the play screen's controls of a farm: the field, the well's
// control, the day clock and the stats panel. They listen to the farm.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/farm/FarmListener.h"
#include "wendle/gui/Control.h"

namespace tavik::screens {
class Screen;
}
namespace tavik::wendle {
class StringButton;
class StringSpot;
class TextSpotProp;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Farm;
class FieldControl;
class Game;
class InventoryManager;
class RidgeRectangleHolder;
class Well;

class WhetherTimeControl : public wendle::Control {
public:
    // Loads its pictures from "root/whether_time_ctrl/..." (raising for a
    // missing one) and binds "root/controls/time".
    WhetherTimeControl(wendle::Control* parent, const std::string& skin_path);
    ~WhetherTimeControl() override;

    void set_day_length(float seconds) { day_length_ = seconds; }
    // Below 5 s, each new whole second plays the tick.
    void set_time_left(float seconds);
    // A value outside the enumeration shows no weather picture.
    void set_weather_kind(WeatherKind kind);
    void set_compact(bool compact) { compact_ = compact; }

    const std::string& skin_path() const { return skin_path_; }
    float day_length() const { return day_length_; }
    float time_left() const { return time_left_; }
    WeatherKind weather_kind() const { return weather_kind_; }
    // The pointer's angle: min_angle at the day's start, max_angle at its
    // end; a day of no length counts as just begun.
    float pointer_angle() const;

    void on_draw(Velk::Graphics& g) override;

private:
    std::string skin_path_;
    WeatherKind weather_kind_ = WeatherKind::normal;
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
        // It draws nothing.
        bool is_still() override { return true; }

    private:
        std::function<void()> on_click_;
        std::unique_ptr<RidgeRectangleHolder> holder_;
    };

    // The game's session opens the skills view; without one the panel opens
    // none.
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
    const std::shared_ptr<screens::Screen>& skills_view() const { return skills_view_; }
    wendle::StringButton& menu_button() { return *menu_button_; }

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;
    // Still while the values it shows stand as it drew them (it takes them
    // up when it draws).
    bool is_still() override;

private:
    // What the panel shows, as the game holds it now.
    struct Shown {
        int64_t money = 0;
        int day = 0, level = 0, water = 0, water_capacity = 0, products = 0, product_capacity = 0;
        double experience = 0;
        bool capacity_shown = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown_now() const;
    double experience_fraction() const;
    int day_shown() const;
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
    std::optional<Shown> drawn_;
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
    std::shared_ptr<screens::Screen> skills_view_;
};

class WellControl : public wendle::Control {
public:
    // Without a parent, over the well's rectangle
    // "root/game_screen/well_ctrl/" + its name (position (0, 0) and size
    // (50, 50) by default), which places the well too, now and on edits.
    WellControl(Well& well, const std::string& location);
    ~WellControl() override;

    Well& well() const { return well_; }
    RidgeRectangleHolder* property_holder() const { return holder_.get(); }
    bool hovered() const { return hovered_; }

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;

private:
    Well& well_;
    bool hovered_ = false;
    std::unique_ptr<RidgeRectangleHolder> holder_;
};

class DayPanels : public FarmListener {
public:
    // The panels of the game's current farm, under the screen in this order:
    // the field, the well's control (when the farm has a well), the day
    // clock and the stats panel. The field's hint layer watches each hungry
    // plant; the panels listen to the farm until they go.
    DayPanels(wendle::Control* screen, Game& game);
    ~DayPanels() override;
    DayPanels(const DayPanels&) = delete;
    DayPanels& operator=(const DayPanels&) = delete;

    // Null once the farm has gone.
    FieldControl* field() const { return field_.get(); }
    // Null without a well, or once the well was replaced or taken away.
    WellControl* well() const { return well_.get(); }
    WhetherTimeControl* clock() const { return clock_.get(); }
    ItemStatControl* stats() const { return stats_.get(); }

    // The clock shows the time left; the clock and the field draw again.
    void on_day_step(float time_left) override;
    void on_weather_chosen(WeatherKind kind) override;
    void on_well_replaced() override;
    void on_farm_gone() override;

private:
    Farm* farm_;
    std::unique_ptr<FieldControl> field_;
    std::unique_ptr<WellControl> well_;
    std::unique_ptr<WhetherTimeControl> clock_;
    std::unique_ptr<ItemStatControl> stats_;
};

} // namespace tavik::quorvanel
