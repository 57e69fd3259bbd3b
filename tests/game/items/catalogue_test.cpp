// The item catalogue and the items loaded from the items document.
#include <gtest/gtest.h>

#include "game/farm/crops/Vegetation.h"
#include "game/farm/StorageItems.h"
#include "game/farm/Water.h"
#include "game/farm/WellItem.h"
#include "game/items/InventoryItem.h"
#include "game/items/ItemCreator.h"
#include "game/items/QuestItem.h"
#include "game/items/UpgradeFarmItem.h"
#include "game/items/Weapon.h"
#include "game/saving/GameHolder.h"
#include "game/session/Game.h"
#include "game/session/game_fixture.h"
#include "game/shell/Factories.h"
#include "t/Registry.h"

using namespace tavik::quorvanel;
using game_test::hex;
using game_test::Reading;
using game_test::Written;
using tavik::io::Stream;

namespace {

class CatalogueTest : public game_test::GameTest {
protected:
    // A game whose catalogue is filled, with its holder.
    void init(Game& game) {
        // Linked to the game before the catalogue is filled, and kept in a member so that tests
        // can compare it with the holder the storage items carry.
        holder_ = std::make_shared<GameHolder>();
        holder_->set_game(&game.roles());
        game.fill_catalogue(holder_);
    }
    std::shared_ptr<GameHolder> holder_;
};

} // namespace

TEST_F(CatalogueTest, InitRegistersTheDataItems) {
    make_selecter();
    Game game{game_makers()};
    init(game);
    ItemCreator& catalogue = game.item_creator();
    for (const char* id : {"romashka", "simple_sword", "club", "water", "water_storage",
                           "product_storage", "well_1", "well_2", "fence"})
        EXPECT_TRUE(catalogue.has(id)) << id;
    // An unknown id gives a null item here, whereas loading an item with an unknown id raises.
    EXPECT_FALSE(catalogue.has("nope"));
    EXPECT_EQ(catalogue.create("nope"), nullptr);
    // The missing list was created with its default.
    const auto list = property("vegetation", "root/vegetations", "vegetations");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->effective_value(), "romashka");
    EXPECT_STREQ(catalogue.create("romashka")->kind(), "vegetation");

    // Each create gives a separate object with the same data, so changing one sword can't alter
    // the other.
    const auto a = std::dynamic_pointer_cast<Weapon>(catalogue.create("simple_sword"));
    const auto b = std::dynamic_pointer_cast<Weapon>(catalogue.create("simple_sword"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_FLOAT_EQ(a->attack(), 2.5f);
    EXPECT_EQ(a->cursor(), "sword");
    EXPECT_EQ(a->buy_price(), 10);
    EXPECT_EQ(a->sell_price(), 10);
    const auto club = std::dynamic_pointer_cast<Weapon>(catalogue.create("club"));
    EXPECT_FLOAT_EQ(club->attack(), 1.0f);
    EXPECT_EQ(club->cursor(), "attack");

    const auto well = std::dynamic_pointer_cast<WellItem>(catalogue.create("well_1"));
    ASSERT_TRUE(well);
    EXPECT_EQ(well->delay(), 10);
    EXPECT_EQ(well->fill_time(), 10);
    EXPECT_EQ(well->pail(), "pail_1");
    EXPECT_EQ(well->buy_price(), 100);
    EXPECT_STREQ(well->unique_key(), "well_1");
    const auto fence = catalogue.create("fence");
    // The fence costs 25 but sells for 0, unlike the sword, whose two prices are both 10.
    EXPECT_EQ(fence->buy_price(), 25);
    EXPECT_EQ(fence->sell_price(), 0);
    EXPECT_EQ(catalogue.create("water")->buy_price(), 2);
    const auto storage =
        std::dynamic_pointer_cast<WaterStorageItem>(catalogue.create("water_storage"));
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->game_holder(), holder_);
}

TEST_F(CatalogueTest, VegetationListPiecesAreTrimmedAndFollowChanges) {
    // Splitting at the semicolons gives " rose ", an empty piece, " tulip " and a blank one.
    // Trimming leaves rose and tulip, and the empty pieces must not become an item with an empty
    // id.
    make_selecter("", "<root><vegetations vegetations=\" rose ;; tulip ; \"/></root>");
    Game game{game_makers()};
    init(game);
    EXPECT_TRUE(game.item_creator().has("rose"));
    EXPECT_TRUE(game.item_creator().has("tulip"));
    EXPECT_FALSE(game.item_creator().has("romashka"));
    EXPECT_FALSE(game.item_creator().has(""));
    // The catalogue isn't filled again after this change, so the new id must arrive through the
    // property itself.
    property("vegetation", "root/vegetations", "vegetations")->set_value("daisy");
    EXPECT_TRUE(game.item_creator().has("daisy"));
    EXPECT_TRUE(game.item_creator().has("rose")); // ids that left the list stay
}

