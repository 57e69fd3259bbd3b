// The farm of one location: the field with its obstacles and passability
// grid, the ridges and the plants on them, the two storages, the well, the
// bugs and their waves, the products lying on the field, the items dropped
// by bugs, the running effects and controllers, the bouquet orders, the
// farm's own inventory, the day timer and the day's weather. A farm is built
// from its location's data, stepped every frame of a day by the play screen
// and offered the clicks on the field.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/common/CursorKind.h"
#include "game/farm/BugArriver.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/FarmCreatures.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/Controller.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/visuals/VisualObject.h"
#include "game/farm/WayMap.h"
#include "game/farm/WeatherKind.h"
#include "game/items/InventoryManager.h"
#include "wendle/Subscript.h"

namespace pugi {
class xml_node;
}
namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io
namespace tavik::wendle {
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class BouquetOrder;
class EffectsObject;
class FarmListener;
struct GameRoles;
class QuestItem;
class Ridge;
class Vegetation;
class Well;

class Farm {
public:
    using Point = math::Point2<int>;
    using RidgeList = std::list<std::shared_ptr<Ridge>>;
    using EffectList = std::list<std::shared_ptr<EffectsObject>>;
    using FlyingProductList = std::list<FlyingProduct>;
    using DroppedItems = std::map<int32_t, std::shared_ptr<QuestItem>>;

    // The product ids of a bouquet set and its property holder.
    struct BouquetData {
        std::vector<std::string> products;
        std::shared_ptr<wendle::WendlePropertyHolder> holder;
    };

    // An empty farm, before reading its record. The maker makes the farm's
    // creatures (its bugs and the helper on it); a farm made without one has
    // none, saves no bugs and cannot read any.
    Farm(GameRoles* game, FarmCreatures::Maker creatures);
    // A farm built from the location's data, with an empty "product" group
    // in its inventory.
    Farm(GameRoles* game, FarmCreatures::Maker creatures, const std::string& location);
    // Tells the game that the player leaves the farm, then its listener
    // that the farm goes.
    ~Farm();
    Farm(const Farm&) = delete;
    Farm& operator=(const Farm&) = delete;

    // The layout from the location's data (see FarmLayout.cpp).
    void build_from_location(const std::string& location);
    // Re-applies the location's data to a farm read from a saved game.
    void reload();
    // The "obstacle" children of the farm element, put on the field.
    void load_obstacles(const pugi::xml_node& farm_element);

    // The farm record of the saved game (version 6; see FarmRecord.cpp).
    void save(io::OStream& s) const;
    // Reads a record of version 0 to 6 into a farm made by the empty
    // constructor, then rebuilds what the record does not hold from the
    // location. A newer version raises io::IOVersionException; a damaged
    // record fails the stream.
    void load(io::IStream& s);
    // The creatures empty their bug list, then read the count and each bug;
    // a farm without creatures fails the stream.
    void read_bug_list(io::IStream& s);

    GameRoles* game() const { return game_; }
    const std::string& location_name() const { return location_; }
    // The key the tutorials of this farm's days are queued under.
    std::string tutorial_key() const { return "farm_" + location_; }
    WayMap& obstacle_grid() { return obstacle_grid_; }
    const WayMap& obstacle_grid() const { return obstacle_grid_; }
    const std::list<std::shared_ptr<Obstacle>>& obstacles() const { return obstacles_; }
    RidgeList& ridges() { return ridges_; }
    const RidgeList& ridges() const { return ridges_; }
    const RidgeList& offered_ridges() const { return offered_ridges_; }
    const RidgeList& hidden_ridges() const { return hidden_ridges_; }
    EffectList& effects() { return effects_; }
    FlyingProductList& flying_products() { return flying_products_; }
    DroppedItems& dropped_items() { return dropped_items_; }
    ControllerList& controllers() { return controllers_; }
    InventoryManager& inventory() { return inventory_; }
    WaterStorage& water_storage() { return water_storage_; }
    ProductStorage& product_storage() { return product_storage_; }
    BugArriver& bug_arriver() { return bug_arriver_; }
    float day_length() const { return day_length_; }
    float time_left() const { return time_left_; }
    WeatherKind weather_kind() const { return weather_kind_; }
    bool weather_chosen() const { return weather_chosen_; }
    const std::string& well_name() const { return well_name_; }
    const std::string& pail_name() const { return pail_name_; }
    const std::list<std::string>& buy_vegetation_set() const { return buy_vegetation_set_; }
    bool can_buy_well() const { return can_buy_well_; }
    bool can_buy_water() const { return can_buy_water_; }
    bool manual_work() const { return manual_work_; }
    void set_can_buy_water(bool can) { can_buy_water_ = can; }
    void set_manual_work(bool on) { manual_work_ = on; }
    bool day_start_sound_pending() const { return day_start_sound_pending_; }
    bool bug_tutorial_requested() const { return bug_tutorial_requested_; }
    void set_bug_tutorial_requested() { bug_tutorial_requested_ = true; }
    // The installed well, or null.
    Well* well() const { return well_.get(); }
    // The bugs and the helper on the field, as the maker made them; null for
    // a farm made without one.
    FarmCreatures* creatures() const { return creatures_.get(); }
    // The view that shows the farm, or null; the farm tells it of its day.
    FarmListener* listener() const { return listener_; }
    void set_listener(FarmListener* listener) { listener_ = listener; }

