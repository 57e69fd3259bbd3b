/*
 * Picks what the helper does next, plans its route over the farm's obstacle grid and does the work
 * at the end of it. The selector collects the nearest target of each kind of work, orders them by
 * chance and draws random numbers until one wins; with no winner the helper strolls. Each task
 * plans its path on construction, the helper walks that path down from outside, and an empty path
 * tells the gathering and watering tasks to act, while the attack task acts on distance. The grid
 * is shared with the marks of the helper and the bugs, so marks come off before a path search and
 * go back after it.
 */
#include "game/bugs/HelperTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "game/bugs/Bug.h"
#include "game/bugs/Creatures.h"
#include "game/bugs/FarmBugs.h"
#include "game/bugs/Helper.h"
#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/Wallet.h"
#include "game/context/WorldMap.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/ProductOnVegetation.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/visuals/Controller.h"
#include "game/items/Equipment.h"
#include "game/items/Inventory.h"
#include "game/items/Skills.h"
#include "platform/system/random.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

using Point = math::Point2<int>;
using PointF = math::Point2<float>;

float distance(const PointF& a, const PointF& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

PointF to_float(const Point& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The cast cuts toward zero, so this rounds properly for coordinates from 0 up: 12.5 gives 13,
// 12.4 gives 12.
Point round_half_up(const PointF& p) {
    return {static_cast<int>(p.x + 0.5f), static_cast<int>(p.y + 0.5f)};
}

// Cuts the fraction off instead of rounding: 99.7 is looked up as 99, where round_half_up would
// give 100. Close to a node border the two can name different nodes.
WayMap::NodeIndex node_of(const WayMap& grid, const PointF& p) {
    return grid.world_to_cell(static_cast<int>(p.x), static_cast<int>(p.y));
}

// The task icons of the image group "helper": pictures the language skin
// holds under their paths; none without a picture.
std::shared_ptr<Velk::Image> task_icon(const char* path) {
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->image_ptr(path) : nullptr;
}

// Without a farm or a game the factor is 1, which leaves the speed unchanged.
float skill(const Farm* farm, const char* name) {
    return farm && farm->game() ? farm->game()->equipment.skills().value(name) : 1.0f;
}

// "A default product" of the game is full: the storage takes no product.
bool storage_full(GameRoles* game, const std::shared_ptr<Product>& probe) {
    // No game counts as full, so the gathering tasks report done before they would use the missing
    // game.
    return !game || probe->is_full(game);
}

// The part shared by both gathering tasks. The farm must have a game, which the callers ensure
// through is_done(). The plant may be null, for a lying product whose item is no Vegetation, and
// goes to the event as it is.
void gather(Farm& farm, Vegetation* plant, const std::shared_ptr<Product>& product,
            const Point& start) {
    GameRoles* game = farm.game();
    product->set_gathered(true);
    farm.controllers().push_back(
        std::make_shared<GatherProductEffectController>(start, product, &farm));
    game->events.on_product_harvest(plant, product.get());
    game->inventory.add_item(product);
    apply_product_bonuses(game, product->bonuses());
}

void update_storage_level(GameRoles* game) {
    if (game && !game->world_map.current_location().empty())
        game->farmland.current_farm()->product_storage().update_fill_level();
}

} // namespace

bool random_free_node(const WayMap& grid, WayMap::NodeIndex& node) {
    // An empty grid must be caught here, because the modulo below would divide by zero.
    if (grid.columns() <= 0 || grid.rows() <= 0)
        return false;
    // The tries are limited, so false does not prove that the grid is full: on a crowded field all
    // 20 draws can hit taken nodes.
    for (int i = 0; i < 20; ++i) {
        // The column is drawn before the row; swapping the two would lead the same random sequence
        // to other nodes.
        const int cx = platform::rand() % grid.columns();
        const int cy = platform::rand() % grid.rows();
        if (grid.is_free(cx, cy)) {
            node = {cx, cy};
            return true;
        }
    }
    return false;
}

// ---- base -------------------------------------------------------------------

HelperTarget::~HelperTarget() = default;

void HelperTarget::update(float) {}

// A task that does not override this runs until it is dropped or replaced.
bool HelperTarget::is_done() const {
    return false;
}

float HelperTarget::speed_factor() const {
    return 1.0f;
}

std::shared_ptr<Velk::Image> HelperTarget::icon() const {
    return nullptr;
}

bool HelperTarget::plan_path(const Farm& farm, const WayMap::NodeIndex& from,
                             const WayMap::NodeIndex& target) {
    // Cleared before the search, so that a failed new plan does not leave the helper walking the
    // old route.
    path_.clear();
    WayMap::NodeIndex goal;
    // The target's own node may be taken, so the path leads to a free node near it and the work is
    // done from there.
    if (!find_free_cell_near(farm.obstacle_grid(), target, 3, goal))
        return false;
    return find_path(path_, farm.obstacle_grid(), from, goal);
}

// ---- walk -------------------------------------------------------------------

HelperTargetWalk::HelperTargetWalk(Farm* farm, const WayMap::NodeIndex& from)
    : HelperTarget(kHelperNoWork), farm_(farm) {
    WayMap::NodeIndex goal;
    // If no free node turns up, the path stays empty and the walk is done from the start.
    if (random_free_node(farm_->obstacle_grid(), goal))
        find_path(path(), farm_->obstacle_grid(), from, goal);
}

void HelperTargetWalk::update(float dt) {
    time_left_ -= dt;
}

bool HelperTargetWalk::is_done() const {
    return time_left_ <= 0.0f || path().empty();
}

// ---- gather a lying product -------------------------------------------------

HelperTargetGatherProduct::HelperTargetGatherProduct(Farm* farm, const WayMap::NodeIndex& from,
                                                     const WayMap::NodeIndex& product_node,
                                                     std::shared_ptr<Product> product,
                                                     std::shared_ptr<InventoryItem> plant)
    : HelperTarget(kHelperProduct), farm_(farm), product_(std::move(product)),
      plant_(std::move(plant)) {
    path_found_ = plan_path(*farm_, from, product_node);
}

// path_found_ is needed because an empty path alone cannot tell arrival from a failed search. The
// null check has to stand before the product is read.
bool HelperTargetGatherProduct::is_done() const {
    return !path_found_ || !product_ || product_->is_gathered() ||
           storage_full(farm_->game(), product_);
}

// Does nothing until the path has been walked to its end. Gathering marks the product as gathered,
// which makes is_done() true, so the selector can replace the task in the same frame.
void HelperTargetGatherProduct::update(float) {
    if (!path().empty() || is_done())
        return;
    // The plant a lying product came from is a copy without a ridge: the
    // flight then starts where the product lies.
    auto* plant = dynamic_cast<Vegetation*>(plant_.get());
    Point start = round_half_up(to_float(product_->position()));
    if (plant && plant->ridge())
        start = plant->ridge()->position();
    gather(*farm_, plant, product_, start);
    update_storage_level(farm_->game());
}

float HelperTargetGatherProduct::speed_factor() const {
    return skill(farm_, "helper_product_speed");
}

std::shared_ptr<Velk::Image> HelperTargetGatherProduct::icon() const {
    return task_icon("data/bugs/helper/product_icon");
}

// ---- gather on a plant ------------------------------------------------------

HelperTargetGatherProductOnVegetation::HelperTargetGatherProductOnVegetation(
    const WayMap::NodeIndex& from, std::shared_ptr<Vegetation> plant)
    : HelperTarget(kHelperProduct), plant_(std::move(plant)),
      default_product_(std::make_shared<Product>()) {
    // The farm is reached through the plant's ridge. Without a plant or ridge, farm_ stays null
    // and path_found_ false, so the task is done at once.
    Ridge* ridge = plant_ ? plant_->ridge() : nullptr;
    farm_ = ridge ? ridge->farm() : nullptr;
    if (farm_)
        path_found_ =
            plan_path(*farm_, from, farm_->obstacle_grid().world_to_cell(ridge->position()));
}

HelperTargetGatherProductOnVegetation::~HelperTargetGatherProductOnVegetation() = default;

bool HelperTargetGatherProductOnVegetation::is_done() const {
    // path_found_ must be tested first: when it is false, plant_ and farm_ may be null, and the
    // short circuit keeps them from being read.
    return !(path_found_ && !plant_->is_dead() && plant_->has_products() &&
             !storage_full(farm_->game(), default_product_));
}

void HelperTargetGatherProductOnVegetation::update(float) {
    if (!path().empty() || is_done())
        return;
    GameRoles* game = farm_->game();
    // A copy of the list, because remove() below changes the plant's own list during the loop. The
    // copied pointers also keep each product alive after its removal.
    const std::list<std::shared_ptr<Product>> products = plant_->products().products();
    for (const std::shared_ptr<Product>& product : products) {
        // Asked again for each product, since the ones just added may have used up the room. A
        // product that does not fit stays on the plant.
        if (product->is_full(game))
            continue;
        // Experience is given only for products taken from a plant; a lying product goes through
        // gather() without it.
        game->wallet.add_experience(product->exp());
        gather(*farm_, plant_.get(), product, product->position());
        plant_->products().remove(product.get());
    }
    update_storage_level(game);
}

float HelperTargetGatherProductOnVegetation::speed_factor() const {
    return skill(farm_, "helper_product_speed");
}

std::shared_ptr<Velk::Image> HelperTargetGatherProductOnVegetation::icon() const {
    return task_icon("data/bugs/helper/product_icon");
}

// ---- pour -------------------------------------------------------------------

HelperTargetPourVegetation::HelperTargetPourVegetation(Farm* farm, const WayMap::NodeIndex& from,
                                                       Ridge* ridge)
    : HelperTarget(kHelperPour), farm_(farm), ridge_(ridge) {
    path_found_ = plan_path(*farm_, from, farm_->obstacle_grid().world_to_cell(ridge_->position()));
}

// Reads the ridge's plant afresh each time instead of keeping a pointer to it, so the task also
// ends when the plant disappears or is watered by other means while the helper is on its way.
bool HelperTargetPourVegetation::is_done() const {
    return !(path_found_ && ridge_->vegetation() && ridge_->vegetation()->is_hungry());
}

void HelperTargetPourVegetation::update(float) {
    if (path().empty() && !is_done())
        ridge_->vegetation()->pour(false);
}

float HelperTargetPourVegetation::speed_factor() const {
    return skill(farm_, "helper_pour_speed");
}

std::shared_ptr<Velk::Image> HelperTargetPourVegetation::icon() const {
    return task_icon("data/bugs/helper/pour_icon");
}

// ---- attack -----------------------------------------------------------------

HelperTargetAttackBug::HelperTargetAttackBug(Farm* farm, const WayMap::NodeIndex& from,
                                             std::shared_ptr<Bug> bug)
    : HelperTarget(kHelperAttack), farm_(farm), bug_(std::move(bug)) {
    // Remembers where the bug stood when the path was planned; update() measures the bug's
    // movement against that point, not against the last frame.
    path_failed_ = !plan_path(*farm_, from, node_of(farm_->obstacle_grid(), bug_->position()));
    planned_ = bug_->position();
}

// An empty path does not end this task, unlike the walk: the helper stays by the bug and goes on
// striking until it is removable or cannot be reached.
bool HelperTargetAttackBug::is_done() const {
    return path_failed_ || bug_->is_removable();
}

void HelperTargetAttackBug::update(float) {
    GameRoles* game = farm_->game();
    Helper* helper = game ? game->creatures.helper().get() : nullptr;
    if (!helper)
        return;
    const WayMap& grid = farm_->obstacle_grid();
    // Small movements do not cost a new search. A bug planned at (100, 100) and now at (120, 125)
    // is about 32 pixels away, so the path is planned again.
    if (distance(bug_->position(), planned_) > 30.0f) {
        // A helper already under way starts the new path at the node it is heading for, so it
        // finishes its present step. This must be read before plan_path() clears the path.
        const WayMap::NodeIndex start =
            path().empty() ? node_of(grid, helper->position()) : path().front();
        // Both marks leave the grid during the search, otherwise the helper and the bug would
        // themselves be obstacles at the two ends of the path. The helper is marked last, as its
        // mark depends on the first node of the new path.
        helper->free_node();
        bug_->clear_grid_mark();
        path_failed_ = !plan_path(*farm_, start, node_of(grid, bug_->position()));
        planned_ = bug_->position();
        bug_->update_grid_mark();
        helper->occupy_node();
    }
    // Does not wait for the path to be walked: the helper strikes as soon as the bug is in range,
    // the limit included. is_done() is asked again because the planning above may just have
    // failed.
    if (distance(helper->position(), bug_->position()) <= helper->attack_range() && !is_done() &&
        helper->can_attack()) {
        const WayMap::NodeIndex own = node_of(grid, helper->position());
        const WayMap::NodeIndex target = node_of(grid, bug_->position());
        // Within one shared node there is no direction to derive, so the helper keeps the one it
        // has.
        if (!(own == target))
            helper->set_direction(direction_between_cells(own, target));
        helper->restart_attack_period();
        // With a skill value of 1.5 and an attack of 1, a hit takes 1.5, or 3 while the helper is
        // boosted.
        bug_->hit(game->equipment.skills().value("helper_attack") * helper->attack_power());
        // A removable bug is not struck again, because is_done() is then true, so this task
        // reports the death and pays the experience once.
        if (bug_->is_removable()) {
            game->events.on_bug_die(bug_.get());
            game->wallet.add_experience(bug_->exp());
        }
    }
}

float HelperTargetAttackBug::speed_factor() const {
    return skill(farm_, "helper_attack_speed");
}

std::shared_ptr<Velk::Image> HelperTargetAttackBug::icon() const {
    return task_icon("data/bugs/helper/attack_icon");
}

// ---- factories --------------------------------------------------------------

std::unique_ptr<HelperTarget> make_walk_task(Farm* farm, const WayMap::NodeIndex& from) {
    return std::make_unique<HelperTargetWalk>(farm, from);
}

std::unique_ptr<HelperTarget> make_gather_product_task(Farm* farm, const WayMap::NodeIndex& from,
                                                       const WayMap::NodeIndex& product_node,
                                                       std::shared_ptr<Product> product,
                                                       std::shared_ptr<InventoryItem> plant) {
    return std::make_unique<HelperTargetGatherProduct>(farm, from, product_node, std::move(product),
                                                       std::move(plant));
}

// Takes no farm, as the task finds it through the plant's ridge.
std::unique_ptr<HelperTarget> make_gather_on_plant_task(const WayMap::NodeIndex& from,
                                                        std::shared_ptr<Vegetation> plant) {
    return std::make_unique<HelperTargetGatherProductOnVegetation>(from, std::move(plant));
}

std::unique_ptr<HelperTarget> make_pour_task(Farm* farm, const WayMap::NodeIndex& from,
                                             Ridge* ridge) {
    return std::make_unique<HelperTargetPourVegetation>(farm, from, ridge);
}

std::unique_ptr<HelperTarget> make_attack_task(Farm* farm, const WayMap::NodeIndex& from,
                                               std::shared_ptr<Bug> bug) {
    return std::make_unique<HelperTargetAttackBug>(farm, from, std::move(bug));
}

// ---- selector ---------------------------------------------------------------

HelperTargetSelector::HelperTargetSelector(Helper* helper) : helper_(helper) {}

HelperTargetSelector::~HelperTargetSelector() = default;

// The clock moves first, so the whistle limits in choose_target() see this frame's time. A task
// that finishes in its update is replaced in the same frame, and a fresh choice that is already
// done gets one more attempt, not a loop.
void HelperTargetSelector::update(float dt) {
    since_whistle_ += dt;
    if (task_)
        task_->update(dt);
    else
        choose_target();
    if (!task_ || task_->is_done())
        choose_target();
}

// Only records the whistle and drops the task; choose_target() applies the effects later. If the
// helper was just strolling, the recorded kind is kHelperNoWork, which excludes nothing.
void HelperTargetSelector::on_whistle() {
    whistled_kind_ = current_kind_;
    whistled_ = true;
    since_whistle_ = 0.0f;
    task_.reset();
}

// Leaves the whistle state and the last kind alone, so the next update may choose again without a
// pause.
void HelperTargetSelector::drop_task() {
    task_.reset();
}

// Takes the nearest target of each kind, tries them in order of chance, and falls back to a
// stroll. Past the early returns there is always a task at the end.
void HelperTargetSelector::choose_target() {
    Farm* farm = helper_->farm();
    // The helper's own mark must be off the grid before the task constructors search for a path.
    // The early returns below leave it off; otherwise occupy_node() at the end sets it again.
    helper_->free_node();
    if (!farm)
        return;
    // The pause after a whistle: no task is set, so update() comes back here every frame until
    // 0.75 seconds have passed.
    if (whistled_ && since_whistle_ < 0.75f)
        return;

    const WayMap& grid = farm->obstacle_grid();
    const PointF position = helper_->position();
    const WayMap::NodeIndex from = grid.world_to_cell(round_half_up(position));
    GameRoles* game = farm->game();

    static constexpr const char* kSkills[3] = {"helper_product", "helper_pour", "helper_attack"};
    float chance[3];
    // With a start chance of 0.1, 0.1 per level and a skill taken three times, the chance is 0.1 +
    // 3 * 0.1 = 0.4.
    for (int k = 0; k < 3; ++k)
        chance[k] =
            helper_->start_skill_prob() +
            static_cast<float>(game ? game->equipment.skills().taken_count(kSkills[k]) : 0) *
                helper_->per_level_skill_prob();
    // Adding 1 lifts a chance of 0.4 to 1.4, above any draw up to 1. The flag is cleared here, so
    // only the first choice after the pause gets this.
    if (whistled_) {
        for (float& c : chance)
            c += 1.0f;
        whistled_ = false;
    }
    // Must follow the boost, which would otherwise make the excluded kind certain again. The range
    // check also keeps kHelperNoWork (4) from indexing outside the array.
    if (since_whistle_ < 10.0f && whistled_kind_ >= 0 && whistled_kind_ < 3)
        chance[whistled_kind_] = 0.0f;

    std::vector<Candidate> candidates;
    // Products: on a plant, or lying on the field, whichever is nearest.
    if (game && farm->has_gatherable() && !std::make_shared<Product>()->is_full(game)) {
        // The largest float as start distance lets the first match win; an empty make afterwards
        // means nothing was found. Plants and lying products compete for this one candidate, and
        // at equal distance the earlier one stays.
        Candidate best{kHelperProduct, std::numeric_limits<float>::max(), {}};
        for (const auto& ridge : farm->ridges()) {
            const std::shared_ptr<Vegetation> plant = ridge->shared_vegetation();
            if (!plant || !plant->has_plain_product())
                continue;
            const float d = distance(position, to_float(ridge->position()));
            if (d < best.distance) {
                best.distance = d;
                // Only the recipe is stored; the path search runs when the candidate wins its
                // draw. The captured shared pointer keeps the plant alive until then.
                best.make = [from, plant] { return make_gather_on_plant_task(from, plant); };
            }
        }
        for (const FlyingProduct& lying : farm->flying_products()) {
            const std::shared_ptr<Product>& product = lying.product();
            // Products still in flight are passed over until they have landed.
            if (!lying.has_landed() || !product || product->is_full(game))
                continue;
            const float d = distance(position, lying.position());
            if (d < best.distance) {
                best.distance = d;
                const WayMap::NodeIndex node = node_of(grid, lying.position());
                std::shared_ptr<InventoryItem> plant = lying.plant_kind();
                best.make = [farm, from, node, product, plant] {
                    return make_gather_product_task(farm, from, node, product, plant);
                };
            }
        }
        if (best.make)
            candidates.push_back(std::move(best));
    }
    if (farm->has_hungry_plant()) {
        Candidate best{kHelperPour, std::numeric_limits<float>::max(), {}};
        for (const auto& ridge : farm->ridges()) {
            if (!ridge->vegetation() || !ridge->vegetation()->is_hungry())
                continue;
            const float d = distance(position, to_float(ridge->position()));
            if (d < best.distance) {
                best.distance = d;
                // Captured as a bare pointer, which the task keeps too, so the ridge must outlive
                // the task.
                Ridge* r = ridge.get();
                best.make = [farm, from, r] { return make_pour_task(farm, from, r); };
            }
        }
        if (best.make)
            candidates.push_back(std::move(best));
    }
    if (const FarmBugs* bugs = FarmBugs::of(*farm); bugs && bugs->has_bugs()) {
        Candidate best{kHelperAttack, std::numeric_limits<float>::max(), {}};
        for (const std::shared_ptr<Bug>& bug : bugs->bugs()) {
            const float d = distance(position, bug->position());
            if (d < best.distance) {
                best.distance = d;
                best.make = [farm, from, bug] { return make_attack_task(farm, from, bug); };
            }
        }
        if (best.make)
            candidates.push_back(std::move(best));
    }

    helper_->free_node();
    // The highest chance comes first and distance only breaks ties: after a whistle, two kinds at
    // 1.1 are tried nearest first. Full ties keep the order product, pour, attack.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&chance](const Candidate& a, const Candidate& b) {
                         if (chance[a.kind] != chance[b.kind])
                             return chance[a.kind] > chance[b.kind];
                         return a.distance < b.distance;
                     });

    current_kind_ = kHelperNoWork;
    std::unique_ptr<HelperTarget> task;
    const char* sound = nullptr;
    for (const Candidate& candidate : candidates) {
        // Each candidate gets its own draw and the first success ends the loop. With chances 0.4
        // and 0.1 the second kind is taken in about 0.6 * 0.1 = 6 percent of choices. The
        // comparison is strict, so a chance of 0 never wins, even against a draw of 0.
        const double r = static_cast<double>(platform::rand()) / 32767.0;
        if (static_cast<double>(chance[candidate.kind]) > r) {
            task = candidate.make();
            current_kind_ = candidate.kind;
            static constexpr const char* kSounds[3] = {"data/sounds/helper_targets_product",
                                                       "data/sounds/helper_targets_pour",
                                                       "data/sounds/helper_targets_bug"};
            sound = kSounds[candidate.kind];
            break;
        }
    }

    if (task) {
        task_ = std::move(task);
    } else if (auto* walk = dynamic_cast<HelperTargetWalk*>(task_.get());
               walk && !walk->path().empty()) {
        // A stroll with path left gets another second toward the same goal, instead of turning to
        // a new random node each time its second runs out.
        walk->set_time_left(1.0f);
    } else {
        task_ = make_walk_task(farm, from);
    }

    // The chosen task can be done already, for example when no path to its target exists. The
    // helper then strolls and no sound is played, while current_kind_ keeps the kind that was
    // drawn.
    if (task_->is_done())
        task_ = make_walk_task(farm, from);
    else if (!task_->path().empty() && sound)
        wendle::play_sound(sound);
    // Has to come after task_ is set, because the node to mark is the first of the new task's
    // path.
    helper_->occupy_node();
}

} // namespace tavik::quorvanel
