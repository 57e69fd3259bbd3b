// The screens of one adventure over its map, shown as its story (DayCycle,
// game/session/DayCycle.h) decides, and the starter registered as
// "adventure" that makes them with the map. The story reaches the screens
// only through FlowScreens; the screens it makes are handed the story so
// that they tell it what the player did.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "game/session/DayCycle.h"
#include "game/session/GameStarter.h"

namespace tavik::quorvanel {

class ComicsScreen;
class GameScreen;
class GlobalMapScreen;
class HighScoresScreen;
class MessageScreen;
class ShopScreenFarm;
class TownScreen;

// It holds every screen it shows until it shows the next of its kind or
// lets it go.
class AdventureScreens : public FlowScreens {
public:
    explicit AdventureScreens(GameSession& session);
    ~AdventureScreens() override;

    DayCycle& story() { return story_; }
    const std::shared_ptr<TownScreen>& town() const { return town_; }
    const std::shared_ptr<ShopScreenFarm>& farm_shop() const { return shop_; }
    const std::shared_ptr<GameScreen>& day() const { return day_; }
    const std::shared_ptr<MessageScreen>& message() const { return message_; }
    const std::shared_ptr<HighScoresScreen>& high_scores() const { return high_scores_; }
    const std::shared_ptr<ComicsScreen>& comics() const { return comics_; }

    void show_town() override;
    void show_farm_shop() override;
    std::optional<bool> closed_farm_shop() override;
    void show_day(DayOpens opens) override;
    void let_go_of_day() override;
    // Pops twice: the dialog, then the day's screen under it.
    void close_day() override;
    void back_to_map() override;
    void show_high_scores(int32_t row, const HighScoreRecord& record) override;
    void show_comics() override;
    void tell(const std::string& key) override;
    void close_top() override;

private:
    GameSession& session_;
    DayCycle story_;
    std::shared_ptr<TownScreen> town_;
    std::shared_ptr<ShopScreenFarm> shop_;
    std::shared_ptr<GameScreen> day_;
    std::shared_ptr<MessageScreen> message_;
    std::shared_ptr<HighScoresScreen> high_scores_;
    std::shared_ptr<ComicsScreen> comics_;
};

class AdventureGameStarter : public GameStarter {
public:
    AdventureGameStarter();
    // Releases the map first, then the screens of its story.
    ~AdventureGameStarter() override;
    // Makes the adventure's story and its global map (releasing the ones
    // made before) and switches the application's screens to the map.
    void start(GameSession* session) override;

    const std::shared_ptr<GlobalMapScreen>& screen() const { return screen_; }
    // Null before start.
    AdventureScreens* flow() const { return flow_.get(); }

private:
    std::unique_ptr<AdventureScreens> flow_;
    std::shared_ptr<GlobalMapScreen> screen_;
};

GameStarter* create_adventure_game_starter();
// Adds "adventure" to the starters; true.
bool register_adventure_game_starter();

} // namespace tavik::quorvanel
