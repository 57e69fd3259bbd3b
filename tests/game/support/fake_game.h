// A game for the test of one part: every role the game plays, each kept in
// plain values the test sets and reads through the role itself, and the
// GameRoles a part is handed (game.roles()). A fake role holds no data of
// its own: the tables the real game reads (the skills, the weather, the
// item catalogue) are made on first use, so a test whose part never asks
// for them needs no data.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/bugs/BugAnimationSelecter.h"
#include "game/bugs/Creatures.h"
#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/GameSaving.h"
#include "game/context/Tips.h"
#include "game/context/Wallet.h"
#include "game/context/WorldMap.h"
#include "game/farm/Bonus.h"
#include "game/farm/Farmland.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/items/Equipment.h"
#include "game/items/ExperienceLevels.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryItem.h"
#include "game/items/InventoryManager.h"
#include "game/items/ItemCreator.h"
#include "game/items/Skills.h"
#include "game/items/Weapon.h"

namespace game_test {

// Money and experience as sums; every 100 experience make a level.
class FakeWallet : public tavik::quorvanel::Wallet {
public:
    int32_t money() const override { return money_; }
    int32_t money_earned() const override { return earned_; }
    void set_money(int32_t amount) override { money_ = amount; }
    void add_money(int32_t amount) override {
        money_ = money_ + amount < 0 ? 0 : money_ + amount;
        if (amount > 0)
            earned_ += amount;
    }
    int32_t add_experience(int32_t amount) override {
        experience_ += amount;
        return level();
    }
    int32_t experience() const override { return experience_; }
    int32_t level() const override { return experience_ / 100; }
    int32_t day() const override { return day_; }
    void set_day(int32_t day) { day_ = day; }

private:
    int32_t money_ = 0;
    int32_t earned_ = 0;
    int32_t experience_ = 0;
    int32_t day_ = 0;
};

// Open places and marks as sets; the player stands where the test puts them.
class FakeWorldMap : public tavik::quorvanel::WorldMap {
public:
    bool is_town_enabled(const std::string& name) const override { return towns_.count(name) != 0; }
    bool is_farm_enabled(const std::string& name) const override { return farms_.count(name) != 0; }
    void enable_town(const std::string& name) override { towns_.insert(name); }
    void enable_farm(const std::string& name) override { farms_.insert(name); }
    void disable_town(const std::string& name) override { towns_.erase(name); }
    void disable_farm(const std::string& name) override { farms_.erase(name); }
    bool has_mark(const std::string& name) const override { return marks_.count(name) != 0; }
    void set_mark(const std::string& name) override { marks_.insert(name); }
    void reset_mark(const std::string& name) override { marks_.erase(name); }
    const std::string& current_location() const override { return location_; }
    bool is_on_farm() const override { return on_farm_; }
    void leave_farm() override { on_farm_ = false; }

    void place(const std::string& location, bool on_farm) {
        location_ = location;
        on_farm_ = on_farm;
    }

private:
    std::set<std::string> towns_, farms_, marks_;
    std::string location_;
    bool on_farm_ = false;
};

// One player who has seen the tips in shown; the queue keeps each key's
// tutorials in order.
class FakeTips : public tavik::quorvanel::Tips {
public:
    bool queue_tutorial(const std::string& key, const std::string& id) override {
        std::vector<std::string>& ids = queued[key];
        for (const std::string& queued_id : ids)
            if (queued_id == id)
                return false;
        ids.push_back(id);
        return true;
    }
    void set_tutorial_anchor(const std::string&, const std::string&,
                             const tavik::math::Point2<int>&) override {}
    bool tip_was_shown(const std::string& tip) const override { return shown.count(tip) != 0; }
    bool is_tip_new(const std::string& tip) const override { return shown.count(tip) == 0; }
    void mark_tip_shown(const std::string& tip) override { shown.insert(tip); }

    std::map<std::string, std::vector<std::string>> queued;
    std::set<std::string> shown;
};

// One inventory for every item; the quest items bugs may drop counted as
// the real game counts them.
class FakeInventory : public tavik::quorvanel::Inventory {
public:
    tavik::quorvanel::InventoryManager&
    inventory_manager(const tavik::quorvanel::InventoryItem&) override {
        return items;
    }
    void add_item(const std::shared_ptr<tavik::quorvanel::InventoryItem>& item) override {
        items.add(item);
    }
    int remove_items(const tavik::quorvanel::InventoryItem& item, int count) override {
        return items.remove(item, count);
    }
    void purge_removed_items() override { items.purge_removed(); }
    tavik::quorvanel::ItemCreator& item_creator() override {
        if (!creator_)
            creator_ = std::make_unique<tavik::quorvanel::ItemCreator>();
        return *creator_;
    }
    bool is_bug_item_enabled(const std::string& id) const override {
        return bug_item_count(id) > 0;
    }
    int32_t bug_item_count(const std::string& id) const override { return count_in(left_, id); }
    int32_t bug_item_total(const std::string& id) const override { return count_in(total_, id); }
    void enable_bug_item(const std::string& id, int32_t count) override {
        left_[id] += count;
        total_[id] += count;
    }
    void reset_bug_item(const std::string& id) override {
        left_.erase(id);
        total_.erase(id);
    }

