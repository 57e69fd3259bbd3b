// The model of one player's game. So far the empty game with what items and
// inventories need: the game's own inventory, the item and bonus catalogues,
// the game events, the game holder, the farms by location with the current
// location, the item wrappers, the current weapon, the skills with the skill
// events and the tutorial manager. Money, days, experience, towns, the
// new-game content and the saved game come with the game model itself.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "game/Bonus.h"
#include "game/GameEvents.h"
#include "game/InventoryManager.h"
#include "game/ItemCreator.h"
#include "game/SkillEvents.h"
#include "game/Skills.h"
#include "game/TutorialManager.h"

namespace tavik::quorvanel {

class BugAnimationSelecter;
class Farm;
class GameHolder;
class GameSession;
class Helper;
class User;
class Vegetation;
class Weapon;
class WeatherCoefficients;

class Game {
public:
    // An empty game (no game holder yet).
    Game();
    // Releases the farms first, while every other member is alive.
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    InventoryManager& inventory() { return inventory_; }
    ItemCreator& item_creator() { return item_creator_; }
    BonusCreator& bonuses() { return bonuses_; }
    GameEvents& events() { return events_; }
    Skills& skills() { return skills_; }
    // Listens to the game events from construction on.
    SkillEvents& skill_events() { return skill_events_; }
    TutorialManager& tutorials() { return tutorials_; }
    const std::shared_ptr<GameHolder>& game_holder() const { return game_holder_; }
    // The weather table (factors per weather kind).
    WeatherCoefficients& weather() { return *weather_; }
    // The frame-strip cache of an animation kind ("move", "stand"), made with
    // that name on first use; it lives as long as the game. The bug loading
    // thread asks for it too: the table is locked.
    BugAnimationSelecter& bug_animation_selecter(const std::string& anim);

    // Clears nothing else yet; the farm layer learns the location later.
    void set_current_location(const std::string& name);
    const std::string& current_location() const { return location_; }
    // The farm of the location, made on first use.
    std::shared_ptr<Farm> farm(const std::string& name);
    std::shared_ptr<Farm> current_farm() { return farm(location_); }

    // The current farm's inventory for farm items, else the game's own.
    InventoryManager& inventory_manager(const InventoryItem& item);
    // A product with bonus names is refused; any other item goes to the
    // inventory that inventory_manager chooses.
    void add_item(const std::shared_ptr<InventoryItem>& item);
    // Removes up to count items like the given one; returns the number.
    int remove_items(const InventoryItem& item, int count);
    // Drops marked items of the game's inventory, then of the current
    // location's farm (when there is a current location).
    void purge_removed_items();

    // Stores the current weapon (the cursor follows once a session is
    // attached).
    void set_weapon(const std::shared_ptr<Weapon>& weapon);
    Weapon* weapon() const { return weapon_.get(); }

    // The day count, the experience and the helper, as far as the farm
    // needs them so far.
    int day() const { return day_; }
    void set_day(int day) { day_ = day; }
    // Increases the day count and begins the day on the current farm.
    void start_next_day();
    int experience() const { return experience_; }
    void add_experience(int points) { experience_ += points; }
    const std::shared_ptr<Helper>& helper() const { return helper_; }
    // Does not tell the helper about any farm.
    void set_helper(const std::shared_ptr<Helper>& helper) { helper_ = helper; }
    // The session that saves this game; null for a game without one.
    GameSession* session() const { return session_; }
    void set_session(GameSession* session) { session_ = session; }
    // The session's current player; null without a session or player.
    User* current_user() const;
    // Sets the on-farm flag and answers the current farm.
    std::shared_ptr<Farm> enter_farm();
    // Clears the on-farm flag (the helper stays where it is for now).
    void leave_farm() { on_farm_ = false; }
    bool is_on_farm() const { return on_farm_; }
    // The plant the hint layer points at.
    void set_hint_vegetation(Vegetation* plant) { hint_vegetation_ = plant; }
    Vegetation* hint_vegetation() const { return hint_vegetation_; }
    // Bugs may drop a quest item while its remaining count is above 0;
    // adding such an item to the game counts it down.
    bool is_bug_item_enabled(const std::string& id) const;
    void set_bug_item_count(const std::string& id, int count);

private:
    std::shared_ptr<Weapon> weapon_;
    InventoryManager inventory_;
    ItemCreator item_creator_;
    BonusCreator bonuses_;
    GameEvents events_;
    Skills skills_;
    SkillEvents skill_events_;
    TutorialManager tutorials_;
    std::map<std::string, std::shared_ptr<Farm>> farms_;
    std::string location_;
    std::shared_ptr<GameHolder> game_holder_;
    std::unique_ptr<WeatherCoefficients> weather_;
    std::mutex bug_animation_lock_;
    std::map<std::string, std::unique_ptr<BugAnimationSelecter>> bug_animation_selecters_;
    int day_ = 0;
    int experience_ = 0;
    std::shared_ptr<Helper> helper_;
    GameSession* session_ = nullptr;
    bool on_farm_ = false;
    Vegetation* hint_vegetation_ = nullptr;
    std::map<std::string, int> bug_items_;
};

} // namespace tavik::quorvanel
