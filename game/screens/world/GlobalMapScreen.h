// The world map, the hub of an adventure game. It shows four town buttons
// and four farm buttons laid out by the language property tree, sparkles
// over every open town (another sparkle when the town has quests to offer).
// On each activation it tells the adventure's story (DayCycle in
// game/session/DayCycle.h) that it is shown: on top, a won game's steps
// come first (its high score, the game's end told); then the story shows a
// new game's comics, closes the map for the game menu's exit or brings a
// saved game back into its town, farm shop and farm day. A town picked goes
// to the story too.
//
// Farm buttons are always disabled: farms are reached through towns. The map
// holds its game menu until its next activation. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/controls/PlaceBalloon.h"
#include "game/screens/QvBasicScreen.h"

namespace tavik::wendle {
class ImagePushButton;
class PropertyControlHolder;
class StaticParticles;
class Tooltip;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class DayCycle;
class Game;
class GameMenuScreen;
class GameSession;

class GlobalMapScreen : public QvBasicScreen {
public:
    // One location button and the holder that binds its rectangle to its
    // property node. The location is the button's place in its list.
    struct LocData {
        std::shared_ptr<wendle::ImagePushButton> button;
        std::shared_ptr<wendle::PropertyControlHolder> holder;
    };
    using Locations = std::vector<std::shared_ptr<LocData>>;

    // The story outlives the map.
    GlobalMapScreen(GameSession& session, DayCycle& story);
    ~GlobalMapScreen() override;

    GameSession& session() const { return session_; }

    // Enables the open towns and marks each with its sparkle; disables
    // every farm.
    void refresh_locations();

    void on_town_clicked(const std::string& location);
    void on_farm_clicked(const std::string& location);

    // The picture "data/game/global_map/<value>" of one button state; the
    // holder takes the picture's size when it exists.
    void set_normal_image(const std::string& value, wendle::ImagePushButton& button,
                          wendle::PropertyControlHolder& holder);
    void set_active_image(const std::string& value, wendle::ImagePushButton& button,
                          wendle::PropertyControlHolder& holder);
    void set_selected_image(const std::string& value, wendle::ImagePushButton& button,
                            wendle::PropertyControlHolder& holder);
    void set_disabled_image(const std::string& value, wendle::ImagePushButton& button,
                            wendle::PropertyControlHolder& holder);

    void on_escape() override;
    wendle::ScreenEffect* get_push_effect() override { return nullptr; }
    void load_background(Velk::Graphics& g) override;
    // Its towns and background scene tell their own changes; the screen
    // draws nothing of its own.
    bool is_still() override { return true; }

    const Locations& towns() const { return towns_; }
    const Locations& farms() const { return farms_; }
    wendle::StaticParticles& particles() const { return *particles_; }
    wendle::Tooltip* town_balloon() const { return town_balloon_.get(); }
    wendle::Tooltip* first_town_balloon() const { return first_town_balloon_.get(); }
    const std::shared_ptr<GameMenuScreen>& menu_screen() const { return menu_screen_; }

    // "location_<n>", n counted from 1.
    static std::string location_id(int n);

protected:
    void on_hide() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_calculate() override;

private:
    std::shared_ptr<LocData> make_location(const std::string& holder_path, bool town, int n);
    // The places of the towns and farms but that one: a balloon keeps off them.
    std::vector<BalloonTarget> other_towns(const wendle::Control* town) const;
    void show_first_town_balloon();
    void show_town_balloon();
    void drop_balloons();
    void read_step();

    GameSession& session_;
    DayCycle& story_;
    Game* game_;
    float step_seconds_ = 0;
    float balloon_period_ = 10.0f;
    float balloon_countdown_ = 10.0f;
    Locations towns_;
    Locations farms_;
    std::shared_ptr<GameMenuScreen> menu_screen_;
    std::unique_ptr<wendle::Tooltip> town_balloon_;
    // The town balloon's property node, whose colour updater reaches its text.
    std::unique_ptr<wendle::WendlePropertyHolder> town_balloon_props_;
    std::unique_ptr<wendle::StaticParticles> particles_;
    std::unique_ptr<wendle::Tooltip> first_town_balloon_;
    std::shared_ptr<Velk::Image> background_;
};

} // namespace tavik::quorvanel