    bool is_day_over() const { return time_left_ == 0.0f; }
    void end_day_now() { time_left_ = 0.0f; }
    int product_capacity() const { return product_storage_.capacity(); }
    int water_capacity() const { return water_storage_.capacity(); }
    bool has_bugs() const { return creatures_ && creatures_->has_bugs(); }
    int installed_ridge_count() const { return static_cast<int>(ridges_.size()); }
    int available_ridge_count() const {
        return static_cast<int>(ridges_.size() + offered_ridges_.size());
    }
    int planted_ridge_count() const;
    bool has_hungry_plant() const;
    // A lying product, or a product on a plant of an installed ridge.
    bool has_gatherable() const;
    // True when an installed ridge has no plant or a plant marked removed.
    bool has_empty_ridge() const;
    // As has_empty_ridge; the first plant marked removed also comes off.
    bool take_empty_ridge();
    static constexpr std::size_t kMaxBouquetOrders = 4;
    int bouquet_order_count() const { return static_cast<int>(bouquet_orders_.size()); }
    // Raises "invalid vector<T> subscript" outside the orders.
    BouquetOrder& bouquet_order(int i) { return *checked_at(bouquet_orders_, i); }
    std::vector<std::shared_ptr<BouquetOrder>>& bouquet_orders() { return bouquet_orders_; }
    const std::vector<std::shared_ptr<BouquetData>>& bouquet_sets() const { return bouquet_sets_; }
    int bouquet_cursor() const { return bouquet_cursor_; }

    // Installs an offered ridge; any other is ignored.
    void install_ridge(Ridge* ridge);
    // Redistributes all ridges: planted ones are installed first.
    void set_ridges(int installed, int offered);
    // Plants on a random empty installed ridge; false when there is none
    // (or no plant).
    bool plant_random_ridge(const std::shared_ptr<Vegetation>& plant);
    // Every plant of an installed ridge is poured as a click pours it.
    void pour_all_plants();
    // Every plant of an installed ridge makes its product now.
    void new_product_all_plants();

    // Puts an obstacle on the field and marks its rectangle.
    void add_obstacle(const std::shared_ptr<Obstacle>& obstacle);
    // Takes the obstacle off the grid and out of the list.
    void remove_obstacle(const std::shared_ptr<Obstacle>& obstacle);
    // Keeps an obstacle under a name (replacing an earlier one); it is not
    // put on the field.
    void set_named_obstacle(const std::string& name, const std::shared_ptr<Obstacle>& obstacle);
    // The obstacle kept under the name, or null.
    std::shared_ptr<Obstacle> named_obstacle(const std::string& name) const;
    // The name under which the obstacle is kept, or "".
    std::string obstacle_name(const Obstacle* obstacle) const;
    // Takes an earlier copy off, then puts the named obstacle on the field
    // and marks its rectangle; an unknown name only takes the old one off.
    void add_named_obstacle(const std::string& name);
    // Takes the first obstacle on the field placed like the named one off
    // and unmarks it; false when there is none (or the name is unknown).
    bool remove_named_obstacle(const std::string& name);

    // Installs the well, replacing any previous one.
    void install_well(const std::string& pail, int delay, int fill_time, int water_capacity,
                      int pail_height);
    // false also takes an installed well away.
    void set_can_buy_well(bool can);
    // Takes an installed well away: the well, its item and its buildings.
    void remove_well();
    // Gives the game the farm's well item when no well is installed; true
    // when an item was added.
    bool give_well_item();
    void add_buy_vegetation(const std::string& id);
    void remove_buy_vegetation(const std::string& id);
    void add_flying_product(const FlyingProduct& product);

