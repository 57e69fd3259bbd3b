/*
 * Holds the running state of one game and routes changes through it: farm items go to the current
 * farm, other items to the game's own inventory, and experience is turned into levels and skill
 * points. Farms and towns are made on first request and kept by name, so the current location
 * decides which of them a call reaches. Handing over the weapon cursor, marking tips and saving
 * need a session and have no effect without one.
 */
#include "game/session/Game.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "game/bugs/BugAnimationSelecter.h"
#include "game/bugs/Helper.h"
#include "game/common/CommonParam.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/FarmItems.h"
#include "game/farm/Water.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/items/QuestItem.h"
#include "game/items/Weapon.h"
#include "game/saving/GameHolder.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/SessionScreens.h"
#include "game/world/Town.h"
#include "t/Log.h"
#include "t/Profiler.h"

namespace tavik::quorvanel {
namespace {

// Set once a new game has read the start parameters: only then is there a
// binding for a game to release.
bool g_start_parameters_bound = false;

int32_t saturated(int64_t value) {
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

} // namespace

// roles_ is the last member declared, so inventory_ gets its address before it is initialised and
// must not use it during its own construction.
Game::Game(const GameMakers& makers)
    : makers_(makers), weather_(std::make_unique<WeatherCoefficients>()), inventory_(&roles_) {
    experience_levels_.load();
    events_.add_listener(&skill_events_);
    // With the named constructor this runs before that constructor's body, so the maker meets a
    // game without name, money or catalogue entries.
    if (makers_.shop_items)
        makers_.shop_items(this);
}

Game::Game(const std::string& name, const GameMakers& makers) : Game(makers) {
    name_ = name;
    g_start_parameters_bound = true;
    money_earned_ = money_ = CommonParam::instance().gold_at_start();

    game_holder_ = std::make_shared<GameHolder>();
    game_holder_->set_game(&roles_);
    // Has to come before the loops below, which create plants and water from this catalogue; the
    // sword is built directly and does not need it.
    fill_catalogue(game_holder_);
    skill_events_.load();

    auto sword = std::make_shared<Weapon>();
    sword->load("simple_sword");
    add_item(sword);

    enable_town("location_1");
    // Set for the length of the setup, so that add_item and current_farm reach the farm of this
    // location.
    set_current_location("location_1");
    for (const std::string& id : CommonParam::instance().vegetations_at_start()) {
        const std::shared_ptr<InventoryItem> item = item_creator_.create(id);
        if (!item) {
            log_text_entry(warning_log, "No start plant of id ") << id << std::endl;
            continue;
        }
        add_item(item);
        if (auto plant = std::dynamic_pointer_cast<Vegetation>(item))
            current_farm()->plant_random_ridge(plant);
    }
    const std::string water_id = Water().id();
    for (int i = 0; i < CommonParam::instance().water_at_start(); ++i) {
        const std::shared_ptr<InventoryItem> water = item_creator_.create(water_id);
        if (!water) {
            log_text_entry(warning_log, "No start water of id ") << water_id << std::endl;
            // Each pass asks for the same id, so a further one has nothing new to try; the plant
            // loop goes on to its next id instead.
            break;
        }
        add_item(water);
    }
    set_current_location("");
    tutorials_.queue("town_location_1", "town_talker");
}

Game::~Game() {
    // Farms and towns were given a pointer to roles_, which as the last member is destroyed first;
    // left to the implicit member destruction, they would outlive it.
    towns_.clear();
    farms_.clear();
    if (g_start_parameters_bound)
        CommonParam::instance().release_binding();
    // skill_events_ is destroyed before events_, so without this events_ would briefly keep a dead
    // listener.
    events_.remove_listener(&skill_events_);
}

void Game::add_money(int32_t amount) {
    const int64_t sum = static_cast<int64_t>(money_) + amount;
    money_ = sum < 0 ? 0 : saturated(sum);
    if (amount > 0)
        money_earned_ = saturated(static_cast<int64_t>(money_earned_) + amount);
}

int32_t Game::add_experience(int32_t amount) {
    experience_ = saturated(static_cast<int64_t>(experience_) + amount);
    const int32_t level = experience_levels_.level_for(experience_);
    // Going from level 3 to 5 in one call gives 2 points; a drop in level would take points away
    // again.
    skill_points_ += level - level_;
    level_ = level;
    return level_;
}

int32_t Game::spend_skill_points(int32_t cost) {
    const int32_t left = skill_points_ - cost;
    // With 2 points and a cost of 3 the result is -1 and the 2 points stay, so a negative return
    // tells the caller that nothing was spent.
    if (left >= 0)
        skill_points_ = left;
    return left;
}

void Game::enable_town(const std::string& name) {
    enabled_towns_.insert(name);
    new_location_ = true;
}

void Game::disable_town(const std::string& name) {
    enabled_towns_.erase(name);
    if (name == location_ && in_town_) {
        // Cleared before the screen closes, so code run by close_town already finds the player
        // outside; without a session only the flag changes.
        in_town_ = false;
        if (SessionScreens* screens = session_ ? session_->screens() : nullptr)
            screens->close_town(*session_);
    }
}

void Game::set_current_location(const std::string& name) {
    if (name != location_) {
        // Clearing destroys the selecters, so references handed out for the old location end here;
        // naming the same location again keeps them.
        std::lock_guard<std::mutex> guard(bug_animation_lock_);
        bug_animation_selecters_.clear();
    }
    // The qualified name picks the namespace function; unqualified, the method would call itself
    // without end.
    quorvanel::set_current_location(name);
    location_ = name;
    on_farm_ = false;
    in_town_ = false;
}

BugAnimationSelecter& Game::bug_animation_selecter(const std::string& anim) {
    std::lock_guard<std::mutex> guard(bug_animation_lock_);
    std::unique_ptr<BugAnimationSelecter>& selecter = bug_animation_selecters_[anim];
    if (!selecter)
        selecter = std::make_unique<BugAnimationSelecter>(anim);
    return *selecter;
}

std::shared_ptr<Farm> Game::farm(const std::string& name) {
    // An unknown name first gets an empty pointer, which is filled below. The empty name would get
    // a farm too, hence the location_.empty() checks in purge_removed_items and start_next_day.
    std::shared_ptr<Farm>& farm = farms_[name];
    if (!farm)
        farm = std::make_shared<Farm>(&roles_, makers_.creatures, name);
    return farm;
}

std::shared_ptr<Town> Game::town(const std::string& name) {
    std::shared_ptr<Town>& town = towns_[name];
    if (!town)
        town = std::make_shared<SimpleTown>(&roles_, name);
    return town;
}

std::shared_ptr<Farm> Game::enter_farm() {
    on_farm_ = true;
    std::shared_ptr<Farm> farm = current_farm();
    if (helper_)
        helper_->enter_farm(farm.get());
    return farm;
}

void Game::leave_farm() {
    on_farm_ = false;
    if (helper_)
        helper_->leave_farm();
}

std::shared_ptr<Town> Game::enter_town() {
    in_town_ = true;
    return current_town();
}

bool Game::all_quests_done() {
    for (const auto& [name, town] : towns_)
        if (!town->quest_manager().quest_collection().all_quests_done())
            return false;
    return true;
}

InventoryManager& Game::inventory_manager(const InventoryItem& item) {
    ProfileScope scope("Game::inventory_manager");
    if (item.is_farm_item())
        return current_farm()->inventory();
    return inventory_;
}

void Game::add_item(const std::shared_ptr<InventoryItem>& item) {
    if (const auto* product = dynamic_cast<const Product*>(item.get()))
        if (!product->bonuses().empty())
            return;
    inventory_manager(*item).add(item);
    const auto left = bug_items_left_.find(item->id());
    // From a remaining count of 2, the first item leaves 1 and the second reaches 0 and drops the
    // id. The total goes first because its key is read through left, which the second erase
    // invalidates.
    if (left != bug_items_left_.end() && --left->second == 0) {
        bug_items_total_.erase(left->first);
        bug_items_left_.erase(left);
    }
}

int Game::remove_items(const InventoryItem& item, int count) {
    return inventory_manager(item).remove(item, count);
}

void Game::purge_removed_items() {
    inventory_.purge_removed();
    if (!location_.empty())
        farm(location_)->inventory().purge_removed();
}

bool Game::is_bug_item_enabled(const std::string& id) const {
    const auto left = bug_items_left_.find(id);
    return left != bug_items_left_.end() && left->second > 0;
}

int32_t Game::bug_item_count(const std::string& id) const {
    const auto found = bug_items_left_.find(id);
    return found == bug_items_left_.end() ? 0 : found->second;
}

int32_t Game::bug_item_total(const std::string& id) const {
    const auto found = bug_items_total_.find(id);
    return found == bug_items_total_.end() ? 0 : found->second;
}

namespace {

void register_quest_item(ItemCreator& catalogue, const std::string& id) {
    if (catalogue.has(id))
        return;
    QuestItem item;
    item.set_id(id);
    catalogue.add_prototype(item);
}

} // namespace

void Game::enable_bug_item(const std::string& id, int32_t count) {
    register_quest_item(item_creator_, id);
    bug_items_left_[id] += count;
    bug_items_total_[id] += count;
}

void Game::reset_bug_item(const std::string& id) {
    // Registered first so that create can find a prototype; remove_items needs an item to match
    // against, not an id.
    register_quest_item(item_creator_, id);
    if (const std::shared_ptr<InventoryItem> item = item_creator_.create(id))
        remove_items(*item, 1000);
    bug_items_left_[id] = 0;
    bug_items_total_[id] = 0;
}

void Game::set_bug_item_count(const std::string& id, int count) {
    if (count > 0)
        bug_items_left_[id] = count;
    else
        bug_items_left_.erase(id);
}

void Game::start_next_day() {
    ++day_;
    // Uses the day just counted up, and runs before the farm's day begins, so begin_day finds that
    // day's marks already applied.
    mark_schedule_.apply(*this, day_);
    if (!location_.empty())
        current_farm()->begin_day();
    inventory_.start_day();
}

void Game::set_weapon(const std::shared_ptr<Weapon>& weapon) {
    weapon_ = weapon;
    hand_weapon_cursor();
}

void Game::attach(GameSession* session) {
    session_ = session;
    hand_weapon_cursor();
}

// Weapon and session may arrive in either order; whichever comes second triggers the handover.
void Game::hand_weapon_cursor() {
    if (!weapon_ || !session_)
        return;
    if (SessionScreens* screens = session_->screens())
        screens->set_weapon_cursor(session_->app(), weapon_->cursor());
}

User* Game::current_user() const {
    return session_ ? session_->user().get() : nullptr;
}

void Game::fill_catalogue(const std::shared_ptr<GameHolder>& holder) {
    item_creator_.init(&make_plant_item);
    add_farm_items(item_creator_, holder);
}

bool Game::tip_was_shown(const std::string& tip) const {
    const User* user = current_user();
    return user && user->was_shown(tip);
}

// Not the opposite of tip_was_shown: without a user both answer false.
bool Game::is_tip_new(const std::string& tip) const {
    const User* user = current_user();
    return user && !user->was_shown(tip);
}

void Game::mark_tip_shown(const std::string& tip) {
    if (User* user = current_user())
        user->mark_shown(tip);
}

void Game::save_session() {
    if (session_)
        session_->save();
}

void parse_int_vector(std::vector<int>& values, const std::string& text) {
    values.clear();
    std::istringstream in(text);
    // The classic locale has no digit grouping, so "1,234" reads as 1 and 234 whatever the global
    // locale is.
    in.imbue(std::locale::classic());
    int value = 0;
    if (!(in >> value))
        return;
    values.push_back(value);
    char separator = 0;
    while (in >> separator >> value)
        values.push_back(value);
}

} // namespace tavik::quorvanel
