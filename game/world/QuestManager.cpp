/*
 * Carries out the game's side of quests: it keeps the active steps grouped by holder, answers
 * quest conditions and runs quest actions on the wallet, inventory, world map and current farm.
 * Enabled and disabled steps feed active_steps_ and holders_, and the holder queries drop steps
 * that have become empty while they read. Conditions and actions are both picked by the command's
 * name, conditions by a chain of tests and actions through a table. store_state keeps a single
 * snapshot that restore_state uses up. has_news compares the present quests with what
 * record_news_snapshot last saw, so the snapshot has to be taken first for the comparison to mean
 * anything.
 */
#include "game/world/QuestManager.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "game/bugs/Creatures.h"
#include "game/bugs/Helper.h"
#include "game/context/GameRoles.h"
#include "game/context/Wallet.h"
#include "game/context/WorldMap.h"
#include "game/farm/BugArriver.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/Storages.h"
#include "game/farm/Water.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryManager.h"
#include "game/items/ItemCreator.h"
#include "game/world/Town.h"
#include "platform/window/keys.h"
#include "platform/window/msgbox.h"
#include "wendle/config/Settings.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

using wendle::quests::Quest;
using wendle::quests::QuestCommand;
using wendle::quests::SubQuest;

namespace {

// The position in this list is also the index into farm_enabled and town_enabled of the stored
// state, so the order must stay the same between a store and its restore. The loops over those
// arrays use a literal 4.
const char* const kLocations[4] = {"location_1", "location_2", "location_3", "location_4"};

// The virtual key of the letter D.
constexpr int kDebugKey = 'D';

// A missing attribute gives an empty list, so actions that loop over the names then do nothing
// without a check of their own.
std::vector<std::string> list_attribute(const QuestCommand& command, const char* key) {
    std::vector<std::string> names;
    std::string value;
    if (command.get_string(key, value))
        split_semicolon_list(names, value);
    return names;
}

// Callers do their arithmetic in 64 bits and narrow it here, so a result out of range stops at the
// nearest limit instead of wrapping: 2147483648 becomes 2147483647.
int32_t clamp_to_int32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

// Orders by quest name first and step name second, so step "z" of quest "a" comes before step "a"
// of quest "b". A step without a quest sorts by its own name in place of the quest's. Two steps
// equal in both names count as the same one in a set ordered this way, and neither name may change
// while the step is in such a set.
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

GameRoles& QuestManager::game() const {
    return *town_->game();
}

// Null when the current location has no name, whatever farm the farmland still holds. The pointer
// is borrowed from the farmland's own smart pointer, so use it at once and do not keep it.
Farm* QuestManager::farm() const {
    GameRoles& g = game();
    return g.world_map.current_location().empty() ? nullptr : g.farmland.current_farm().get();
}

// Tries the catalogue first, then the product table, and gives null for an id neither knows.
// Callers use the result both as a real item to hand out and as a mere sample that tells the
// inventory what to count or remove.
std::shared_ptr<InventoryItem> QuestManager::new_item(const std::string& id) const {
    GameRoles& g = game();
    if (g.inventory.item_creator().has(id))
        return g.inventory.item_creator().create(id);
    // Farm products are not in the catalogue; the product table knows them.
    const properties::PropertyManager* products = wendle::property_manager("product");
    // An empty id is refused before the lookup, because the path would otherwise be the bare
    // "root/products/" and name no product.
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

// A step that starts empty is never registered: its quest gets status 1 at once. Other steps are
// filed under their holder and raise changed_, which makes has_news answer true until the next
// snapshot.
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
    // When the last step goes, the holder leaves both containers together, so that no holder is
    // listed here without a step.
    entry->second.erase(step);
    if (entry->second.empty()) {
        active_steps_.erase(entry);
        holders_.erase(step->holder);
    }
}

// Reading also cleans up: steps that have become empty since they were enabled set their quest's
// status to 1 and leave the set before the rest is copied out. With nothing left the result is
// false and nothing is copied. An emptied entry stays in active_steps_, and the holder's name
// stays in holders_ until active_holders runs.
bool QuestManager::holder_sub_quests(const std::string& holder, SubQuestSet& out) {
    const auto entry = active_steps_.find(holder);
    if (entry == active_steps_.end())
        return false;
    SubQuestSet& steps = entry->second;
    for (auto it = steps.begin(); it != steps.end();) {
        if ((*it)->starts_empty()) {
            (*it)->quest->set_status(1);
            // erase returns the next position; the erased iterator must not be advanced.
            it = steps.erase(it);
        } else {
            ++it;
        }
    }
    if (steps.empty())
        return false;
    // A caller may pass the stored set itself as out, and then there is nothing to copy.
    if (&out != &steps)
        out = steps;
    return true;
}

// Each holder goes through holder_sub_quests for its cleaning and its yes or no; the copied steps
// in scratch are not used. The result refers to the member itself, so later enabling or disabling
// of steps changes what the caller sees.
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

// Unlike holder_sub_quests this does not clean up, so steps that have become empty are still
// looked at.
bool QuestManager::holder_has_opened_sub_quest(const std::string& holder) const {
    const auto entry = active_steps_.find(holder);
    if (entry == active_steps_.end())
        return false;
    return std::any_of(entry->second.begin(), entry->second.end(),
                       [](const SubQuest* step) { return step->opened; });
}

// The names in holders_ stay behind, but the next active_holders call drops them, since
// holder_sub_quests finds no entry for them.
void QuestManager::forget_steps() {
    active_steps_.clear();
}

void QuestManager::update_quests() {
    quest_collection().update(*this);
}

// ---- conditions ----------------------------------------------------------------

bool QuestManager::check_condition(const QuestCommand& command) {
    GameRoles& g = game();
    const std::string& name = command.name;
    // Takes both the setting and the key being held at this moment; 0x8000 is the bit that reports
    // a key as down. It is honoured by have_items and have_mark, and there before the attributes
    // are read, so even an incomplete command passes.
    const bool debug_pass = wendle::settings::debug_quests_quest_manager().value() &&
                            (platform::GetAsyncKeyState(kDebugKey) & 0x8000) != 0;
    if (name == "have_items") {
        if (debug_pass)
            return true;
        std::string item_name;
        int32_t count = 0;
        if (!command.get_string("name", item_name) || !command.get_int("count", count))
            return false;
        // Money lives in the wallet and not in the inventory, so it is compared before an item is
        // made from the name.
        if (item_name == "money")
            return g.wallet.money() >= count;
        // The sample selects the inventory manager and is what count_of matches against. A name
        // that yields no item fails the condition even when the count asked for is 0.
        const std::shared_ptr<InventoryItem> like = new_item(item_name);
        return like && g.inventory.inventory_manager(*like).count_of(*like) >= count;
    }
    if (name == "day_delay") {
        int32_t delay = 0;
        std::string id;
        if (!command.get_int("delay", delay) || !command.get_string("id", id))
            return false;
        // The first check of an id starts its clock, as try_emplace leaves an existing day alone.
        // With a delay of 3 first checked on day 5, days 5 to 7 give false and day 8 gives true,
        // as 8 - 5 >= 3. Conditions sharing an id share the start day.
        const int32_t first = day_delays_.try_emplace(id, g.wallet.day()).first->second;
        // Subtracting in 64 bits keeps extreme day numbers from overflowing.
        return int64_t{g.wallet.day()} - first >= delay;
    }
    if (name == "have_mark") {
        if (debug_pass)
            return true;
        std::string mark;
        return command.get_string("mark", mark) && g.world_map.has_mark(mark);
    }
    if (name == "have_empty_ridge") {
        Farm* f = farm();
        return f && f->take_empty_ridge();
    }
    show_unknown(name, "Can't find quest condition");
    return false;
}

// ---- actions -------------------------------------------------------------------

// The game's quest actions. An action on the farm does nothing while the
// game has no current farm; an attribute an action needs and does not
// find makes it do nothing.
struct QuestManager::Actions {
    // Built by do_action for one run. It holds references, so an action must not keep it. farm may
    // be null, and only actions listed as kFarm may use it unchecked.
    struct Call {
        QuestManager& manager;
        GameRoles& game;
        Farm* farm;
        const QuestCommand& command;

