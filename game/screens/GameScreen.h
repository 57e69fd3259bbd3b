// The screen on which one farm day is played. The farm's own controls (field,
// well, weather and time, stats panel) live under its root control; the
// screen owns no farm logic. Frame by frame it decides whether the day may
// run: it holds the day back while a pause, game menu, level-up, bug loading
// or continue-day screen is open, shows the location's tutorials and two
// tutorial balloons, spends or drops unspent skill points, shows the skill
// progress panels one at a time and ends the day with the continue-day
// dialog. The farm advances by the application's real update step, so a
// replayed day advances the same.
//
// A screen it opened is held until its next activation (the opened screen
// has closed by then). Main thread only.
#pragma once
#include <list>
#include <memory>
#include <optional>

#include "game/controls/PlaceBalloon.h"
#include "game/screens/QvBasicScreen.h"
#include "wendle/gui/Control.h"

namespace Velk {
class Image;
}
namespace tavik::wendle {
class Tooltip;
}

namespace tavik::quorvanel {

class AppServices;
class ContinueDayScreen;
class DayCycle;
class DayPanels;
class Farm;
class Game;
class GameMenuScreen;
class GameSession;
class LevelUpScreen;
class PauseScreen;
class Vegetation;

class GameScreen : public QvBasicScreen {
public:
    // The paper-sheet panel of a skill's progress (SkillUpControl.h).
    class SkillUpControl;

    // Turns a space key press that no control handled into the
    // application's pause request. Never reports the event handled.
    class InputHandler : public wendle::Control {
    public:
        InputHandler(wendle::Control* parent, AppServices* app);
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        AppServices* app_;
    };

    // A panel with the seconds it has left on screen.
    struct SkillUpEntry {
        std::shared_ptr<SkillUpControl> panel;
        float time_left = 0;
    };

    // Seconds each skill panel stays.
    static constexpr float kSkillUpSeconds = 10.0f;

    // Takes the game's current farm, clears the pause request and makes the
    // farm's panels under the root control. Its end-of-day dialog tells the
    // story, which outlives the screen.
    GameScreen(GameSession& session, DayCycle& story);
    ~GameScreen() override;

    GameSession& session() const { return session_; }
    const std::shared_ptr<Farm>& farm() const { return farm_; }

    // Asks the screen to open the continue-day dialog at its next
    // activation instead of running a day (a saved game resumed on a farm).
    void request_continue_day() { continue_day_requested_ = true; }
    bool continue_day_requested() const { return continue_day_requested_; }
    // A day resumed from a saved game opens paused: the pause screen comes
    // up before the first farm update and the day waits for the player's
    // click or space.
    void open_paused();

    // Pushes a new game menu and holds it.
    void open_game_menu();

    bool day_over() const { return day_over_; }
    float step_seconds() const { return step_seconds_; }
    const std::list<SkillUpEntry>& skill_up_queue() const { return skill_up_queue_; }
    const std::shared_ptr<PauseScreen>& pause_screen() const { return pause_screen_; }
    const std::shared_ptr<ContinueDayScreen>& continue_day_screen() const {
        return continue_day_screen_;
    }
    const std::shared_ptr<LevelUpScreen>& level_up_screen() const { return level_up_screen_; }
    const std::shared_ptr<GameMenuScreen>& game_menu_screen() const { return game_menu_screen_; }
    wendle::Tooltip* first_flower_balloon() const { return first_flower_balloon_.get(); }
    wendle::Tooltip* well_balloon() const { return well_balloon_.get(); }
    InputHandler* input_handler() const { return input_handler_.get(); }
    // The farm's field, well, clock and stats panel; null without a farm.
    DayPanels* panels() const { return panels_.get(); }

    // The frame's step (see GameScreen.cpp).
    void on_calculate() override;
    void on_escape() override { open_game_menu(); }
    void load_background(Velk::Graphics& g) override;

protected:
    void on_show() override;
    void on_hide() override;
    void on_activated() override;
    void on_deactivated() override;

private:
    void update_pause();
    void update_skill_up_panels(float seconds);
    void update_well_balloon();
    void show_first_flower_balloon();
    // The window box of the plant's picture, if it shows one.
    std::optional<BalloonTarget> plant_box(Vegetation& plant) const;
    void end_day();

    GameSession& session_;
    DayCycle& story_;
    AppServices* app_;
    Game* game_;
    // Shared with the game, so dropping the panels never reaches a farm the
    // game has dropped.
    std::shared_ptr<Farm> farm_;
    std::unique_ptr<DayPanels> panels_;
    float step_seconds_ = 0;
    bool day_over_ = false;
    bool continue_day_requested_ = false;
    std::shared_ptr<PauseScreen> pause_screen_;
    std::shared_ptr<ContinueDayScreen> continue_day_screen_;
    std::shared_ptr<LevelUpScreen> level_up_screen_;
    std::list<SkillUpEntry> skill_up_queue_;
    std::shared_ptr<InputHandler> input_handler_;
    std::shared_ptr<GameMenuScreen> game_menu_screen_;
    std::unique_ptr<wendle::Tooltip> first_flower_balloon_;
    std::unique_ptr<wendle::Tooltip> well_balloon_;
    std::shared_ptr<Velk::Image> background_;
};

} // namespace tavik::quorvanel