    tavik::quorvanel::InventoryManager items{nullptr};

private:
    static int32_t count_in(const std::map<std::string, int32_t>& counts, const std::string& id) {
        const auto found = counts.find(id);
        return found == counts.end() ? 0 : found->second;
    }

    std::unique_ptr<tavik::quorvanel::ItemCreator> creator_;
    std::map<std::string, int32_t> left_, total_;
};

// The skills and the experience levels as the data gives them, read when
// first asked for; the weapon the test hands over.
class FakeEquipment : public tavik::quorvanel::Equipment {
public:
    tavik::quorvanel::Skills& skills() override {
        if (!skills_)
            skills_ = std::make_unique<tavik::quorvanel::Skills>();
        return *skills_;
    }
    tavik::quorvanel::ExperienceLevels& experience_levels() override { return levels_; }
    tavik::quorvanel::Weapon* weapon() const override { return weapon_.get(); }
    void set_weapon(const std::shared_ptr<tavik::quorvanel::Weapon>& weapon) override {
        weapon_ = weapon;
    }

private:
    std::unique_ptr<tavik::quorvanel::Skills> skills_;
    tavik::quorvanel::ExperienceLevels levels_;
    std::shared_ptr<tavik::quorvanel::Weapon> weapon_;
};

// The farm the test puts under the player (none at first); the weather table
// read when first asked for.
class FakeFarmland : public tavik::quorvanel::Farmland {
public:
    std::shared_ptr<tavik::quorvanel::Farm> current_farm() override { return farm; }
    tavik::quorvanel::WeatherCoefficients& weather() override {
        if (!weather_)
            weather_ = std::make_unique<tavik::quorvanel::WeatherCoefficients>();
        return *weather_;
    }
    tavik::quorvanel::BonusCreator& bonuses() override { return bonuses_; }
    void set_hint_vegetation(tavik::quorvanel::Vegetation* plant) override { hinted_ = plant; }
    tavik::quorvanel::Vegetation* hint_vegetation() const override { return hinted_; }

    std::shared_ptr<tavik::quorvanel::Farm> farm;

private:
    std::unique_ptr<tavik::quorvanel::WeatherCoefficients> weather_;
    tavik::quorvanel::BonusCreator bonuses_;
    tavik::quorvanel::Vegetation* hinted_ = nullptr;
};

// No helper until the test sets one; one animation cache per kind.
class FakeCreatures : public tavik::quorvanel::Creatures {
public:
    const std::shared_ptr<tavik::quorvanel::Helper>& helper() const override { return helper_; }
    void set_helper(const std::shared_ptr<tavik::quorvanel::Helper>& helper) override {
        helper_ = helper;
    }
    tavik::quorvanel::BugAnimationSelecter&
    bug_animation_selecter(const std::string& anim) override {
        std::unique_ptr<tavik::quorvanel::BugAnimationSelecter>& selecter = selecters_[anim];
        if (!selecter)
            selecter = std::make_unique<tavik::quorvanel::BugAnimationSelecter>(anim);
        return *selecter;
    }

private:
    std::shared_ptr<tavik::quorvanel::Helper> helper_;
    std::map<std::string, std::unique_ptr<tavik::quorvanel::BugAnimationSelecter>> selecters_;
};

// Counts the saves it is asked for.
class FakeSaving : public tavik::quorvanel::GameSaving {
public:
    void save_session() override { ++saves; }

    int saves = 0;
};

class FakeGame : public FakeWallet,
                 public FakeWorldMap,
                 public FakeTips,
                 public FakeInventory,
                 public FakeEquipment,
                 public FakeFarmland,
                 public FakeCreatures,
                 public FakeSaving {
public:
    FakeGame() = default;
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;

    tavik::quorvanel::GameEvents& events() { return events_; }
    // What a part of this game is handed.
    tavik::quorvanel::GameRoles* roles() { return &roles_; }

private:
    tavik::quorvanel::GameEvents events_;
    tavik::quorvanel::GameRoles roles_ = tavik::quorvanel::roles_of(*this, events_);
};

} // namespace game_test