        std::vector<std::string> names() const { return list_attribute(command, "name"); }
    };
    // What an action works on: the game only, or the current farm too.
    enum Needs { kGame, kFarm };
    // run is a plain function pointer, which is why the actions are static and take all they need
    // from the Call.
    struct Action {
        const char* name;
        Needs needs;
        void (*run)(Call&);
    };
    static const Action kTable[];

    // One of the game's named sets (farms, towns, marks) for each name of
    // the "name" list, or for the "mark" attribute.
    template <void (WorldMap::*Apply)(const std::string&)> static void each_name(Call& c) {
        for (const std::string& name : c.names())
            (c.game.world_map.*Apply)(name);
    }
    // The WorldMap method is a template argument, so each instance has the plain void(Call&) shape
    // that the table stores.
    template <void (WorldMap::*Apply)(const std::string&)> static void mark(Call& c) {
        std::string text;
        if (c.command.get_string("mark", text))
            (c.game.world_map.*Apply)(text);
    }
    template <void (Farm::*Apply)(const std::string&)> static void each_name_on_farm(Call& c) {
        for (const std::string& name : c.names())
            (c.farm->*Apply)(name);
    }
    // A switch of the farm from the "enable" attribute.
    template <void (Farm::*Set)(bool)> static void farm_switch(Call& c) {
        bool flag = false;
        if (c.command.get_bool("enable", flag))
            (c.farm->*Set)(flag);
    }
    // A level count of one of the farm's storages from the "count" attribute.
    template <auto Storage, void (LevelStorage::*Set)(int)> static void storage_count(Call& c) {
        // Storage is declared auto so that the water and the product accessor both fit, whatever
        // each returns, as long as a LevelStorage setter can be called on it.
        int32_t number = 0;
        if (c.command.get_int("count", number))
            ((c.farm->*Storage)().*Set)(number);
    }

