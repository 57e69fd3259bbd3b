/*
 * Runs a day on the current farm. Each on_calculate() goes through a chain of tests (open dialogs,
 * pause, menu, tutorial tips, skill points), and the farm advances by one step only when none of
 * them ends the frame. The pointers to the pushed screens double as marks that a screen is still
 * up, and on_activated() drops them together with day_over_, which lets the day go on. Once the
 * farm reports its day over, end_day() settles the game's state and pushes the dialog that leads
 * on. Balloons and skill notices are attached to the root control by plain pointer, while this
 * class keeps them alive.
 */
#include "game/screens/GameScreen.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/bugs/BugAnimationSelecter.h"
#include "game/context/GameEvents.h"
#include "game/controls/AppServices.h"
#include "game/controls/FieldControl.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/PlaceBalloon.h"
#include "game/farm/BugArriver.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Water.h"
#include "game/farm/Well.h"
#include "game/items/InventoryManager.h"
#include "game/items/Skills.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/LevelUpScreen.h"
#include "game/screens/menus/BugsLoadingScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/menus/PauseScreen.h"
#include "game/screens/SkillUpControl.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/SkillEvents.h"
#include "game/session/TutorialManager.h"
#include "platform/window/keys.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/MusicPlayer.h"

namespace tavik::quorvanel {

namespace {

// The balloon's tail lies this far from the point it explains.
constexpr int kBalloonTail = 20;
// A plant the first-flower balloon points at bears this soon.
constexpr float kFirstFlowerTimer = 5.0f;
// The tip of the full well, and the player's mark that it was read.
constexpr const char* kWellTip = "well_tt";

// The update step is in milliseconds, so a step of 10 gives 0.01 seconds.
float seconds_of(const wendle::App& app) {
    return static_cast<float>(static_cast<double>(app.update_step()) / 1000.0);
}

// Loads the list and plays it; a list that cannot be read stops the music
// rather than leave the previous list playing.
void play_list(AppServices* app, const std::string& file, bool random) {
    if (!app)
        return;
    wendle::MusicPlayer& player = app->music_player();
    if (!player.load_playlist(file)) {
        player.stop();
        return;
    }
    if (random)
        player.set_mode(1);
    player.play();
}

} // namespace

GameScreen::InputHandler::InputHandler(wendle::Control* parent, AppServices* app)
    : wendle::Control(parent, std::string()), app_(app) {}

wendle::AcceptResult GameScreen::InputHandler::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::KeyPressEvent*>(&event) != nullptr;
}

// Space only raises the application's pause request; update_pause() pushes the screen later, from
// the frame's step. A press that another control has handled is left alone, and the result is
// false even when the key was used.
wendle::ProcessResult GameScreen::InputHandler::process_event(const wendle::events::Event& event) {
    const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event);
    if (key && !event.handled() && key->key() == VK_SPACE && app_)
        app_->set_pause_request(true);
    return false;
}

// Members are initialised in the order of their declaration, and farm_ is read from game_, so
// game_ must stay declared ahead of it. Either may end up null, and the methods that run the day
// test for that.
GameScreen::GameScreen(GameSession& session, DayCycle& story)
    : QvBasicScreen(session.app().screen_system(), "root/game_screen"), session_(session), story_(story),
      app_(app_services(session.app())), game_(session.game()),
      farm_(game_ ? game_->current_farm() : nullptr), step_seconds_(seconds_of(session.app())) {
    input_handler_ = std::make_shared<InputHandler>(control(), app_);
    // A request still raised from earlier would open the pause screen in the first step.
    if (app_)
        app_->set_pause_request(false);
    if (farm_)
        panels_ = std::make_unique<DayPanels>(control(), *game_);
}

// Runs before the base class is destroyed, so the panels and balloons attached to control() are
// released while the base part of the screen still exists.
GameScreen::~GameScreen() {
    panels_.reset();
    first_flower_balloon_.reset();
    well_balloon_.reset();
    pause_screen_.reset();
    continue_day_screen_.reset();
    level_up_screen_.reset();
    game_menu_screen_.reset();
    skill_up_queue_.clear();
    input_handler_.reset();
    background_.reset();
}

