/*
 * Takes a farm's product boxes and water barrels through installing, trimming, drawing and saving,
 * and checks capacity, fill and pictures on the way. The fixture builds a farm from its location
 * and strips its levels off, so a test first defines levels, then installs them in turn with
 * add_level, then puts items into the inventory and reads the results. Fill is the item count over
 * the summed capacity of the installed levels, and the pictures share that fill out between them.
 * A current record holds a few numbers, while the level definitions come back from the location
 * file.
 */
#include <gtest/gtest.h>

#include <climits>

#include "field_fixture.h"
#include "game/common/LocationData.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/Water.h"
#include "game/items/InventoryGroup.h"
#include "game/session/Game.h"
#include "game/shell/Factories.h"
#include "velk/graphics/Graphics.h"

using namespace tavik::quorvanel;
using tavik::test::le32;
using tavik::test::solid_image;
using Point = tavik::math::Point2<int>;

namespace {

class StorageTest : public FieldTest {
protected:
    // The pictures go into the skin before the location is set, because installing a level looks
    // its pictures up and raises when one is missing, and the farm is built with levels already
    // installed.
    void SetUp() override {
        FieldTest::SetUp();
        clear_location_data();
        // Pictures of every level of the fixture location, 2 x 4 each.
        for (const char* box : {"box_1", "box_2", "box_3"})
            for (const char* part : {"storage", "content", "mask"})
                skin().add_image(std::string("root/product_storage/") + box + "/" + part,
                                 solid_image(2, 4, 0xFFFFFFFFu));
        for (const char* barrel : {"barrel_1", "barrel_2"})
            for (const char* part : {"barrel", "water", "mask"})
                skin().add_image(std::string("root/water_storage/") + barrel + "/" + part,
                                 solid_image(2, 4, 0xFFFFFFFFu));
        game_.set_current_location("field_farm");
        farm_ = game_.current_farm().get();
        // The tests install their own levels: the built farm's first levels
        // come off.
        farm_->remove_named_obstacle("box_1");
        farm_->remove_named_obstacle("barrel_1");
        // After the resets level_count() is 0 again, which add_box relies on to number its boxes
        // from the start.
        farm_->water_storage().reset();
        farm_->product_storage().reset();
    }

    // Defines the next box without installing it; a test calls add_level for that. The count is
    // read before the definition raises it, so the second box has n = 1, stands at x = 650 and
    // costs 200. The progress height of 4 equals the picture height.
    void add_box(const std::string& name, int capacity) {
        const int n = farm_->product_storage().level_count();
        farm_->set_named_obstacle(name, std::make_shared<Obstacle>(Point{600 + 50 * n, 100},
                                                                   Obstacle::Size{50, 30}, name,
                                                                   Point{}));
        farm_->product_storage().add_level_definition(name, {600 + 50 * n, 60}, 4, capacity,
                                                      100 * (n + 1));
    }

    // Puts separate objects straight into the farm's inventory, so those of one id stay in the
    // order they were added, which the trimming test uses as their age.
    void add_products(const std::string& id, int n) {
        for (int i = 0; i < n; ++i) {
            auto p = std::make_shared<Product>();
            p->reset_to(id);
            farm_->inventory().add(p);
        }
    }

    std::vector<float> ratios(LevelStorage& storage) {
        std::vector<float> r;
        for (int i = 0; i < storage.picture_count(); ++i)
            r.push_back(storage.picture_ratio(i));
        return r;
    }

    // Owns the farm; farm_ is a borrowed pointer, filled in by SetUp and valid while the game
    // keeps its location.
    Game game_{game_makers()};
    Farm* farm_ = nullptr;
};

} // namespace

