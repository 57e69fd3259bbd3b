// The game as its parts see it: what the farms, their plants and bugs, the
// towns' quests, the bouquets and the items ask of the one game they belong
// to. The game (session/Game.h) stands above its parts and implements this;
// the parts include this header and name no class of the session.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "t/math/Vector2.h"

namespace tavik::quorvanel {

class BonusCreator;
class BugAnimationSelecter;
class ExperienceLevels;
class Farm;
class GameEvents;
class Helper;
class InventoryItem;
class InventoryManager;
class ItemCreator;
class Skills;
class Vegetation;
class Weapon;
class WeatherCoefficients;

class GameContext {
public:
    virtual ~GameContext() = default;

    virtual GameEvents& events() = 0;
    virtual Skills& skills() = 0;
    virtual ItemCreator& item_creator() = 0;
    virtual BonusCreator& bonuses() = 0;
    // The weather table (factors per weather kind).
    virtual WeatherCoefficients& weather() = 0;
    // The frame-strip cache of an animation kind ("move", "stand"); the bug
    // loading thread asks for it too.
    virtual BugAnimationSelecter& bug_animation_selecter(const std::string& anim) = 0;

    virtual int32_t money() const = 0;
    virtual int32_t money_earned() const = 0;
    virtual void set_money(int32_t amount) = 0;
    // A negative sum gives 0; a positive amount also adds to the money
    // earned.
    virtual void add_money(int32_t amount) = 0;
    // Moves the level and the skill points with the experience; returns the
    // new level.
    virtual int32_t add_experience(int32_t amount) = 0;
    virtual int32_t day() const = 0;
    virtual int32_t experience() const = 0;
    virtual int32_t level() const = 0;
    virtual ExperienceLevels& experience_levels() = 0;

    virtual bool is_town_enabled(const std::string& name) const = 0;
    virtual bool is_farm_enabled(const std::string& name) const = 0;
    virtual void enable_town(const std::string& name) = 0;
    virtual void enable_farm(const std::string& name) = 0;
    // Closes the town; the player in it leaves it.
    virtual void disable_town(const std::string& name) = 0;
    virtual void disable_farm(const std::string& name) = 0;
    virtual bool has_mark(const std::string& name) const = 0;
    virtual void set_mark(const std::string& name) = 0;
    virtual void reset_mark(const std::string& name) = 0;

    virtual const std::string& current_location() const = 0;
    // The farm of the current location, made on first use.
    virtual std::shared_ptr<Farm> current_farm() = 0;
    // The helper leaves its farm.
    virtual void leave_farm() = 0;
    virtual bool is_on_farm() const = 0;

    // The current farm's inventory for farm items, else the game's own.
    virtual InventoryManager& inventory_manager(const InventoryItem& item) = 0;
    virtual void add_item(const std::shared_ptr<InventoryItem>& item) = 0;
    // Removes up to count items like the given one; returns the number.
    virtual int remove_items(const InventoryItem& item, int count) = 0;
    virtual void purge_removed_items() = 0;

    // Bugs may drop a quest item while its remaining count is above 0.
    virtual bool is_bug_item_enabled(const std::string& id) const = 0;
    virtual int32_t bug_item_count(const std::string& id) const = 0;
    virtual int32_t bug_item_total(const std::string& id) const = 0;
    virtual void enable_bug_item(const std::string& id, int32_t count) = 0;
    virtual void reset_bug_item(const std::string& id) = 0;

    virtual Weapon* weapon() const = 0;
    virtual void set_weapon(const std::shared_ptr<Weapon>& weapon) = 0;
    virtual const std::shared_ptr<Helper>& helper() const = 0;
    virtual void set_helper(const std::shared_ptr<Helper>& helper) = 0;

    // Queues the tutorial under the key (a farm's, a town's) unless it is
    // queued there already; true when queued.
    virtual bool queue_tutorial(const std::string& key, const std::string& id) = 0;
    // Where the queued tutorial's balloon points.
    virtual void set_tutorial_anchor(const std::string& key, const std::string& id,
                                     const math::Point2<int>& point) = 0;

    // The plant the hint layer points at.
    virtual void set_hint_vegetation(Vegetation* plant) = 0;
    virtual Vegetation* hint_vegetation() const = 0;

    // True when there is a current player and the tip was shown to them.
    virtual bool tip_was_shown(const std::string& tip) const = 0;
    // True when there is a current player and the tip was not shown to them.
    virtual bool is_tip_new(const std::string& tip) const = 0;
    // Marks the tip shown to the current player, when there is one.
    virtual void mark_tip_shown(const std::string& tip) = 0;
    // Saves the player's games, when a session holds this game.
    virtual void save_session() = 0;

protected:
    GameContext() = default;
    GameContext(const GameContext&) = default;
    GameContext& operator=(const GameContext&) = default;
};

} // namespace tavik::quorvanel