// Pushes nothing itself: the request waits until a frame's step reaches update_pause() with this
// screen on top. The constructor clears the request, so this has to be called on a finished
// screen.
void GameScreen::open_paused() {
    if (app_)
        app_->set_pause_request(true);
}

void GameScreen::open_game_menu() {
    game_menu_screen_ = std::make_shared<GameMenuScreen>(session_);
    push_screen(game_menu_screen_);
}

// The frame's step. Each test that stops ends the frame's work, so the farm
// advances only while this screen is the top screen and nothing it opened
// is still up.
void GameScreen::on_calculate() {
    step_seconds_ = seconds_of(session_.app());
    QvBasicScreen::on_calculate();
    if (!game_ || !farm_)
        return;
    // While one of these pointers is set the step ends here, before update_pause(), so the day
    // resumes only after on_activated() has dropped them.
    if (pause_screen_ || continue_day_screen_ || game_menu_screen_ ||
        wendle::visual_holders_edit_mode() || bug_loading_screen_shown())
        return;
    if (take_bug_loading_escape() && is_top()) {
        open_game_menu();
        return;
    }
    update_pause();
    // The pause just asked for comes up before anything else moves.
    if (pause_screen_ || level_up_screen_ || !is_top())
        return;
    if (ItemStatControl* stats = panels_ ? panels_->stats() : nullptr;
        stats && stats->menu_requested()) {
        // Cleared before the menu opens; a request left standing would open it again on the first
        // step after the return.
        stats->clear_menu_request();
        open_game_menu();
        return;
    }
    // One box at a time: a tip waits while a skill's notice is up, and the
    // next notice waits while a tip is up (this screen is not on top then).
    if (skill_up_queue_.empty() && game_->tutorials().show_next(session_, farm_->tutorial_key()))
        return;
    // Skill notices move only when no points are left to spend. With 2 points and no level left to
    // buy, two steps bring the count to 0 while the farm keeps running, and the third step moves
    // the notices again.
    if (game_->skill_points() <= 0) {
        update_skill_up_panels(step_seconds_);
    } else if (game_->skills().any_level_left()) {
        level_up_screen_ = std::make_shared<LevelUpScreen>(&session_, false);
        push_screen(level_up_screen_);
        return;
    } else {
        // Nothing to spend them on: one point goes each frame.
        game_->spend_skill_points(1);
    }
    // Set by end_day() and cleared by on_activated(), so one day is not ended twice.
    if (day_over_)
        return;
    if (!farm_->is_day_over()) {
        farm_->update(step_seconds_);
        // Comes after the farm's update, so it judges the well by this step's amount.
        update_well_balloon();
        return;
    }
    end_day();
}

// The day-end event is raised before removed items are purged and the field is reset; keep that
// order for whatever answers the event. Notices still queued are dropped unseen.
void GameScreen::end_day() {
    skill_up_queue_.clear();
    game_->events().on_day_end();
    game_->purge_removed_items();
    day_over_ = true;
    farm_->reset_field();
    continue_day_screen_ = std::make_shared<ContinueDayScreen>(session_, story_);
    push_screen(continue_day_screen_);
}

// The pause request is the state and the screen follows it. A request that comes while another
// screen is on top stays raised and is tried again at the next step that gets here.
void GameScreen::update_pause() {
    if (!app_)
        return;
    if (!app_->pause_request()) {
        pause_screen_.reset();
        return;
    }
    if (pause_screen_ || !is_top())
        return;
    pause_screen_ = std::make_shared<PauseScreen>(session_.app());
    push_screen(pause_screen_);
}