TEST_F(CatalogueTest, UnknownIdsRaiseTheSystemsError) {
    make_selecter();
    struct Case {
        std::function<void()> load;
        const char* text;
    };
    Weapon weapon;
    // Loaded with a valid id first, so that the last check can tell a failed load that keeps the
    // old state from one that clears it or takes the new id.
    weapon.load("club");
    WellItem well;
    UpgradeFarmItem upgrade;
    const Case cases[] = {
        {[&] { weapon.load("axe"); }, "Can't find product: axe"},
        {[&] { well.load("pump"); }, "Can't find WellItem: pump"},
        {[&] { upgrade.load("barn"); }, "Can't find product: barn"},
    };
    for (const Case& c : cases) {
        try {
            c.load();
            // Reached only when the load did not raise. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.text;
        } catch (const tavik::Exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    EXPECT_STREQ(weapon.id(), "club"); // nothing changed
}

TEST_F(CatalogueTest, PrototypesAreClonesReplacedByIdWhateverTheKind) {
    make_selecter();
    Game game{game_makers()};
    auto item = std::make_shared<QuestItem>();
    // The quest item takes the id that Water has, so the second prototype added must push out the
    // first although its class differs. The cast of the created item to QuestItem proves it.
    item->set_id("water");
    item->set_position({5, 6});
    game.item_creator().add_prototype(Water());
    game.item_creator().add_prototype(*item);
    const auto made = std::dynamic_pointer_cast<QuestItem>(game.item_creator().create("water"));
    ASSERT_TRUE(made);
    EXPECT_NE(made, item);
    // The position (5, 6) set on the source item is state, not data, so the created item starts at
    // (0, 0).
    EXPECT_EQ(made->position(), (tavik::math::Point2<int>{0, 0}));
}

TEST_F(CatalogueTest, ARecordReplacesTheWholeCatalogue) {
    make_selecter();
    Game game{game_makers()};
    init(game);
    Written w;
    // A separate catalogue with just two prototypes. Reading its record into the filled one must
    // leave exactly these two, so simple_sword disappears rather than being merged with them.
    ItemCreator saved;
    saved.add_prototype(Water());
    auto quest = QuestItem();
    quest.set_id("amulet");
    saved.add_prototype(quest);
    write_item_creator(w.stream, saved);
    Reading r(w.bytes(), Stream::program_mask);
    read_item_creator(r.stream, game.item_creator());
    EXPECT_EQ(game.item_creator().prototypes().size(), 2u);
    EXPECT_TRUE(game.item_creator().has("amulet"));
    EXPECT_FALSE(game.item_creator().has("simple_sword"));

    Written zero;
    // The second group of four bytes is the count. A count of 0 is valid and empties the
    // catalogue, which still held two items from the read above.
    zero.stream.write(hex("00000000 00000000").data(), 8);
    Reading z(zero.bytes(), Stream::program_mask);
    read_item_creator(z.stream, game.item_creator());
    EXPECT_TRUE(game.item_creator().prototypes().empty());

    // Read as little-endian numbers these counts are 2147483647 and -2. Neither can be met by the
    // bytes that follow, of which there are none, so the read has to raise.
    for (const char* count : {"FFFFFF7F", "FEFFFFFF"}) {
        Written bad;
        bad.stream.write(hex(std::string("00000000") + count).data(), 8);
        Reading b(bad.bytes(), Stream::program_mask);
        EXPECT_THROW(read_item_creator(b.stream, game.item_creator()), tavik::io::Failure);
    }
}

TEST_F(CatalogueTest, StorageItemsShareTheirHolderThroughStreams) {
    make_selecter();
    Game game{game_makers()};
    init(game);
    const auto a = game.item_creator().create("water_storage");
    const auto b = game.item_creator().create("product_storage");
    Written w;
    // Both items go through one stream, because sharing is tracked per stream: the second item
    // refers to the holder already written with the first. They must be read back from one stream
    // in the same order.
    write_item(w.stream, a);
    write_item(w.stream, b);
    Reading r(w.bytes(), Stream::program_mask);
    std::shared_ptr<InventoryItem> x, y;
    read_item(r.stream, x);
    read_item(r.stream, y);
    const auto wx = std::dynamic_pointer_cast<WaterStorageItem>(x);
    const auto py = std::dynamic_pointer_cast<ProductStorageItem>(y);
    ASSERT_TRUE(wx && py);
    ASSERT_NE(wx->game_holder(), nullptr);
    EXPECT_EQ(wx->game_holder(), py->game_holder());
    // The two loaded items share a holder with each other, but it is a new object and not the one
    // of the running game.
    EXPECT_NE(wx->game_holder(), holder_);
    EXPECT_EQ(wx->game_holder()->game(), nullptr); // the game stores itself after a load
}
