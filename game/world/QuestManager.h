// The game's listener of a town's quests: which quest steps are active at
// which inhabitant (holder), the days on which day delays started, the
// quests enabled so far, the news since the town was last left, and a stored
// picture of the farm's set-up that quests can take and put back. It runs
// the game's quest conditions and actions on the game, the current farm, the
// inventory and the marks; a command it does not know shows a message box.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wendle/quests/QuestCollection.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Farm;
struct GameRoles;
class InventoryItem;
class Town;

// Active steps ordered by (quest name, step name), so every run lists them
// the same way.
struct SubQuestLess {
    bool operator()(const wendle::quests::SubQuest* a, const wendle::quests::SubQuest* b) const;
};
using SubQuestSet = std::set<wendle::quests::SubQuest*, SubQuestLess>;

// The farm's set-up taken by the action "store_state". A state never stored
// holds zeros, false and empty texts.
struct StoredFarmState {
    bool present = false;
    int32_t water_barrels = 0;
    int32_t water_barrel_limit = 0;
    int32_t product_boxes = 0;
    int32_t product_box_limit = 0;
    bool has_well = false;
    bool can_buy_well = false;
    bool can_buy_water = false;
    bool manual_work = false;
    int32_t money = 0;
    int32_t installed_ridges = 0;
    int32_t all_ridges = 0;
    std::string pests_key;
    std::vector<std::string> reserved_names;
    bool has_helper = false;
    std::array<bool, 4> farm_enabled{};
    std::array<bool, 4> town_enabled{};
};

// Which answers of a step's only question were offered at the snapshot.
struct QuestNewsEntry {
    std::string name;
    std::vector<bool> offered;
};
using QuestNews = std::map<std::string, std::map<std::string, QuestNewsEntry>>;

class QuestManager : public wendle::quests::QuestsEvents {
public:
    explicit QuestManager(Town* town) : town_(town) {}

    Town* town() const { return town_; }
    wendle::quests::QuestCollection& quest_collection();
    const wendle::quests::QuestCollection& quest_collection() const;

    // The engine's calls.
    void on_quest_enabled(wendle::quests::Quest* quest) override;
    void on_sub_quest_enabled(wendle::quests::SubQuest* step) override;
    void on_sub_quest_disabled(wendle::quests::SubQuest* step) override;
    void do_action(const wendle::quests::QuestCommand& command) override;
    bool check_condition(const wendle::quests::QuestCommand& command) override;

    const std::list<std::string>& current_quests() const { return current_quests_; }
    // The holder's steps, after dropping (and marking done) those whose
    // dialog starts empty; false when none is left. A holder whose steps
    // were all dropped keeps an empty entry.
    bool holder_sub_quests(const std::string& holder, SubQuestSet& out);
    // The holders, after dropping those without steps to offer.
    const std::set<std::string>& active_holders();
    bool holder_has_opened_sub_quest(const std::string& holder) const;
    const std::map<std::string, SubQuestSet>& active_steps() const { return active_steps_; }
    const std::map<std::string, int32_t>& day_delays() const { return day_delays_; }
    bool changed() const { return changed_; }

    // The enabling pass of the town's quests with this manager listening.
    void update_quests();
    void store_state();
    // Puts the stored state back and consumes it; without one, the
    // defaults: 3 boxes and 3 barrels at most, every location open, a
    // helper, the well for sale and no pests key.
    void restore_state();
    const StoredFarmState& stored_state() const { return stored_; }
    void record_news_snapshot();
    bool has_news();
    const QuestNews& news() const { return news_; }

    // Forgets the active steps (before the quests they point into go).
    void forget_steps();

    // Version 1: the tables, the news and the stored farm state. Reading
    // looks quests and steps up by name in the town's collection; names it
    // lacks are skipped with a warning.
    void write(io::OStream& stream) const;
    void read(io::IStream& stream);

private:
    // The game's quest actions, a table of handlers (QuestManager.cpp).
    struct Actions;
    GameRoles& game() const;
    // The current location's farm; null when the game has none.
    Farm* farm() const;
    void show_unknown(const std::string& name, const char* caption) const;
    // A new item of the id: the catalogue's, else a farm product of the
    // product table; null for an id neither knows.
    std::shared_ptr<InventoryItem> new_item(const std::string& id) const;

    Town* town_;
    std::list<std::string> current_quests_;
    std::set<std::string> holders_;
    std::map<std::string, SubQuestSet> active_steps_;
    std::map<std::string, int32_t> day_delays_;
    bool changed_ = false;
    QuestNews news_;
    StoredFarmState stored_;
};

} // namespace tavik::quorvanel