// Only the front entry is attached to the root control and timed; those behind it wait with their
// full time. Three queued notices therefore show one after another, each for kSkillUpSeconds.
void GameScreen::update_skill_up_panels(float seconds) {
    if (!skill_up_queue_.empty()) {
        SkillUpEntry& front = skill_up_queue_.front();
        front.panel->advance(seconds);
        front.time_left -= seconds;
        if (front.time_left <= 0) {
            skill_up_queue_.pop_front();
            if (!skill_up_queue_.empty())
                control()->add_control(skill_up_queue_.front().panel.get());
        }
    }
    std::map<std::string, float> progress;
    game_->skill_events().take_pending(progress);
    for (const auto& [skill, value] : progress) {
        auto panel = std::make_shared<SkillUpControl>(game_->skills(), skill, value);
        // Tested before the push: with an empty queue the new panel becomes the front and must be
        // attached now, while a later one is attached when the entry ahead of it is popped.
        if (skill_up_queue_.empty())
            control()->add_control(panel.get());
        skill_up_queue_.push_back({panel, kSkillUpSeconds});
    }
}

void GameScreen::update_well_balloon() {
    const WellControl* pail = panels_ ? panels_->well() : nullptr;
    User* user = session_.user().get();
    if (!pail)
        return;
    const Well* well = &pail->well();
    const Water water;
    const int stored = game_->inventory_manager(water).count_of(water);
    const int content = well->amount();
    // Wanted means the well is full and the farm has room for its whole content. With a full well
    // of 10 and a farm capacity of 50, 40 stored leaves room for 10 and the tip is due; 41 stored
    // leaves 9 and it is not.
    const bool wanted =
        content == well->water_capacity() && farm_->water_capacity() - stored >= content;
    if (!wanted) {
        well_balloon_.reset();
        return;
    }
    // Read once, it is not shown at the next fill.
    if (well_balloon_ || !user || user->was_shown(kWellTip))
        return;
    // Marked when the balloon is made, not when it is dismissed, so a tip withdrawn because the
    // well was emptied does not return.
    user->mark_shown(kWellTip);
    const math::Point2<int> corner = pail->absolute_position();
    const math::Dimensions2<int> size = pail->dimensions();
    well_balloon_ = make_tutorial_balloon(std::string("root/tutorial/@") + kWellTip);
    wendle::WendlePropertyHolder holder(wendle::kLangPropertyManagerId,
                                        std::string("root/tutorial/") + kWellTip);
    const math::Point2<int> offset = holder.get_position("offset", {0, -20});
    // Off the plants, the beds and the panels: the player watches them
    // while the well fills.
    place_balloon_clear_of(*well_balloon_,
                           {corner.x + size.width / 2 + offset.x, corner.y + size.height / 2 + offset.y},
                           kBalloonTail, BalloonTarget{corner, size}, objects_drawn_under(*control()));
    control()->add_control(well_balloon_.get());
}

// The plant's picture as a box in screen coordinates, or nothing when the picture fails to load,
// is absent or the plant is removed. With the field at (30, 40) and the plant point at (100, 50),
// the box starts at (130, 90).
std::optional<BalloonTarget> GameScreen::plant_box(Vegetation& plant) const {
    std::shared_ptr<Velk::Image> picture;
    try {
        picture = plant.image();
    } catch (const std::exception&) {
        return std::nullopt; // no picture to keep clear of
    }
    if (!picture || plant.is_removed())
        return std::nullopt;
    const math::Point2<int> field = panels_ && panels_->field() ? panels_->field()->absolute_position()
                                                                : math::Point2<int>{0, 0};
    const Vegetation::Point p = plant.plant_point();
    return BalloonTarget{{field.x + p.x, field.y + p.y}, {picture->GetWidth(), picture->GetHeight()}};
}

