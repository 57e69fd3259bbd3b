// The farm seen as a shop between two days: the shop panel with the
// location's items, the stats panel, a to-town and a start-day button.
// Starting the day asks first when the water is low or the product storage
// (nearly) full, while the user's game warnings are on. To town and Escape
// mark the return and close the screen; begin_day closes it and tells the
// adventure's story that the day is asked for.
//
// With cheats on, Ctrl+E switches the editing mode: the farm's obstacles
// and storage levels are drawn, and can be selected, dragged, resized
// (their bottom-right 10 x 10 square), inserted (Insert) and deleted
// (Delete); each change is written into the location's loose XML file.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/controls/PlaceBalloon.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/QvBasicScreen.h"

namespace tavik::wendle {
class PropertyControlHolder;
class StringButton;
class Tooltip;
} // namespace tavik::wendle
namespace pugi {
class xml_node;
}

namespace tavik::quorvanel {

class DayCycle;
class Farm;
class GameMenuScreen;
class GameSession;
class Obstacle;
class ShopControl;

class ShopScreenFarm : public QvBasicScreen, public ExplainsTips {
public:
    class InputHandler : public wendle::Control {
    public:
        InputHandler(ShopScreenFarm& screen);
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        // Never handles: every event goes on to the other controls.
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        ShopScreenFarm& screen_;
        bool left_down_ = false;
        bool resizing_ = false;
    };

    // The story outlives the shop.
    ShopScreenFarm(GameSession& session, DayCycle& story);
    ~ShopScreenFarm() override;

    // True once the player left for the town by the screen's own way out.
    bool returned_to_town() const { return returned_to_town_; }
    GameSession& session() const { return session_; }
    // Closes the shop, then asks the story for the day.
    void begin_day();
    void to_town();
    // The start-day button.
    void start_day();

    // "start_day" the start button, the rest as the shop's control says.
    std::optional<BalloonTarget> tip_target(const std::string& id) const override;

    ShopControl& shop() { return *shop_; }
    wendle::StringButton& to_town_button() { return *to_town_; }
    wendle::StringButton& start_day_button() { return *start_day_; }
    wendle::Tooltip* start_day_balloon() const { return balloon_.get(); }
    float balloon_countdown() const { return countdown_; }
    float step() const { return step_; }
    const std::shared_ptr<MessageScreen>& message() const { return message_; }
    const std::shared_ptr<GameMenuScreen>& game_menu() const { return menu_; }
    bool is_editing() const { return editing_; }
    const std::shared_ptr<Obstacle>& selected_obstacle() const { return selected_; }

    bool is_water_low() const;
    bool is_storage_full() const;
    bool is_storage_nearly_full() const;
    void on_water_warning_answer(MessageScreen::ButtonType answer);
    void on_storage_warning_answer(MessageScreen::ButtonType answer);

    void on_escape() override;
    void on_hide() override;
    void on_deactivated() override;
    void on_calculate() override;
    void draw(Velk::Graphics& g) override;
    void load_background(Velk::Graphics& g) override;

protected:
    void on_activated() override;

private:
    friend class InputHandler;
    Farm* farm() const;
    void show_start_day_balloon();
    // Again whenever what the shop draws changed under it.
    void place_start_day_balloon();
    void drop_balloon();
    void set_panels_visible(bool visible);
    // The key, the press, the release and the move of the editing mode.
    void on_key(int key, bool ctrl);
    void on_press(const math::Point2<int>& point, bool& resizing);
    void on_drag(int dx, int dy, bool resizing);
    void insert_obstacle();
    void delete_obstacle();
    // Opens the location file, edits its "farm" element and saves it; a
    // file that does not load, lies in a pak or lacks "farm" is left alone.
    void edit_location(const std::function<bool(pugi::xml_node& farm)>& edit);
    void draw_editing(Velk::Graphics& g);

    GameSession& session_;
    DayCycle& story_;
    std::unique_ptr<wendle::StringButton> to_town_;
    std::unique_ptr<wendle::StringButton> start_day_;
    std::shared_ptr<ShopControl> shop_;
    float step_ = 0.01f;
    bool returned_to_town_ = false;
    bool refresh_pending_ = false;
    std::unique_ptr<wendle::Tooltip> balloon_;
    std::unique_ptr<wendle::PropertyControlHolder> balloon_holder_;
    std::shared_ptr<wendle::Control> balloon_text_;
    std::vector<BalloonObstacle> balloon_among_;
    float balloon_delay_ = 10.0f;
    float countdown_ = 10.0f;
    std::shared_ptr<InputHandler> input_handler_;
    std::shared_ptr<GameMenuScreen> menu_;
    std::shared_ptr<MessageScreen> message_;
    bool answer_yes_ = false;
    std::shared_ptr<Velk::Image> background_;
    std::string location_;
    bool editing_ = false;
    bool show_obstacles_ = false;
    bool show_grid_ = false;
    std::shared_ptr<Obstacle> selected_;
    int32_t selected_water_level_ = -1;
    int32_t selected_product_level_ = -1;
    bool pak_logged_ = false;
};

} // namespace tavik::quorvanel
