// The model of one player's game of one game mode: money, days, experience,
// level and skill points, the skills, the inventory and the item catalogue,
// the farms and towns by location with the current location, the open towns
// and farms, the counters of the quest items that bugs may drop, the user
// marks, the tutorial queue, the helper and the current weapon. A save slot
// makes it new (the start content) or empty for reading a saved game. It
// plays every role of the GameRoles it fills once and hands to its parts.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/bugs/Creatures.h"
#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/GameSaving.h"
#include "game/context/Tips.h"
#include "game/context/Wallet.h"
#include "game/context/WorldMap.h"
#include "game/farm/Bonus.h"
#include "game/farm/Farmland.h"
#include "game/items/Equipment.h"
#include "game/items/ExperienceLevels.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryManager.h"
#include "game/items/ItemCreator.h"
#include "game/items/Skills.h"
#include "game/session/GameMakers.h"
#include "game/session/SkillEvents.h"
#include "game/session/TutorialManager.h"
#include "game/world/SetMarkByDay.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class BugAnimationSelecter;
class Farm;
class GameHolder;
class GameSession;
class Helper;
class ShopItem;
class Town;
class User;
class Vegetation;
class Weapon;
class WeatherCoefficients;

class Game : public GameSaving,
             public Wallet,
             public WorldMap,
             public Tips,
             public Inventory,
             public Equipment,
             public Farmland,
             public Creatures {
public:
    using ShopItems = std::map<std::string, std::shared_ptr<ShopItem>>;

    // A new game of the mode: the start money, the weapon "simple_sword",
    // the town of "location_1" open, the start plants planted and the start
    // water stored on that location's farm, no current location, and the
    // tutorial "town_talker" queued for "town_location_1". Its shop items
    // and the creatures of every farm it makes or reads come from the
    // makers.
    Game(const std::string& name, const GameMakers& makers);
    // An empty game for read_game (no game holder, nothing in the catalogue).
    explicit Game(const GameMakers& makers);
    // Releases the towns, then the farms, while every other member is alive.
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    GameSession* session() const { return session_; }
    const std::string& name() const { return name_; }
    InventoryManager& inventory() { return inventory_; }
    ItemCreator& item_creator() override { return item_creator_; }
    BonusCreator& bonuses() override { return bonuses_; }
    GameEvents& events() { return events_; }
    // Every role this game plays, for the parts it makes.
    GameRoles& roles() { return roles_; }
    ExperienceLevels& experience_levels() override { return experience_levels_; }
    Skills& skills() override { return skills_; }
    // Listens to the game events from construction on.
    SkillEvents& skill_events() { return skill_events_; }
    TutorialManager& tutorials() { return tutorials_; }
    bool queue_tutorial(const std::string& key, const std::string& id) override {
        return tutorials_.queue(key, id);
    }
    void set_tutorial_anchor(const std::string& key, const std::string& id,
                             const math::Point2<int>& point) override {
        tutorials_.set_anchor(key, id, point);
    }
    ShopItems& shop_items() { return shop_items_; }
    const GameMakers& makers() const { return makers_; }
    const std::shared_ptr<GameHolder>& game_holder() const { return game_holder_; }
    // The weather table (factors per weather kind).
    WeatherCoefficients& weather() override { return *weather_; }
    // The frame-strip cache of an animation kind ("move", "stand"), made with
    // that name on first use; emptied whenever the current location changes.
    // The bug loading thread asks for it too: the table is locked.
    BugAnimationSelecter& bug_animation_selecter(const std::string& anim) override;

    int32_t money() const override { return money_; }
    int32_t money_earned() const override { return money_earned_; }
    int32_t day() const override { return day_; }
    int32_t experience() const override { return experience_; }
    int32_t level() const override { return level_; }
    int32_t skill_points() const { return skill_points_; }
    bool comics_shown() const { return comics_shown_; }
    bool new_location_flag() const { return new_location_; }

    // Stored as given.
    void set_money(int32_t amount) override { money_ = amount; }
    // Adds in 64 bits: a negative sum gives 0, a sum beyond the int32 range
    // stays at 2147483647; a positive amount also adds to the money earned
    // (saturating the same way).
    void add_money(int32_t amount) override;
    // Adds the experience and moves the level and the skill points with it;
    // returns the new level.
    int32_t add_experience(int32_t amount) override;
    // skill points - cost, stored only when not negative; returned either way.
    int32_t spend_skill_points(int32_t cost);
    void set_day(int32_t day) { day_ = day; }
    void set_comics_shown() { comics_shown_ = true; }
    void clear_new_location_flag() { new_location_ = false; }

    bool is_town_enabled(const std::string& name) const override {
        return enabled_towns_.count(name) != 0;
    }
    bool is_farm_enabled(const std::string& name) const override {
        return enabled_farms_.count(name) != 0;
    }
    // Opens the town and sets the new-location flag (also when it was open).
    void enable_town(const std::string& name) override;
    // Closes the town; leaving it when the player is in it (the top screen,
    // the town screen, is popped once the game is attached).
    void disable_town(const std::string& name) override;
    void enable_farm(const std::string& name) override { enabled_farms_.insert(name); }
    void disable_farm(const std::string& name) override { enabled_farms_.erase(name); }
    const std::set<std::string>& enabled_towns() const { return enabled_towns_; }
    const std::set<std::string>& enabled_farms() const { return enabled_farms_; }

    bool has_mark(const std::string& name) const override { return marks_.count(name) != 0; }
    void set_mark(const std::string& name) override { marks_.insert(name); }
    void reset_mark(const std::string& name) override { marks_.erase(name); }
    const std::set<std::string>& marks() const { return marks_; }

    // Empties the animation cache when the name differs, tells the ridges the
    // location, stores it and clears both location flags.
    void set_current_location(const std::string& name);
    const std::string& current_location() const override { return location_; }
    // The farm (town) of the location, made on first use.
    std::shared_ptr<Farm> farm(const std::string& name);
    std::shared_ptr<Town> town(const std::string& name);
    std::shared_ptr<Farm> current_farm() override { return farm(location_); }
    std::shared_ptr<Town> current_town() { return town(location_); }
    const std::map<std::string, std::shared_ptr<Farm>>& farms() const { return farms_; }
    const std::map<std::string, std::shared_ptr<Town>>& towns() const { return towns_; }
    // Sets the on-farm flag, brings the helper onto the farm and answers it.
    std::shared_ptr<Farm> enter_farm();
    // Clears the on-farm flag; the helper leaves its farm.
    void leave_farm() override;
    bool is_on_farm() const override { return on_farm_; }
    std::shared_ptr<Town> enter_town();
    void leave_town() { in_town_ = false; }
    bool is_in_town() const { return in_town_; }
    // True when every town made so far has done all its quests.
    bool all_quests_done();

    // The current farm's inventory for farm items, else the game's own.
    InventoryManager& inventory_manager(const InventoryItem& item) override;
    // A product with bonus names is refused; any other item goes to the
    // inventory that inventory_manager chooses, and an item of a quest-item
    // id that bugs may drop counts that id down (taking the last one away
    // removes the id from both counters).
    void add_item(const std::shared_ptr<InventoryItem>& item) override;
    // Removes up to count items like the given one; returns the number.
    int remove_items(const InventoryItem& item, int count) override;
    // Drops marked items of the game's inventory, then of the current
    // location's farm (when there is a current location).
    void purge_removed_items() override;

    // Bugs may drop a quest item while its remaining count is above 0.
    bool is_bug_item_enabled(const std::string& id) const override;
    int32_t bug_item_count(const std::string& id) const override;
    int32_t bug_item_total(const std::string& id) const override;
    // Registers a quest-item prototype of the id when the catalogue has
    // none, then adds the count to both counters.
    void enable_bug_item(const std::string& id, int32_t count) override;
    // Takes up to 1000 items of the id away and sets both counters to 0.
    void reset_bug_item(const std::string& id) override;
    // Sets the remaining count alone (a count of 0 or less removes the id).
    void set_bug_item_count(const std::string& id, int count);
    const std::map<std::string, int32_t>& bug_items_left() const { return bug_items_left_; }
    const std::map<std::string, int32_t>& bug_items_total() const { return bug_items_total_; }

    // The next day: the day count, the day's marks, the current farm's day
    // (when there is a current location) and the game inventory's day.
    void start_next_day();

    // Stores the current weapon; an attached game hands its cursor to the
    // application's cursor manager.
    void set_weapon(const std::shared_ptr<Weapon>& weapon) override;
    Weapon* weapon() const override { return weapon_.get(); }
    const std::shared_ptr<Helper>& helper() const override { return helper_; }
    // Does not tell the helper about any farm.
    void set_helper(const std::shared_ptr<Helper>& helper) override { helper_ = helper; }

    // Fills the item catalogue from the data: the items' own kinds and the
    // farm's (plants, water, the storage upgrades keeping the holder, wells).
    void fill_catalogue(const std::shared_ptr<GameHolder>& holder);

    // Stores the session (and hands the weapon's cursor over).
    void attach(GameSession* session);
    void set_session(GameSession* session) { session_ = session; }
    // The session's current player; null without a session or player.
    User* current_user() const;
    bool tip_was_shown(const std::string& tip) const override;
    bool is_tip_new(const std::string& tip) const override;
    void mark_tip_shown(const std::string& tip) override;
    // Saves the player's games through the session, when attached.
    void save_session() override;
    // The plant the hint layer points at.
    void set_hint_vegetation(Vegetation* plant) override { hint_vegetation_ = plant; }
    Vegetation* hint_vegetation() const override { return hint_vegetation_; }

private:
    friend io::OStream& write_game(io::OStream& stream, const Game& game);
    friend io::IStream& read_game(io::IStream& stream, Game& game);

    void hand_weapon_cursor();

    GameMakers makers_;
    GameSession* session_ = nullptr;
    std::string name_;
    std::shared_ptr<Weapon> weapon_;
    int32_t money_earned_ = 0;
    int32_t money_ = 0;
    int32_t day_ = 0;
    int32_t experience_ = 0;
    int32_t level_ = 0;
    int32_t skill_points_ = 0;
    ExperienceLevels experience_levels_;
    Skills skills_;
    std::unique_ptr<WeatherCoefficients> weather_;
    std::mutex bug_animation_lock_;
    std::map<std::string, std::unique_ptr<BugAnimationSelecter>> bug_animation_selecters_;
    InventoryManager inventory_;
    ItemCreator item_creator_;
    BonusCreator bonuses_;
    GameEvents events_;
    SkillEvents skill_events_;
    std::map<std::string, std::shared_ptr<Town>> towns_;
    std::map<std::string, std::shared_ptr<Farm>> farms_;
    std::string location_;
    bool on_farm_ = false;
    bool in_town_ = false;
    std::set<std::string> enabled_towns_;
    std::set<std::string> enabled_farms_;
    std::map<std::string, int32_t> bug_items_left_;
    std::map<std::string, int32_t> bug_items_total_;
    std::set<std::string> spare_names_;
    TutorialManager tutorials_;
    SetMarkByDay mark_schedule_;
    bool comics_shown_ = false;
    bool new_location_ = false;
    ShopItems shop_items_;
    std::set<std::string> marks_;
    std::shared_ptr<Helper> helper_;
    std::shared_ptr<GameHolder> game_holder_;
    Vegetation* hint_vegetation_ = nullptr;
    GameRoles roles_ = roles_of(*this, events_);
};

// Empties the vector, then reads an integer and, repeatedly, one separator
// character and an integer, stopping at the first failed read ("3,4", "3;4"
// and "3 , 4" give 3 and 4; "3 4" gives 3).
void parse_int_vector(std::vector<int>& values, const std::string& text);

} // namespace tavik::quorvanel
