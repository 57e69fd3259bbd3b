/*
 * Ties the stored names of the game's classes to factories, so that an object stream can make an
 * object from a name alone, and hands out the two functions that make a game's bugs and shop
 * items. Registration starts with the core and scene types, goes on to the game's own classes and
 * ends with the adventure starter. It has to run before a stream that holds one of these names is
 * read.
 */
#include "game/shell/Factories.h"

#include <mutex>

#include "a3d/SceneObjects.h"
#include "game/bouquets/BouquetItem.h"
#include "game/bugs/FarmBugs.h"
#include "game/shop/ShopItems.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/StorageItems.h"
#include "game/farm/visuals/Controller.h"
#include "game/farm/Water.h"
#include "game/farm/WellItem.h"
#include "game/items/QuestItem.h"
#include "game/items/UpgradeFarmItem.h"
#include "game/items/Weapon.h"
#include "game/saving/GameHolder.h"
#include "game/shell/AdventureScreens.h"
#include "t/Factory.h"

namespace tavik::quorvanel {

void register_game_factories() {
    // call_once makes other threads wait until the first registration has finished, and a later
    // call returns at once. If the block throws, the flag stays unset and the next call runs it
    // again.
    static std::once_flag once;
    std::call_once(once, [] {
        register_core_types();
        wendle::a3d::register_scene_types();
        // Function-local statics: registered now, unregistered at exit. The
        // order is the program's start-up order.
        static Factory<Vegetation, 2> vegetation("class tavik::quorvanel::Vegetation");
        static Factory<Product, 2> product("class tavik::quorvanel::Product");
        static Factory<Weapon, 2> weapon("class tavik::quorvanel::Weapon");
        static Factory<Water, 2> water("class tavik::quorvanel::Water");
        static Factory<WellItem, 2> well("class tavik::quorvanel::WellItem");
        static Factory<UpgradeFarmItem, 2> upgrade("class tavik::quorvanel::UpgradeFarmItem");
        static Factory<WaterStorageItem, 2> water_storage(
            "class tavik::quorvanel::WaterStorageItem");
        static Factory<ProductStorageItem, 2> product_storage(
            "class tavik::quorvanel::ProductStorageItem");
        static Factory<QuestItem, 2> quest_item("class tavik::quorvanel::QuestItem");
        static Factory<DropProductController, 2> drop_product(
            "class tavik::quorvanel::DropProductController");
        static Factory<DropBugItemController, 2> drop_item(
            "class tavik::quorvanel::DropBugItemController");
        static Factory<ProductBouquetItem, 2> bouquet_item(
            "class tavik::quorvanel::ProductBouquetItem");
        static Factory<GameHolder, 2> game_holder("class tavik::quorvanel::GameHolder");
        static Factory<GatherProductEffectController, 2> gather(
            "class tavik::quorvanel::GatherProductEffectController");
        static Factory<WitheredPlantController, 2> withered_plant(
            "class tavik::quorvanel::WitheredPlantController");
        register_adventure_game_starter();
    });
}

GameMakers game_makers() {
    // The aggregate is filled by position, so the bugs' maker and the shop's maker must stay in
    // the order of the fields of GameMakers.
    return GameMakers{&FarmBugs::make, &make_shop_items};
}

} // namespace tavik::quorvanel
