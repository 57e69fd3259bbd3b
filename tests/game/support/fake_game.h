// A game for the test of one part: the handle a part holds, playing only the
// roles the test names (FakeGame<FakeWallet, FakeWorldMap>), each kept in
// plain values the test sets and reads through the role itself. A part that
// asks it for a role it does not play gets the game's own error, so a test
// shows which roles its part reaches.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/context/GameContext.h"
#include "game/context/GameEvents.h"
#include "game/context/Tips.h"
#include "game/context/Wallet.h"
#include "game/context/WorldMap.h"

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

template <class... Roles> class FakeGame : public tavik::quorvanel::GameContext, public Roles... {
public:
    tavik::quorvanel::GameEvents& events() override { return events_; }
    void save_session() override { ++saves; }

    int saves = 0;

private:
    tavik::quorvanel::GameEvents events_;
};

} // namespace game_test