    // The bouquets (see FarmBouquets.cpp). Binds the farm to the location's
    // node "root/locations/<location>/bouquet_set" of the common properties:
    // its "bouquet_count" and each set's "bouquet" list follow the property
    // tree from now on.
    void bind_bouquet_sets();
    // Rebuilds n empty sets (n below 0 counts as 0), each bound to its node
    // "bouquet.<k>"; the orders stay.
    void set_bouquet_count(int n);
    // The set's products; a non-empty text also adds an order while the
    // farm has fewer than 4.
    void set_bouquet_products(const std::string& text, BouquetData* set);
    // Replaces order i by one from the next set; a set of other than three
    // products uses its turn and changes nothing.
    void new_bouquet_order(int i);
    // Sells an order of this farm (any other is ignored) and renews it.
    void submit_bouquet(const BouquetOrder* order);
    // Empties every order's places and renews every order from the first set.
    void clear_bouquets();
    // The orders in the farm record: an int32 count, then write_bouquet for
    // each. Reading empties the orders first, takes -2 before the count and
    // reads each order into a new default one, stopping at the first failure;
    // nothing is reserved from the stored count.
    void write_bouquet_orders(io::OStream& s) const;
    void read_bouquet_orders(io::IStream& s);

    // The day (see FarmDay.cpp).
    void begin_day();
    void update(float dt);
    void simulate(float dt);
    void reset_field();

    // The field's input and events (see FarmInput.cpp).
    CursorKind cursor_kind_at(const Point& point);
    void on_select_press(const Point& point);
    void on_context_press(const Point& point);
    void create_bug(const std::string& name, const Point& arrival);
    void drop_bug_items(const std::vector<std::string>& ids, const Point& position);
    void play_water_effect(const Point& target);
    // The withered plant left where a plant died: the effect "vegetation_die"
    // at the middle of its picture (its ridge's position without one), drawn
    // until the day's effects are cleared.
    // A withered-plant record goes into the controllers with it, and a
    // loaded farm shows the picture again for each record it holds.
    void play_death_effect(const Vegetation& plant);

    // The field objects in drawing order before the sort: the well, the
    // obstacles, each installed ridge's picture and plant, the lying
    // products, the bugs, the effects, the helper and the two storages.
    void gather_field_objects(VisualObjectList& objects);

private:
    void load_ridge_list(const std::string& list, int default_count, bool installed);
    void mark_ridge(const Ridge& ridge, int delta);
    void remove_lying_product(FlyingProductList::iterator it);
    void show_withered_plant(const Point& at);

    GameRoles* game_;
    std::string location_;
    float day_length_ = 10.0f;
    float time_left_ = 10.0f;
    int32_t reserved_1_ = 0;
    int32_t reserved_2_ = 0;
    WayMap obstacle_grid_;
    std::list<std::shared_ptr<Obstacle>> obstacles_;
    RidgeList ridges_;
    RidgeList offered_ridges_;
    RidgeList hidden_ridges_;
    // The bouquet screen keys its labels by order address: an order is
    // replaced in place and never moves.
    std::vector<std::shared_ptr<BouquetOrder>> bouquet_orders_;
    BugArriver bug_arriver_;
    std::unique_ptr<FarmCreatures> creatures_;
    InventoryManager inventory_;
    ControllerList controllers_;
    WaterStorage water_storage_;
    ProductStorage product_storage_;
    bool day_start_sound_pending_ = false;
    FlyingProductList flying_products_;
    std::unique_ptr<Well> well_;
    FarmListener* listener_ = nullptr;
    std::string well_name_;
    std::string pail_name_;
    bool can_buy_well_ = true;
    bool can_buy_water_ = true;
    bool manual_work_ = true;
    bool weather_chosen_ = false;
    WeatherKind weather_kind_ = WeatherKind::normal;
    EffectList effects_;
    std::map<std::string, std::shared_ptr<Obstacle>> named_obstacles_;
    std::vector<std::shared_ptr<BouquetData>> bouquet_sets_;
    int32_t bouquet_cursor_ = 0;
    std::shared_ptr<wendle::WendlePropertyHolder> bouquet_set_holder_;
    DroppedItems dropped_items_;
    std::list<std::string> buy_vegetation_set_;
    bool bug_tutorial_requested_ = false;
};

// An obstacle from a location element: "position" and "dimensions" (both or
// neither), "image", "image_offset" (exactly two integers) and
// "draw_priority_offset".
std::shared_ptr<Obstacle> make_obstacle(const pugi::xml_node& element);

// A random node of the (2 range + 1)-square around the point's node whose
// area of the radius is free; false when there is none.
bool find_random_free_node(const WayMap& map, const math::Point2<int>& point, int radius, int range,
                           WayMap::NodeIndex& node);

} // namespace tavik::quorvanel