    static void enable_bug_item(Call& c) {
        std::string text;
        int32_t number = 0;
        if (c.command.get_string("item", text) && c.command.get_int("count", number))
            c.game.inventory.enable_bug_item(text, number);
    }
    static void reset_bug_item(Call& c) {
        std::string text;
        if (c.command.get_string("item", text))
            c.game.inventory.reset_bug_item(text);
    }
    static void add_items(Call& c);
    static void remove_items(Call& c);
    static void set_money(Call& c) {
        // Starting from the present balance makes a command without "count" write back the same
        // amount.
        int32_t number = c.game.wallet.money();
        c.command.get_int("count", number);
        c.game.wallet.set_money(number);
    }
    static void set_pests_key(Call& c) {
        std::string text;
        if (c.command.get_string("key", text))
            c.farm->bug_arriver().set_pests_key(text);
    }
    static void store_state(Call& c) { c.manager.store_state(); }
    static void restore_state(Call& c) { c.manager.restore_state(); }
    // Hands over a new Helper on every call, even if there is one already. Null stands for no
    // helper, which is also how store_state reads it.
    static void enable_helper(Call& c) { c.game.creatures.set_helper(std::make_shared<Helper>()); }
    static void disable_helper(Call& c) { c.game.creatures.set_helper(nullptr); }
    static void clear_bouquets(Call& c) { c.farm->clear_bouquets(); }
    static void remove_all_vegetations(Call& c);
    static void remove_vegetation(Call& c);
    static void add_vegetation(Call& c);
    static void remove_well(Call& c) { c.farm->remove_well(); }
    static void add_well(Call& c) { c.farm->give_well_item(); }
    static void set_barrels(Call& c);
    // Both counts are needed, and one alone changes nothing. The second counts the ridges beyond
    // the installed ones, as restore_state shows by passing the difference.
    static void set_ridges(Call& c) {
        int32_t installed = 0, offered = 0;
        if (c.command.get_int("installed", installed) && c.command.get_int("not_installed", offered))
            c.farm->set_ridges(installed, offered);
    }
};

// do_action takes the first row whose name matches, so names must be unique. A function that uses
// c.farm without a check must be marked kFarm, or it would run with a null farm. store_state and
// restore_state are kGame because they look up the farm themselves and have work to do without
// one.
const QuestManager::Actions::Action QuestManager::Actions::kTable[] = {
    {"enable_bug_item", kGame, &enable_bug_item},
    {"reset_bug_item", kGame, &reset_bug_item},
    {"add_items", kGame, &add_items},
    {"remove_items", kGame, &remove_items},
    {"set_money", kGame, &set_money},
    {"set_pests_key", kFarm, &set_pests_key},
    {"enable_farm", kGame, &each_name<&WorldMap::enable_farm>},
    {"enable_town", kGame, &each_name<&WorldMap::enable_town>},
    {"disable_farm", kGame, &each_name<&WorldMap::disable_farm>},
    {"disable_town", kGame, &each_name<&WorldMap::disable_town>},
    {"store_state", kGame, &store_state},
    {"restore_state", kGame, &restore_state},
    {"set_mark", kGame, &mark<&WorldMap::set_mark>},
    {"reset_mark", kGame, &mark<&WorldMap::reset_mark>},
    {"enable_helper", kGame, &enable_helper},
    {"disable_helper", kGame, &disable_helper},
    {"clear_bouquets", kFarm, &clear_bouquets},
    {"remove_all_vegetations", kFarm, &remove_all_vegetations},
    {"remove_vegetation", kFarm, &remove_vegetation},
    {"add_vegetation", kFarm, &add_vegetation},
    {"enable_buy_vegetation", kFarm, &each_name_on_farm<&Farm::add_buy_vegetation>},
    {"disable_buy_vegetation", kFarm, &each_name_on_farm<&Farm::remove_buy_vegetation>},
    {"remove_well", kFarm, &remove_well},
    {"add_well", kFarm, &add_well},
    {"enable_buy_well", kFarm, &farm_switch<&Farm::set_can_buy_well>},
    {"enable_buy_water", kFarm, &farm_switch<&Farm::set_can_buy_water>},
    {"enable_manual_work", kFarm, &farm_switch<&Farm::set_manual_work>},
    {"set_max_barrels", kFarm, &storage_count<&Farm::water_storage, &LevelStorage::set_max_levels>},
    {"set_barrels", kFarm, &set_barrels},
    {"set_max_boxes", kFarm, &storage_count<&Farm::product_storage, &LevelStorage::set_max_levels>},
    {"set_boxes", kFarm,
     &storage_count<&Farm::product_storage, &LevelStorage::set_installed_count>},
    {"set_ridges", kFarm, &set_ridges},
};

// Here "name" is one single name and is not split at semicolons, unlike in remove_items. The count
// is 1 unless the command gives another.
void QuestManager::Actions::add_items(Call& c) {
    std::string text;
    int32_t number = 1;
    if (!c.command.get_string("name", text))
        return;
    c.command.get_int("count", number);
    if (text == "money") {
        c.game.wallet.add_money(number);
        return;
    }
    // Each round makes an item of its own, so the inventory never receives the same object twice.
    // A count of 0 or less adds nothing, and an unknown name ends the loop in its first round.
    for (int32_t i = 0; i < number; ++i) {
        const std::shared_ptr<InventoryItem> item = c.manager.new_item(text);
        if (!item)
            return;
        c.game.inventory.add_item(item);
    }
}

// The count applies to each name separately: "a;b" with a count of 2 asks for two of a and two of
// b.
void QuestManager::Actions::remove_items(Call& c) {
    int32_t number = 1;
    c.command.get_int("count", number);
    for (const std::string& item_name : c.names()) {
        if (item_name == "money") {
            // Negated in 64 bits because the lowest int32 has no positive partner: -2147483648
            // would become 2147483648, which is clamped to 2147483647.
            c.game.wallet.add_money(clamp_to_int32(-int64_t{number}));
        } else if (const std::shared_ptr<InventoryItem> like = c.manager.new_item(item_name)) {
            c.game.inventory.remove_items(*like, number);
        }
    }
    // As the storages do after taking items: no emptied entry stays behind.
    c.game.inventory.purge_removed_items();
}

void QuestManager::Actions::remove_all_vegetations(Call& c) {
    for (const auto& ridge : c.farm->ridges())
        if (ridge->vegetation())
            ridge->remove_vegetation();
    // The taken plants are gone for the conditions at once, as with
    // remove_items, not only after the farm's next sweep.
    c.game.inventory.purge_removed_items();
}

// Clears at most one ridge for each name in the list, the first that carries that plant. To clear
// two of the same plant the name has to be listed twice.
void QuestManager::Actions::remove_vegetation(Call& c) {
    for (const std::string& plant : c.names())
        for (const auto& ridge : c.farm->ridges())
            if (ridge->vegetation() && plant == ridge->vegetation()->id()) {
                ridge->remove_vegetation();
                // Leaves the ridge loop only; the next name starts again from the first ridge.
                break;
            }
    c.game.inventory.purge_removed_items();
}

void QuestManager::Actions::add_vegetation(Call& c) {
    GameRoles& g = c.game;
    for (const std::string& plant : c.names()) {
        // Asks the catalogue directly instead of using new_item, so a farm product's name is
        // skipped here and not created.
        if (!g.inventory.item_creator().has(plant))
            continue;
        const std::shared_ptr<InventoryItem> item = g.inventory.item_creator().create(plant);
        if (!item)
            continue;
        // The item enters the inventory before it is planted and is taken out again if it is not a
        // Vegetation or no ridge accepts it, so a failed planting leaves no loose plant behind.
        g.inventory.add_item(item);
        const auto vegetation = std::dynamic_pointer_cast<Vegetation>(item);
        if (!vegetation || !c.farm->plant_random_ridge(vegetation))
            g.inventory.remove_items(*item, 1);
    }
}

void QuestManager::Actions::set_barrels(Call& c) {
    int32_t number = 0;
    if (!c.command.get_int("count", number))
        return;
    c.farm->water_storage().set_installed_count(number);
    // Fill to the top; an item the inventory refuses ends the filling.
    for (;;) {
        const auto water = std::make_shared<Water>();
        if (water->is_full(&c.game))
            break;
        InventoryManager& holder = c.game.inventory.inventory_manager(*water);
        // The count before and after shows whether the item was accepted. Without this test a
        // refusal would repeat forever, since the storage would never become full.
        const int before = holder.count_of(*water);
        c.game.inventory.add_item(water);
        if (holder.count_of(*water) <= before)
            break;
    }
}

// A matching name ends the search even when a farm action is skipped for lack of a farm, so the
// message box appears for unknown names and not for that case.
void QuestManager::do_action(const QuestCommand& command) {
    for (const Actions::Action& action : Actions::kTable) {
        if (command.name != action.name)
            continue;
        Actions::Call call{*this, game(), farm(), command};
        if (action.needs == Actions::kGame || call.farm)
            action.run(call);
        return;
    }
    show_unknown(command.name, "Can't find quest action");
}

// ---- stored farm state ---------------------------------------------------------

void QuestManager::store_state() {
    GameRoles& g = game();
    StoredFarmState state;
    if (Farm* f = farm()) {
        state.water_barrels = f->water_storage().installed_count();
        state.water_barrel_limit = f->water_storage().level_limit();
        state.product_boxes = f->product_storage().installed_count();
        state.product_box_limit = f->product_storage().level_limit();
        state.has_well = f->well() != nullptr;
        state.can_buy_well = f->can_buy_well();
        state.can_buy_water = f->can_buy_water();
        state.manual_work = f->manual_work();
        state.installed_ridges = f->installed_ridge_count();
        state.all_ridges = f->available_ridge_count();
        state.pests_key = f->bug_arriver().pests_key();
    }
    state.money = g.wallet.money();
    state.has_helper = g.creatures.helper() != nullptr;
    for (std::size_t i = 0; i < 4; ++i) {
        state.farm_enabled[i] = g.world_map.is_farm_enabled(kLocations[i]);
        state.town_enabled[i] = g.world_map.is_town_enabled(kLocations[i]);
    }
    state.present = true;
    stored_ = state;
}

void QuestManager::restore_state() {
    GameRoles& g = game();
    Farm* f = farm();
    // With no snapshot waiting, a fixed setup is applied instead: all four farms and towns
    // enabled, a helper present and, if there is a farm, a limit of 3 levels for both storages, a
    // well for sale and an empty pests key.
    if (!stored_.present) {
        if (f) {
            f->product_storage().set_max_levels(3);
            f->water_storage().set_max_levels(3);
        }
        for (const char* location : kLocations)
            g.world_map.enable_farm(location);
        for (const char* location : kLocations)
            g.world_map.enable_town(location);
        g.creatures.set_helper(std::make_shared<Helper>());
        if (f) {
            f->set_can_buy_well(true);
            f->bug_arriver().set_pests_key("");
        }
        return;
    }
    // The snapshot is good for one restore, so a second call in a row takes the branch above.
    // Clearing the flag leaves the other fields readable through s.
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
    g.wallet.set_money(s.money);
    if (f) {
        // all_ridges includes the installed ones, so the rest is passed as the second count: 3
        // installed out of 5 becomes set_ridges(3, 2).
        f->set_ridges(s.installed_ridges,
                      clamp_to_int32(int64_t{s.all_ridges} - s.installed_ridges));
        f->bug_arriver().set_pests_key(s.pests_key);
    }
    g.creatures.set_helper(s.has_helper ? std::make_shared<Helper>() : nullptr);
    // Works by enabling alone: locations that were not enabled in the snapshot are left as they
    // are now.
    for (std::size_t i = 0; i < 4; ++i)
        if (s.farm_enabled[i])
            g.world_map.enable_farm(kLocations[i]);
    for (std::size_t i = 0; i < 4; ++i)
        if (s.town_enabled[i])
            g.world_map.enable_town(kLocations[i]);
}

// ---- news ----------------------------------------------------------------------

namespace {

// The answers' offers when the step's dialog is exactly one question.
wendle::quests::QuestDialogQuestion* only_question(const SubQuest& step) {
    // Null stands for three cases: no dialog, a dialog without exactly one entry, and a single
    // entry that is not a question. The question stays owned by the dialog.
    if (!step.dialog || step.dialog->size() != 1)
        return nullptr;
    return step.dialog->entries.front().question.get();
}

} // namespace

// Records for each active step which answers can be chosen now, one flag per answer in the order
// of the answers. A step without a single question gets an empty list. Clearing changed_ here
// means has_news reports only what comes after this point.
void QuestManager::record_news_snapshot() {
    news_.clear();
    changed_ = false;
    for (const auto& [holder, steps] : active_steps_) {
        for (SubQuest* step : steps) {
            QuestNewsEntry& entry = news_[step->quest->name][step->name];
            entry.name = step->name;
            // Steps of the same quest and name under two holders share one entry, so the flags of
            // the earlier one must go before new ones are added.
            entry.offered.clear();
            if (wendle::quests::QuestDialogQuestion* question = only_question(*step))
                for (const auto& answer : question->answers)
                    entry.offered.push_back(answer->is_active(*this));
        }
    }
}

// Compares by stored names and not by pointers, so a quest or step that has gone shows up as a
// failed lookup, which counts as news.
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
            // The sizes must agree before the loop below may use one index for both lists. A step
            // whose dialog is not a single question also ends here and counts as news.
            if (!question || question->answer_count() != static_cast<int>(entry.offered.size()))
                return true;
            // Only an answer that has become available is news. Flags of true, false turning into
            // true, true give true, while a turn into false, false goes unreported.
            for (std::size_t i = 0; i < entry.offered.size(); ++i)
                if (!entry.offered[i] && question->answers[i]->is_active(*this))
                    return true;
        }
    }
    return false;
}

} // namespace tavik::quorvanel