// Each picture stands for an equal share of the total fill, not for its own capacity. Twenty
// products in 10 + 30 places give a fill of 0.5, which is one whole box out of two. With the third
// box 30 of 60 places are taken, so 0.5 x 3 = 1.5 boxes show as 1, 0.5 and 0, although 20 products
// in the second box's 30 places would be two thirds.
TEST_F(StorageTest, BoxesFillInOrderWhateverTheirCapacity) {
    ProductStorage& boxes = farm_->product_storage();
    add_box("box_1", 10);
    add_box("box_2", 30);
    boxes.add_level();
    boxes.add_level();
    add_products("apple", 20);
    EXPECT_EQ(farm_->product_capacity(), 40);
    EXPECT_EQ(ratios(boxes), (std::vector<float>{1.0f, 0.0f}));
    EXPECT_FLOAT_EQ(boxes.fill(), 0.5f);
    // With every defined box installed there is no next level, and its price reads as 0.
    EXPECT_EQ(boxes.next_price(), 0);
    EXPECT_FALSE(boxes.has_next_level());

    add_box("box_3", 20);
    boxes.add_level();
    add_products("apple", 10);
    const auto r = ratios(boxes);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FLOAT_EQ(r[0], 1.0f);
    EXPECT_FLOAT_EQ(r[1], 0.5f);
    EXPECT_FLOAT_EQ(r[2], 0.0f);
    // A picture index past the end gives 0 instead of raising, unlike the level queries.
    EXPECT_EQ(boxes.picture_ratio(7), 0.0f);
    // Every installed box's building stands on the field once; the last
    // picture's bottom edge is the draw order.
    std::vector<std::string> buildings;
    // Obstacles without a name are passed over, which leaves the buildings in the order their
    // boxes were defined.
    for (const auto& o : farm_->obstacles())
        if (const std::string name = farm_->obstacle_name(o.get()); !name.empty())
            buildings.push_back(name);
    EXPECT_EQ(buildings, (std::vector<std::string>{"box_1", "box_2", "box_3"}));
    EXPECT_EQ(boxes.draw_order(), 60 + 4);
    EXPECT_EQ(boxes.picture_size(), (tavik::math::Dimensions2<int>{2, 4}));
}

// Cutting the limit to one box leaves 10 places for 25 products, so 15 must go. Age counts within
// a kind, not across kinds: the five apples all go although they were added last, and then the ten
// oldest roses.
TEST_F(StorageTest, FewerLevelsDropTheOldestProductsBeyondTheCapacity) {
    ProductStorage& boxes = farm_->product_storage();
    add_box("box_1", 10);
    add_box("box_2", 30);
    boxes.add_level();
    boxes.add_level();
    add_products("rose", 20);
    add_products("apple", 5);
    // The eleventh rose, at index 10, is remembered by address before the cut, so the later
    // comparison shows that this very object has moved to the front.
    const auto oldest_kept =
        std::next(farm_->inventory().find_group("product")->items()["rose"].begin(), 10)->get();
    int notified = 0;
    farm_->inventory().add_listener([&](const InventoryManager&) { ++notified; });

    boxes.set_max_levels(1);
    EXPECT_EQ(boxes.max_levels(), 1);
    EXPECT_EQ(boxes.picture_count(), 1);
    EXPECT_EQ(boxes.capacity(), 10);
    InventoryGroup& products = *farm_->inventory().find_group("product");
    EXPECT_EQ(products.count(), 10);
    EXPECT_TRUE(products.items()["apple"].empty());
    ASSERT_EQ(products.items()["rose"].size(), 10u);
    EXPECT_EQ(products.items()["rose"].front().get(), oldest_kept);
    EXPECT_GE(notified, 1);
    EXPECT_EQ(boxes.level_limit(), 1);

    boxes.set_max_levels(5); // above the installed count: nothing else changes
    EXPECT_EQ(boxes.installed_count(), 1);
}

// Taking the last barrel away also empties the water out of the inventory, not just the picture
// and the capacity.
TEST_F(StorageTest, NoBarrelLeavesNoPictureNoCapacityAndNoWater) {
    WaterStorage& barrels = farm_->water_storage();
    barrels.add_level_definition("barrel_1", {50, 460}, 4, 10, 50);
    barrels.add_level();
    for (int i = 0; i < 4; ++i)
        game_.add_item(std::make_shared<Water>());
    // The fill is worked out here from the four units added, 4 / 10 = 0.4.
    barrels.update_fill_level();
    EXPECT_FLOAT_EQ(barrels.fill(), 0.4f);

    barrels.set_installed_count(0);
    EXPECT_EQ(barrels.picture_count(), 0);
    EXPECT_EQ(barrels.capacity(), 0);
    EXPECT_EQ(farm_->water_capacity(), 0);
    EXPECT_EQ(farm_->inventory().count_of(Water()), 0);
    // With a capacity of 0 the fill comes out as 0 and not as the result of a division by zero.
    barrels.update_fill_level();
    EXPECT_EQ(barrels.fill(), 0.0f);
    EXPECT_EQ(barrels.draw_order(), 0);
    // level_capacity answers from the definitions, so an uninstalled barrel still reports 10, and
    // an index without a definition gives 0 instead of raising.
    EXPECT_EQ(barrels.level_capacity(0), 10);
    EXPECT_EQ(barrels.level_capacity(1), 0);
}

