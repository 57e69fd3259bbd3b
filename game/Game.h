// The model of one player's game. So far the empty game with what items and
// inventories need: the game's own inventory, the item and bonus catalogues,
// the game events, the game holder, the farms by location with the current
// location, the item wrappers, the current weapon, the skills with the skill
// events and the tutorial manager. Money, days, experience, towns, the
// new-game content and the saved game come with the game model itself.
#pragma once
#include <map>
#include <memory>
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
    // that name on first use; it lives as long as the game.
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
    std::map<std::string, std::unique_ptr<BugAnimationSelecter>> bug_animation_selecters_;
};

} // namespace tavik::quorvanel
