#include "game/world/QuestManager.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "game/bugs/BugArriver.h"
#include "game/farm/Farm.h"
#include "game/session/Game.h"
#include "game/bugs/Helper.h"
#include "game/items/InventoryManager.h"
#include "game/items/ItemCreator.h"
#include "game/farm/Product.h"
#include "game/farm/Ridge.h"
#include "game/farm/Storages.h"
#include "game/world/Town.h"
#include "game/farm/Vegetation.h"
#include "game/items/Water.h"
#include "platform/window/keys.h"
#include "platform/window/msgbox.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/config/Settings.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

using wendle::quests::Quest;
using wendle::quests::QuestCommand;
using wendle::quests::SubQuest;

namespace {

const char* const kLocations[4] = {"location_1", "location_2", "location_3", "location_4"};

// The virtual key of the letter D.
constexpr int kDebugKey = 0x44;

std::vector<std::string> list_attribute(const QuestCommand& command, const char* key) {
    std::vector<std::string> names;
    std::string value;
    if (command.get_string(key, value))
        split_semicolon_list(names, value);
    return names;
}

int32_t clamp_to_int32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

bool SubQuestLess::operator()(const SubQuest* a, const SubQuest* b) const {
    const std::string& qa = a->quest ? a->quest->name : a->name;
    const std::string& qb = b->quest ? b->quest->name : b->name;
    if (qa != qb)
        return qa < qb;
    return a->name < b->name;
}

wendle::quests::QuestCollection& QuestManager::quest_collection() {
    return town_->quests();
}

const wendle::quests::QuestCollection& QuestManager::quest_collection() const {
    return town_->quests();
}

Game& QuestManager::game() const {
    return *town_->game();
}

Farm* QuestManager::farm() const {
    Game& g = game();
    return g.current_location().empty() ? nullptr : g.current_farm().get();
}

std::shared_ptr<InventoryItem> QuestManager::new_item(const std::string& id) const {
    Game& g = game();
    if (g.item_creator().has(id))
        return g.item_creator().create(id);
    // Farm products are not in the catalogue; the product table knows them.
    const properties::PropertyManager* products = wendle::property_manager("product");
    if (id.empty() || !products || !products->find_properties("root/products/" + id))
        return nullptr;
    auto product = std::make_shared<Product>();
    product->reset_to(id);
    return product;
}

void QuestManager::show_unknown(const std::string& name, const char* caption) const {
    platform::message_box(nullptr, name, caption, platform::MB_OK);
}

// ---- the engine's calls --------------------------------------------------------

void QuestManager::on_quest_enabled(Quest* quest) {
    current_quests_.push_back(quest->name);
}

void QuestManager::on_sub_quest_enabled(SubQuest* step) {
    if (step->starts_empty()) {
        step->quest->set_status(1);
        return;
    }
    active_steps_[step->holder].insert(step);
    holders_.insert(step->holder);
    changed_ = true;
}

void QuestManager::on_sub_quest_disabled(SubQuest* step) {
    const auto entry = active_steps_.find(step->holder);
    if (entry == active_steps_.end())
        return;
    entry->second.erase(step);
    if (entry->second.empty()) {
        active_steps_.erase(entry);
        holders_.erase(step->holder);
    }
}

bool QuestManager::holder_sub_quests(const std::string& holder, SubQuestSet& out) {
    const auto entry = active_steps_.find(holder);
    if (entry == active_steps_.end())
        return false;
    SubQuestSet& steps = entry->second;
    for (auto it = steps.begin(); it != steps.end();) {
        if ((*it)->starts_empty()) {
            (*it)->quest->set_status(1);
            it = steps.erase(it);
        } else {
            ++it;
        }
    }
    if (steps.empty())
        return false;
    if (&out != &steps)
        out = steps;
    return true;
}

const std::set<std::string>& QuestManager::active_holders() {
    SubQuestSet scratch;
    for (auto it = holders_.begin(); it != holders_.end();) {
        if (holder_sub_quests(*it, scratch))
            ++it;
        else
            it = holders_.erase(it);
    }
    return holders_;
}

bool QuestManager::holder_has_opened_sub_quest(const std::string& holder) const {
    const auto entry = active_steps_.find(holder);
    if (entry == active_steps_.end())
        return false;
    return std::any_of(entry->second.begin(), entry->second.end(),
                       [](const SubQuest* step) { return step->opened; });
}

void QuestManager::forget_steps() {
    active_steps_.clear();
}

void QuestManager::update_quests() {
    quest_collection().update(*this);
}

// ---- conditions ----------------------------------------------------------------

bool QuestManager::check_condition(const QuestCommand& command) {
    Game& g = game();
    const std::string& name = command.name;
    const bool debug_pass = wendle::settings::debug_quests_quest_manager().value() &&
                            (platform::GetAsyncKeyState(kDebugKey) & 0x8000) != 0;
    if (name == "have_items") {
        if (debug_pass)
            return true;
        std::string item_name;
        int32_t count = 0;
        if (!command.get_string("name", item_name) || !command.get_int("count", count))
            return false;
        if (item_name == "money")
            return g.money() >= count;
        const std::shared_ptr<InventoryItem> like = new_item(item_name);
        return like && g.inventory_manager(*like).count_of(*like) >= count;
    }
    if (name == "day_delay") {
        int32_t delay = 0;
        std::string id;
        if (!command.get_int("delay", delay) || !command.get_string("id", id))
            return false;
        const int32_t first = day_delays_.try_emplace(id, g.day()).first->second;
        return int64_t{g.day()} - first >= delay;
    }
    if (name == "have_mark") {
        if (debug_pass)
            return true;
        std::string mark;
        return command.get_string("mark", mark) && g.has_mark(mark);
    }
    if (name == "have_empty_ridge") {
        Farm* f = farm();
        return f && f->take_empty_ridge();
    }
    show_unknown(name, "Can't find quest condition");
    return false;
}

// ---- actions -------------------------------------------------------------------

void QuestManager::do_action(const QuestCommand& command) {
    Game& g = game();
    Farm* f = farm();
    const std::string& name = command.name;
    std::string text;
    int32_t number = 0;
    bool flag = false;

    if (name == "enable_bug_item") {
        if (command.get_string("item", text) && command.get_int("count", number))
            g.enable_bug_item(text, number);
    } else if (name == "reset_bug_item") {
        if (command.get_string("item", text))
            g.reset_bug_item(text);
    } else if (name == "add_items") {
        number = 1;
        if (!command.get_string("name", text))
            return;
        command.get_int("count", number);
        if (text == "money") {
            g.add_money(number);
            return;
        }
        for (int32_t i = 0; i < number; ++i) {
            const std::shared_ptr<InventoryItem> item = new_item(text);
            if (!item)
                return;
            g.add_item(item);
        }
    } else if (name == "remove_items") {
        number = 1;
        command.get_int("count", number);
        for (const std::string& item_name : list_attribute(command, "name")) {
            if (item_name == "money") {
                g.add_money(clamp_to_int32(-int64_t{number}));
            } else if (const std::shared_ptr<InventoryItem> like = new_item(item_name)) {
                g.remove_items(*like, number);
            }
        }
        // As the storages do after taking items: no emptied entry stays behind.
        g.purge_removed_items();
    } else if (name == "set_money") {
        number = g.money();
        command.get_int("count", number);
        g.set_money(number);
    } else if (name == "set_pests_key") {
        if (f && command.get_string("key", text))
            f->bug_arriver().set_pests_key(text);
    } else if (name == "enable_farm") {
        for (const std::string& location : list_attribute(command, "name"))
            g.enable_farm(location);
    } else if (name == "enable_town") {
        for (const std::string& location : list_attribute(command, "name"))
            g.enable_town(location);
    } else if (name == "disable_farm") {
        for (const std::string& location : list_attribute(command, "name"))
            g.disable_farm(location);
    } else if (name == "disable_town") {
        for (const std::string& location : list_attribute(command, "name"))
            g.disable_town(location);
    } else if (name == "store_state") {
        store_state();
    } else if (name == "restore_state") {
        restore_state();
    } else if (name == "set_mark") {
        if (command.get_string("mark", text))
            g.set_mark(text);
    } else if (name == "reset_mark") {
        if (command.get_string("mark", text))
            g.reset_mark(text);
    } else if (name == "enable_helper") {
        g.set_helper(std::make_shared<Helper>());
    } else if (name == "disable_helper") {
        g.set_helper(nullptr);
    } else if (name == "clear_bouquets") {
        if (f)
            f->clear_bouquets();
    } else if (name == "remove_all_vegetations") {
        if (!f)
            return;
        for (const auto& ridge : f->ridges())
            if (ridge->vegetation())
                ridge->remove_vegetation();
        // The taken plants are gone for the conditions at once, as with
        // remove_items, not only after the farm's next sweep.
        g.purge_removed_items();
    } else if (name == "remove_vegetation") {
        if (!f)
            return;
        for (const std::string& plant : list_attribute(command, "name"))
            for (const auto& ridge : f->ridges())
                if (ridge->vegetation() && plant == ridge->vegetation()->id()) {
                    ridge->remove_vegetation();
                    break;
                }
        g.purge_removed_items();
    } else if (name == "add_vegetation") {
        if (!f)
            return;
        for (const std::string& plant : list_attribute(command, "name")) {
            if (!g.item_creator().has(plant))
                continue;
            const std::shared_ptr<InventoryItem> item = g.item_creator().create(plant);
            if (!item)
                continue;
            g.add_item(item);
            const auto vegetation = std::dynamic_pointer_cast<Vegetation>(item);
            if (!vegetation || !f->plant_random_ridge(vegetation))
                g.remove_items(*item, 1);
        }
    } else if (name == "enable_buy_vegetation") {
        if (f)
            for (const std::string& seed : list_attribute(command, "name"))
                f->add_buy_vegetation(seed);
    } else if (name == "disable_buy_vegetation") {
        if (f)
            for (const std::string& seed : list_attribute(command, "name"))
                f->remove_buy_vegetation(seed);
    } else if (name == "remove_well") {
        if (f)
            f->remove_well();
    } else if (name == "add_well") {
        if (f)
            f->give_well_item();
    } else if (name == "enable_buy_well") {
        if (f && command.get_bool("enable", flag))
            f->set_can_buy_well(flag);
    } else if (name == "enable_buy_water") {
        if (f && command.get_bool("enable", flag))
            f->set_can_buy_water(flag);
    } else if (name == "enable_manual_work") {
        if (f && command.get_bool("enable", flag))
            f->set_manual_work(flag);
    } else if (name == "set_max_barrels") {
        if (f && command.get_int("count", number))
            f->water_storage().set_max_levels(number);
    } else if (name == "set_barrels") {
        if (f && command.get_int("count", number)) {
            f->water_storage().set_installed_count(number);
            // Fill to the top; an item the inventory refuses ends the filling.
            for (;;) {
                const auto water = std::make_shared<Water>();
                if (water->is_full(&g))
                    break;
                InventoryManager& holder = g.inventory_manager(*water);
                const int before = holder.count_of(*water);
                g.add_item(water);
                if (holder.count_of(*water) <= before)
                    break;
            }
        }
    } else if (name == "set_max_boxes") {
        if (f && command.get_int("count", number))
            f->product_storage().set_max_levels(number);
    } else if (name == "set_boxes") {
        if (f && command.get_int("count", number))
            f->product_storage().set_installed_count(number);
    } else if (name == "set_ridges") {
        int32_t offered = 0;
        if (f && command.get_int("installed", number) && command.get_int("not_installed", offered))
            f->set_ridges(number, offered);
    } else {
        show_unknown(name, "Can't find quest action");
    }
}

// ---- stored farm state ---------------------------------------------------------

void QuestManager::store_state() {
    Game& g = game();
    StoredFarmState state;
    if (Farm* f = farm()) {
        state.water_barrels = f->water_storage().installed_count();
        state.water_barrel_limit = f->water_storage().level_limit();
        state.product_boxes = f->product_storage().installed_count();
        state.product_box_limit = f->product_storage().level_limit();
        state.has_well = f->well_control() != nullptr;
        state.can_buy_well = f->can_buy_well();
        state.can_buy_water = f->can_buy_water();
        state.manual_work = f->manual_work();
        state.installed_ridges = f->installed_ridge_count();
        state.all_ridges = f->available_ridge_count();
        state.pests_key = f->bug_arriver().pests_key();
    }
    state.money = g.money();
    state.has_helper = g.helper() != nullptr;
    for (std::size_t i = 0; i < 4; ++i) {
        state.farm_enabled[i] = g.is_farm_enabled(kLocations[i]);
        state.town_enabled[i] = g.is_town_enabled(kLocations[i]);
    }
    state.present = true;
    stored_ = state;
}

void QuestManager::restore_state() {
    Game& g = game();
    Farm* f = farm();
    if (!stored_.present) {
        if (f) {
            f->product_storage().set_max_levels(3);
            f->water_storage().set_max_levels(3);
        }
        for (const char* location : kLocations)
            g.enable_farm(location);
        for (const char* location : kLocations)
            g.enable_town(location);
        g.set_helper(std::make_shared<Helper>());
        if (f) {
            f->set_can_buy_well(true);
            f->bug_arriver().set_pests_key("");
        }
        return;
    }
    stored_.present = false;
    const StoredFarmState& s = stored_;
    if (f) {
        f->water_storage().set_installed_count(s.water_barrels);
        f->water_storage().set_max_levels(s.water_barrel_limit);
        f->product_storage().set_installed_count(s.product_boxes);
        f->product_storage().set_max_levels(s.product_box_limit);
        if (s.has_well)
            f->give_well_item();
        else
            f->remove_well();
        f->set_can_buy_well(s.can_buy_well);
        f->set_can_buy_water(s.can_buy_water);
        f->set_manual_work(s.manual_work);
    }
    g.set_money(s.money);
    if (f) {
        f->set_ridges(s.installed_ridges,
                      clamp_to_int32(int64_t{s.all_ridges} - s.installed_ridges));
        f->bug_arriver().set_pests_key(s.pests_key);
    }
    g.set_helper(s.has_helper ? std::make_shared<Helper>() : nullptr);
    for (std::size_t i = 0; i < 4; ++i)
        if (s.farm_enabled[i])
            g.enable_farm(kLocations[i]);
    for (std::size_t i = 0; i < 4; ++i)
        if (s.town_enabled[i])
            g.enable_town(kLocations[i]);
}

// ---- news ----------------------------------------------------------------------

namespace {

// The answers' offers when the step's dialog is exactly one question.
wendle::quests::QuestDialogQuestion* only_question(const SubQuest& step) {
    if (!step.dialog || step.dialog->size() != 1)
        return nullptr;
    return step.dialog->entries.front().question.get();
}

} // namespace

void QuestManager::record_news_snapshot() {
    news_.clear();
    changed_ = false;
    for (const auto& [holder, steps] : active_steps_) {
        for (SubQuest* step : steps) {
            QuestNewsEntry& entry = news_[step->quest->name][step->name];
            entry.name = step->name;
            entry.offered.clear();
            if (wendle::quests::QuestDialogQuestion* question = only_question(*step))
                for (const auto& answer : question->answers)
                    entry.offered.push_back(answer->is_active(*this));
        }
    }
}

bool QuestManager::has_news() {
    if (changed_)
        return true;
    for (const auto& [quest_name, steps] : news_) {
        const Quest* quest = quest_collection().find(quest_name);
        if (!quest)
            return true;
        for (const auto& [step_name, entry] : steps) {
            const SubQuest* step = quest->find_sub_quest(step_name);
            if (!step || entry.name != step->name)
                return true;
            wendle::quests::QuestDialogQuestion* question = only_question(*step);
            if (!question || question->answer_count() != static_cast<int>(entry.offered.size()))
                return true;
            for (std::size_t i = 0; i < entry.offered.size(); ++i)
                if (!entry.offered[i] && question->answers[i]->is_active(*this))
                    return true;
        }
    }
    return false;
}

} // namespace tavik::quorvanel