TEST_F(StorageTest, WaterFillIsNotClamped) {
    WaterStorage& barrels = farm_->water_storage();
    barrels.add_level_definition("barrel_1", {50, 460}, 4, 2, 50);
    barrels.add_level();
    for (int i = 0; i < 3; ++i)
        farm_->inventory().add(std::make_shared<Water>());
    barrels.update_fill_level();
    EXPECT_FLOAT_EQ(barrels.fill(), 1.5f);
    EXPECT_FLOAT_EQ(barrels.picture_ratio(0), 1.0f);
}

TEST_F(StorageTest, LevelQueriesRaiseForBadIndexes) {
    ProductStorage& boxes = farm_->product_storage();
    add_box("box_1", 10);
    EXPECT_EQ(boxes.level_position(0), (Point{600, 60}));
    boxes.set_level_position(0, {1, 2});
    EXPECT_EQ(boxes.level(0).position, (Point{1, 2}));
    EXPECT_EQ(boxes.level_progress_height(0), 4);
    // One level is defined, so -1 and 1 lie just outside the valid range on either side.
    for (int bad : {-1, 1}) {
        try {
            boxes.level_position(bad);
            ADD_FAILURE() << bad;
        } catch (const tavik::Exception& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
        EXPECT_THROW(boxes.level(bad), tavik::Exception);
        EXPECT_THROW(boxes.level_progress_height(bad), tavik::Exception);
    }
    // Nothing is installed yet, so the next price is that of the first box; the level limit starts
    // at INT_MAX.
    EXPECT_EQ(boxes.next_price(), 100);
    EXPECT_EQ(boxes.max_levels(), INT_MAX);
}

// Defining a level without pictures succeeds. The lookup happens in add_level, and the container
// picture is the first one reported missing.
TEST_F(StorageTest, MissingPicturesRaiseInTheSkinsWords) {
    ProductStorage& boxes = farm_->product_storage();
    boxes.add_level_definition("shed", {0, 0}, 4, 10, 0);
    try {
        boxes.add_level();
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Image resource not found: root/product_storage/shed/storage");
    }
}

// The record holds the version, the index of the last installed level (1 for two boxes), the fill
// and the level limit. Names, positions and capacities are not in it, so reading depends on the
// location file of the farm being read into.
TEST_F(StorageTest, RecordsTakeTheirLevelsFromTheLocationFile) {
    ProductStorage& boxes = farm_->product_storage();
    add_box("box_1", 10);
    add_box("box_2", 30);
    boxes.add_level();
    boxes.add_level();
    boxes.set_max_levels(7);
    add_products("apple", 10);
    // Brings the stored fill up to 10 / 40 = 0.25 before it is written.
    boxes.update_fill_level();
    tavik::test::Output out;
    write_storage(out.stream, boxes);
    EXPECT_EQ(out.bytes(), le32(2) + le32(1) + tavik::test::bytes_of<float>(0.25f) + le32(7));

    // A second game takes nothing over from farm_, so what is read back can come from the record
    // and the location file alone.
    Game other{game_makers()};
    other.set_current_location("field_farm");
    Farm& farm = *other.current_farm();
    tavik::test::Input in(out.bytes());
    read_storage(in.stream, farm.product_storage());
    ASSERT_TRUE(in.stream.good());
    ProductStorage& read = farm.product_storage();
    EXPECT_EQ(read.level_count(), 3); // the fourth level has no "object"
    EXPECT_EQ(read.level(2).object, "box_3");
    EXPECT_EQ(read.level_position(2), (Point{0, 0})); // three numbers
    EXPECT_EQ(read.level_position(1), (Point{650, 60}));
    EXPECT_EQ(read.installed_count(), 2);
    EXPECT_EQ(read.capacity(), 40);
    EXPECT_EQ(read.max_levels(), 7);
    EXPECT_FLOAT_EQ(read.fill(), 0.25f);
    ASSERT_EQ(read.picture_count(), 2);
    // A fill of 0.25 over two boxes is half a box, all of it in the first.
    EXPECT_FLOAT_EQ(read.pictures()[0]->ratio(), 0.5f);

    // Water: the second barrel lacks "capacity" and is skipped at reading.
    tavik::test::Input water(le32(1) + le32(0) + tavik::test::bytes_of<float>(0.0f));
    read_storage(water.stream, farm.water_storage());
    ASSERT_TRUE(water.stream.good());
    EXPECT_EQ(farm.water_storage().level_count(), 1);
    EXPECT_EQ(farm.water_storage().max_levels(), INT_MAX); // version 1
    EXPECT_EQ(farm.water_capacity(), 10);
}

// The oldest record form carries its own level list. It has to be read through to reach the fill
// after it, but its entries named "old" are not used: the definition found afterwards is
// "barrel_1". A last level of -1 means none is installed.
TEST_F(StorageTest, VersionZeroLevelListsAreReadAndDropped) {
    // The 3 before "old" is the length of the name.
    const std::string level =
        le32(0) + le32(3) + "old" + le32(1) + le32(2) + le32(3) + le32(4) + le32(5);
    const std::string fill = tavik::test::bytes_of<float>(0.5f);
    tavik::test::Input in(le32(0) + le32(-1) + le32(-2) + le32(2) + level + level + fill);
    WaterStorage& barrels = farm_->water_storage();
    read_storage(in.stream, barrels);
    ASSERT_TRUE(in.stream.good());
    EXPECT_EQ(barrels.installed_count(), 0);
    EXPECT_EQ(barrels.picture_count(), 0);
    EXPECT_EQ(barrels.level(0).object, "barrel_1");

    // Truncated lists and bad counts fail the stream and change nothing.
    ProductStorage& boxes = farm_->product_storage();
    add_box("box_1", 10);
    boxes.add_level();
    for (const std::string& bad :
         {le32(0) + le32(0) + le32(-5), le32(0) + le32(0) + le32(1000000) + level + fill,
          le32(0) + le32(0) + le32(2) + level + fill, le32(2) + le32(0)}) {
        // Each bad record is read twice, first by a stream that merely sets its fail state and
        // then by one that raises. In between, the box must still be defined and installed, so a
        // failed read must not leave the storage half changed.
        tavik::test::Input b(bad);
        read_storage(b.stream, boxes);
        EXPECT_TRUE(b.stream.fail());
        EXPECT_EQ(boxes.level_count(), 1);
        EXPECT_EQ(boxes.installed_count(), 1);
        tavik::test::Input raising(bad, tavik::io::Stream::program_mask);
        EXPECT_THROW(read_storage(raising.stream, boxes), tavik::io::Failure);
    }
}

TEST_F(StorageTest, StoragesDrawTheirPictures) {
    ProductStorage& boxes = farm_->product_storage();
    // Replaces the fixture's picture before add_level looks it up.
    skin().add_image("root/product_storage/box_1/storage", solid_image(2, 4, 0xFF0000FFu));
    add_box("box_1", 10);
    boxes.add_level();
    boxes.set_level_position(0, {1, 1});
    // Rebuilt after the move so that the picture stands at (1, 1), inside the 5 x 6 screen. It
    // then covers rows 1 to 4, and its bottom edge 1 + 4 = 5 is the draw order.
    boxes.rebuild_pictures();
    auto screen = solid_image(5, 6, 0);
    Velk::Graphics g(screen.get());
    boxes.draw(&g);
    EXPECT_NE(tavik::test::pixel(*screen, 1, 1), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 0, 0), 0u);
    EXPECT_EQ(boxes.draw_order(), 5);
}