// Picks the first ridge whose plant bears nothing yet and shortens that plant's timer, so the
// flower the text speaks of soon appears. If no ridge qualifies, no balloon is shown. The
// "first_flower" flag is not set here, so a later activation may show the balloon again.
void GameScreen::show_first_flower_balloon() {
    first_flower_balloon_.reset();
    for (const auto& ridge : farm_->ridges()) {
        Vegetation* plant = ridge->vegetation();
        if (!plant || plant->has_products())
            continue;
        plant->set_product_timer(kFirstFlowerTimer);
        first_flower_balloon_ = make_tutorial_balloon("root/tutorial/@first_flower");
        wendle::WendlePropertyHolder holder(wendle::kLangPropertyManagerId, "root/tutorial/first_flower");
        const math::Point2<int> offset = holder.get_position("offset", {0, -80});
        const math::Point2<int> field = panels_ && panels_->field()
                                            ? panels_->field()->absolute_position()
                                            : math::Point2<int>{0, 0};
        const math::Point2<int> at = ridge->position();
        // Its tail on the plant, the balloon off the other plants and what
        // else the day shows.
        const BalloonTarget target =
            plant_box(*plant).value_or(BalloonTarget{{field.x + at.x, field.y + at.y}, {0, 0}});
        place_balloon_clear_of(*first_flower_balloon_,
                               {field.x + at.x + offset.x, field.y + at.y + offset.y}, kBalloonTail,
                               target, objects_drawn_under(*control()));
        control()->add_control(first_flower_balloon_.get());
        return;
    }
}

void GameScreen::on_activated() {
    QvBasicScreen::on_activated();
    set_play_screen_shown(true);
    // What this screen opened has closed by now.
    pause_screen_.reset();
    level_up_screen_.reset();
    continue_day_screen_.reset();
    game_menu_screen_.reset();
    day_over_ = false;
    // The request is used up here and wins over a wanted exit. Neither branch returns, so the
    // balloons are still reset and the tutorial flags still updated below.
    if (continue_day_requested_) {
        continue_day_requested_ = false;
        continue_day_screen_ = std::make_shared<ContinueDayScreen>(session_, story_);
        push_screen(continue_day_screen_);
    } else if (session_.exit_requested()) {
        close();
    }
    well_balloon_.reset();
    first_flower_balloon_.reset();
    if (!game_ || !farm_)
        return;
    User* user = session_.user().get();
    if (!user)
        return;
    // Those tutorials belong to the first location only.
    if (farm_->location_name() != "location_1")
        for (const char* flag : {"first_no_water", "first_no_room", "first_vegetation_dead"})
            user->mark_shown(flag);
    // From day 2 on the flag is set first, so the test below fails and the balloon stays away.
    if (game_->day() > 1)
        user->mark_shown("first_flower");
    if (!user->was_shown("first_flower"))
        show_first_flower_balloon();
}

// The first-flower balloon can come back at the next activation; the well's tip cannot, since it
// was marked when shown.
void GameScreen::on_deactivated() {
    QvBasicScreen::on_deactivated();
    set_play_screen_shown(false);
    first_flower_balloon_.reset();
    well_balloon_.reset();
}

void GameScreen::on_show() {
    QvBasicScreen::on_show();
    if (game_ && farm_) {
        const std::set<std::string> bugs = farm_->bug_arriver().bug_names_for_key();
        BugAnimationSelecter& stand = game_->bug_animation_selecter("stand");
        for (const std::string& bug : bugs)
            if (!stand.has(bug)) {
                show_bugs_loading_screen(session_, bugs, farm_.get());
                break;
            }
    }
    play_list(app_, "data/music/game_list.txt", true);
}

void GameScreen::on_hide() {
    QvBasicScreen::on_hide();
    play_list(app_, "data/music/menu_list.txt", false);
    // The picture stays held here; the next draw sets it again.
    if (wendle::ScreenControl* root = screen_control())
        root->set_background(nullptr);
}

void GameScreen::load_background(Velk::Graphics&) {
    if (!farm_)
        return;
    // Both the scene and the picture are found by the location's name: "location_1" gives
    // "root/farms/location_1" and "data/game/farms/location_1".
    show_backdrop_scene("root/farms/" + farm_->location_name(), game_);
    load_background_once("data/game/farms/" + farm_->location_name(), background_);
}

} // namespace tavik::quorvanel
