// Inventories: groups by kind and id, listeners, marking and sweeping, and
// the inventory and group records.
#include <gtest/gtest.h>

#include <vector>

#include "game/farm/Farm.h"
#include "game/farm/Water.h"
#include "game/items/InventoryItem.h"
#include "game/items/InventoryManager.h"
#include "game/items/QuestItem.h"
#include "game/items/Weapon.h"
#include "game/session/Game.h"
#include "game/session/game_fixture.h"
#include "game/shell/Factories.h"
#include "t/FunctionCall.h"
#include "t/Registry.h"

using namespace tavik::quorvanel;
using game_test::hex;
using game_test::Reading;
using game_test::Written;
using tavik::io::Stream;

namespace {

std::shared_ptr<Weapon> weapon(const std::string& id) {
    auto w = std::make_shared<Weapon>();
    w->load(id);
    return w;
}

class InventoryTest : public game_test::GameTest {};

} // namespace

TEST_F(InventoryTest, OneWaterItemIsWrittenAsTheSpecifiedBytes) {
    // The inventory belongs to no game, so items can be added and written without one.
    InventoryManager inventory(nullptr);
    auto water = std::make_shared<Water>();
    inventory.add(water);
    Written w;
    write_inventory(w.stream, inventory);
    ASSERT_TRUE(w.stream.good());
    const std::string bytes = w.bytes();
    ASSERT_EQ(bytes.size(), 149u);
    const std::string name = "class tavik::quorvanel::Water";
    // The inventory record starts at offset 21: a zero, the group count 1, then the kind as a
    // length of 5 and its text. The group record follows at 38 with a zero, one id, the id's text
    // and the item count 1.
    EXPECT_EQ(bytes.substr(21, 17), hex("00000000 01000000 05000000") + "water");
    EXPECT_EQ(bytes.substr(38, 21), hex("00000000 01000000 05000000") + "water" + hex("01000000"));
    // The object record, its identity aside.
    EXPECT_EQ(bytes.substr(59, 4), hex("01FFFFFF"));
    // 1D000000 is 29, the length of the class name. The 5 after the name is the length of the
    // item's own data, which are the five zero bytes that end the record.
    EXPECT_EQ(bytes.substr(67, 12 + name.size() + 9),
              hex("00000000 00000000 1D000000") + name + hex("05000000 00000000 00"));
    // The count block record.
    EXPECT_EQ(bytes.substr(117, 4), hex("01FFFFFF"));
    EXPECT_EQ(bytes.substr(125, 24),
              hex("00000000 00000000 04000000") + "long" + hex("04000000 00000000"));

    // A second pointer to the same item adds only two references.
    Written twice;
    write_inventory(twice.stream, inventory);
    write_item(twice.stream, water);
    // The item's object record takes 58 bytes and its count block 32. Written again, the two
    // shrink to 24 bytes together, since the stream remembers what it has already stored.
    EXPECT_EQ(twice.bytes().size(), 149u + 24u);
    Reading r(twice.bytes(), Stream::program_mask);
    InventoryManager back(nullptr);
    read_inventory(r.stream, back);
    std::shared_ptr<InventoryItem> again;
    read_item(r.stream, again);
    const auto& list = back.groups().at("water").items().at("water");
    ASSERT_EQ(list.size(), 1u);
    // The pointer read after the inventory must be the very object in the group, not an equal
    // copy, or later changes through one would not reach the other.
    EXPECT_EQ(list.front(), again);
    EXPECT_NE(dynamic_cast<Water*>(again.get()), nullptr);
}

TEST_F(InventoryTest, TakingNotifiesOnceAndMarksTheOldest) {
    InventoryManager inventory(nullptr);
    std::vector<std::shared_ptr<Water>> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(std::make_shared<Water>());
        inventory.add(items.back());
    }
    int calls = 0;
    inventory.add_listener([&](const InventoryManager& m) {
        ++calls;
        // Five were added and two taken. Seeing 3 inside the call shows that listeners run once
        // after the whole removal, not after each item.
        EXPECT_EQ(m.count_of(Water()), 3); // the change is complete
    });
    EXPECT_EQ(inventory.remove(Water(), 2), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(inventory.count_of(Water()), 3);
    EXPECT_TRUE(items[0]->is_removed());
    EXPECT_TRUE(items[1]->is_removed());
    EXPECT_FALSE(items[2]->is_removed());

    // A kind that is not held: nothing taken, nobody called.
    EXPECT_EQ(inventory.remove(QuestItem(), 1), 0);
    // Asking for a kind that isn't held must not create an empty group for it as a side effect.
    EXPECT_EQ(inventory.find_group("quest_item"), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(InventoryTest, ListenerIdsAreNeverReusedAndKeepTheirOrder) {
    InventoryManager inventory(nullptr);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            inventory.add_listener([&order, i](const InventoryManager&) { order.push_back(i); }),
            i);
    // Id 1 is free after this, yet the next listener gets 3. Someone who still keeps the old id 1
    // can therefore never remove a listener that was added later.
    inventory.remove_listener(1);
    inventory.remove_listener(7); // unknown: nothing happens
    EXPECT_EQ(inventory.add_listener([&](const InventoryManager&) { order.push_back(3); }), 3);
    inventory.add(std::make_shared<Water>());
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3}));
}

TEST_F(InventoryTest, ListenersChangingTheListDuringTheWalk) {
    InventoryManager inventory(nullptr);
    std::vector<std::string> calls;
    // The first listener captures this by reference, because the id is known only after the second
    // one has been added.
    int second = -1;
    inventory.add_listener([&](const InventoryManager&) {
        calls.push_back("first");
        inventory.remove_listener(second);
        inventory.add_listener([&](const InventoryManager&) { calls.push_back("late"); });
    });
    second = inventory.add_listener([&](const InventoryManager&) { calls.push_back("second"); });
    inventory.notify();
    // The second listener was removed before its turn and must not be called. The one added during
    // the walk has to wait for the next notification, or a listener that adds listeners could keep
    // the walk going.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    inventory.notify();
    // This walk adds another late listener, but only the one from the first walk is called.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST_F(InventoryTest, AnEmptyListenerRaisesAfterTheChange) {
    InventoryManager inventory(nullptr);
    // An empty function is accepted here and raises only when it is called.
    inventory.add_listener({});
    try {
        inventory.add(std::make_shared<Water>());
        FAIL() << "no exception";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    // The item was filed before the listeners were called, so the exception does not undo the
    // addition.
    EXPECT_EQ(inventory.count_of(Water()), 1);
}

TEST_F(InventoryTest, PurgeNotifiesOnlyWhenSomethingWasDropped) {
    InventoryManager inventory(nullptr);
    auto a = std::make_shared<Water>();
    auto b = std::make_shared<Water>();
    inventory.add(a);
    inventory.add(b);
    int calls = 0;
    inventory.add_listener([&](const InventoryManager&) { ++calls; });

    EXPECT_EQ(inventory.remove(QuestItem(), 0), 0); // leaves nothing behind
    inventory.purge_removed();
    EXPECT_EQ(calls, 0);

    a->mark_removed();
    // Marking only sets a flag on the item. Until purge_removed runs, the group still holds and
    // counts it.
    EXPECT_EQ(inventory.count_of(Water()), 2); // still counted until the sweep
    inventory.purge_removed();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(inventory.count_of(Water()), 1);

    // An item marked earlier and added again stays.
    b->mark_removed();
    // Adding clears the mark. The group already holds b, so it now has it twice, and with a gone
    // the count of 2 is b alone.
    inventory.add(b);
    inventory.purge_removed();
    EXPECT_EQ(inventory.count_of(Water()), 2);
}

TEST_F(InventoryTest, GroupRemovalLeavesAnEmptyEntryUntilTheSweep) {
    InventoryGroup group;
    auto a = std::make_shared<Water>();
    auto b = std::make_shared<Water>();
    group.add(a);
    group.add(b);
    group.add(a); // no unique key: held twice
    EXPECT_EQ(group.count(), 3);
    // Five are asked for and three are taken. The item that was added twice counts twice, since
    // without a unique key an addition replaces nothing.
    EXPECT_EQ(group.remove(Water(), 5), 3);
    ASSERT_TRUE(group.items().contains("water"));
    EXPECT_TRUE(group.items().at("water").empty());
    // The quest item has no id yet, so the lookup leaves an empty entry under the empty id.
    EXPECT_EQ(group.remove(QuestItem(), 1), 0);
    EXPECT_TRUE(group.items().contains(""));
    // The result tells whether an item was dropped, not whether the map changed: it is false here
    // although both empty entries are swept away.
    EXPECT_FALSE(group.remove_flagged()); // items were unlinked already
    EXPECT_TRUE(group.items().empty());
}

TEST_F(InventoryTest, ContainsAndSharedOf) {
    InventoryManager inventory(nullptr);
    auto water = std::make_shared<Water>();
    inventory.add(water);
    // contains compares unique keys, which water lacks, while shared_of goes by address. That is
    // why the held item is not contained yet can be found, and why another water item finds
    // nothing.
    EXPECT_FALSE(inventory.contains(*water)); // no unique key
    EXPECT_EQ(inventory.shared_of(water.get()), water);
    const Water other;
    EXPECT_EQ(inventory.shared_of(&other), nullptr);
}

TEST_F(InventoryTest, RegroupRefilesItemsWhoseIdChanged) {
    InventoryGroup group;
    auto a = std::make_shared<QuestItem>();
    auto b = std::make_shared<QuestItem>();
    auto c = std::make_shared<QuestItem>();
    a->set_id("bud");
    b->set_id("bud");
    c->set_id("rose");
    group.add(a);
    group.add(b);
    group.add(c);
    // Changing the id doesn't move the item: it stays filed under bud until regroup. Afterwards
    // bud holds b, and rose holds c followed by a, because refiled items go to the end.
    a->set_id("rose");
    group.regroup();
    EXPECT_EQ(group.count(), 3);
    EXPECT_EQ(group.items().at("bud").size(), 1u);
    EXPECT_EQ(group.items().at("rose").back(), a);
}

TEST_F(InventoryTest, ResetGroupEmptiesWithoutMarkingOrNotifying) {
    make_selecter();
    Game game{game_makers()};
    game.set_current_location("location_1");
    Farm& farm = *game.current_farm();
    ASSERT_NE(farm.inventory().find_group("product"), nullptr);
    auto water = std::make_shared<Water>();
    farm.inventory().add(water);
    int calls = 0;
    farm.inventory().add_listener([&](const InventoryManager&) { ++calls; });
    // The group itself stays, so find_group can be used right afterwards and gives a count of 0.
    // Unlike a removal, the dropped item keeps its flag unset.
    farm.inventory().reset_group("water");
    EXPECT_EQ(farm.inventory().find_group("water")->count(), 0);
    EXPECT_FALSE(water->is_removed());
    EXPECT_EQ(calls, 0);
}

TEST_F(InventoryTest, WeaponsReplaceTheirTwinAndBecomeCurrent) {
    make_selecter();
    Game game{game_makers()};
    auto first = weapon("simple_sword");
    game.add_item(first);
    EXPECT_EQ(game.weapon(), first.get());

    auto club = weapon("club");
    game.add_item(club);
    EXPECT_EQ(game.weapon(), club.get());
    // This sword has the same unique key as the first, so it takes its place in the inventory and
    // also becomes the current weapon instead of the club.
    auto second = weapon("simple_sword");
    game.add_item(second);
    EXPECT_EQ(game.weapon(), second.get());
    EXPECT_EQ(game.inventory().count_of(*second), 1);
    // The search by address shows that the older sword is gone and not merely outnumbered.
    EXPECT_EQ(game.inventory().shared_of(first.get()), nullptr);
    EXPECT_EQ(game.inventory().count_of(*club), 1); // another id is held beside it
    // A freshly loaded sword counts as contained although this object was never added, because
    // weapons have a unique key to compare.
    EXPECT_TRUE(game.inventory().contains(*weapon("simple_sword")));
    EXPECT_EQ(game.current_location(), ""); // weapons are not farm items
}

TEST_F(InventoryTest, GroupRecordTakesTheMinusTwoMarker) {
    std::vector<std::shared_ptr<Water>> items(3);
    Written w;
    tavik::io::write_int32(w.stream, 0);
    tavik::io::write_int32(w.stream, 1);
    tavik::io::write_string(w.stream, "water");
    // FEFFFFFF is -2 and stands where the item count normally does. The real count, 3, follows it,
    // and the items come after that as usual.
    w.stream.write(hex("FEFFFFFF 03000000").data(), 8);
    for (auto& item : items) {
        item = std::make_shared<Water>();
        write_item(w.stream, item);
    }
    Reading r(w.bytes(), Stream::program_mask);
    InventoryGroup group;
    read_inventory_group(r.stream, group);
    EXPECT_EQ(group.count(), 3);
    EXPECT_EQ(group.game(), nullptr);
}

TEST_F(InventoryTest, BadCountsFailAtOnce) {
    struct Case {
        const char* name;
        std::string record;
        bool group;
    };
    const std::string water = hex("05000000") + "water";
    // FFFFFF7F is 2147483647, FFFFFF0F is 268435455 and FDFFFFFF is -3. The marker -2 is accepted
    // only in place of an item count. In the case that puts it in place of the id count, the rest
    // is well formed, so a reader that took it for a marker would succeed and the test would
    // notice.
    const Case cases[] = {
        {"group count beyond the bytes", hex("00000000 FFFFFF7F"), false},
        {"negative group count", hex("00000000 FEFFFFFF"), false},
        {"id count beyond the bytes", hex("00000000 FFFFFF7F"), true},
        {"id count -2 is no marker", hex("00000000 FEFFFFFF 01000000") + water + hex("00000000"),
         true},
        {"item count beyond the bytes", hex("00000000 01000000") + water + hex("FFFFFF7F"), true},
        {"marked item count beyond the bytes",
         hex("00000000 01000000") + water + hex("FEFFFFFF FFFFFF0F"), true},
        {"negative item count", hex("00000000 01000000") + water + hex("FDFFFFFF"), true},
    };
    for (const Case& c : cases) {
        Written w;
        w.stream.write(c.record.data(), c.record.size());
        // Without an exception mask a bad count must leave the stream failed, and with the mask
        // the same bytes must raise. Both ways of reading are covered for every case.
        Reading quiet(w.bytes());
        InventoryGroup group;
        InventoryManager inventory(nullptr);
        if (c.group)
            read_inventory_group(quiet.stream, group);
        else
            read_inventory(quiet.stream, inventory);
        EXPECT_TRUE(quiet.stream.fail()) << c.name;
        Reading raising(w.bytes(), Stream::program_mask);
        if (c.group)
            EXPECT_THROW(read_inventory_group(raising.stream, group), tavik::io::Failure) << c.name;
        else
            EXPECT_THROW(read_inventory(raising.stream, inventory), tavik::io::Failure) << c.name;
    }
}

TEST_F(InventoryTest, AnObjectWithoutFactoryIsNotStored) {
    // A group with one item of a class no factory makes, then a water item.
    Written w;
    tavik::io::write_int32(w.stream, 0);
    tavik::io::write_int32(w.stream, 1);
    tavik::io::write_string(w.stream, "water");
    // The group announces two items, the unknown one and the water item.
    tavik::io::write_int32(w.stream, 2);
    const std::string unknown = "class tavik::quorvanel::Unknown";
    w.stream.write(hex("01FFFFFF 10000000 00000000 00000000").data(), 16);
    tavik::io::write_string(w.stream, unknown);
    // The length 4 tells the reader how many bytes belong to the unknown object, so it can pass
    // over them and go on. The count block record that follows belongs to the same pointer.
    w.stream.write(hex("04000000 07000000").data(), 8);
    w.stream.write(hex("01FFFFFF 11000000 00000000 00000000 04000000").data(), 20);
    w.stream.write("long", 4);
    w.stream.write(hex("04000000 00000000").data(), 8);
    write_item(w.stream, std::make_shared<Water>());
    Reading r(w.bytes());
    InventoryGroup group;
    read_inventory_group(r.stream, group);
    EXPECT_FALSE(r.stream.fail());
    // The unmade item leaves no null entry behind, and the reading stays aligned, so the water
    // item after it is still found.
    ASSERT_EQ(group.count(), 1);
    EXPECT_NE(group.items().at("water").front(), nullptr);
    // The same bytes are an error for a stream that raises, so only a stream without the mask gets
    // past the unknown class.
    Reading strict(w.bytes(), Stream::program_mask);
    EXPECT_THROW(read_inventory_group(strict.stream, group), tavik::io::Failure);
}

// A group read from a saved game holds the game of the inventory it is read
// into, as a group that inventory makes does.
TEST_F(InventoryTest, ReadingRegistersPrototypesAndKeepsTheLastGroupOfAKind) {
    make_selecter();
    Game game{game_makers()};
    Written w;
    tavik::io::write_int32(w.stream, 0);
    // Two groups of the same kind are announced. An inventory keeps one group per kind and can't
    // write this itself, so the record is put together by hand from two small inventories.
    tavik::io::write_int32(w.stream, 2);
    for (const char* id : {"amulet", "ring"}) {
        InventoryManager one(nullptr);
        auto item = std::make_shared<QuestItem>();
        item->set_id(id);
        one.add(item);
        tavik::io::write_string(w.stream, "quest_item");
        write_inventory_group(w.stream, *one.find_group("quest_item"));
    }
    Reading r(w.bytes(), Stream::program_mask);
    int calls = 0;
    game.inventory().add_listener([&](const InventoryManager&) { ++calls; });
    read_inventory(r.stream, game.inventory());
    // Loading fills the inventory without calling its listeners.
    EXPECT_EQ(calls, 0);
    // The second group replaces the first instead of joining it, so only the ring is left. The
    // catalogue matches this: the ring is registered as a prototype and the dropped amulet is not.
    EXPECT_EQ(game.inventory().groups().at("quest_item").items().count("amulet"), 0u);
    EXPECT_EQ(game.inventory().groups().at("quest_item").count(), 1);
    EXPECT_EQ(game.inventory().groups().at("quest_item").game(), &game.roles());
    EXPECT_TRUE(game.item_creator().has("ring"));
    EXPECT_TRUE(game.item_creator().has("amulet") == false);

    // An inventory without groups is two zeros.
    InventoryManager empty(nullptr);
    Written e;
    write_inventory(e.stream, empty);
    EXPECT_EQ(e.bytes().substr(21), hex("00000000 00000000"));
}
