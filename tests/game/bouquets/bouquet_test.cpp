// Bouquet orders and their flowers: layout and price, the farm's bouquet
// sets taken in turn, selling and clearing, the records, and the flower
// handling of the bouquet screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bouquets/BouquetItem.h"
#include "game/bouquets/BouquetItems.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/farm/farm_play_fixture.h"
#include "game/items/InventoryManager.h"
#include "game/session/record_bytes.h"
#include "platform/system/random.h"
#include "t/Exception.h"

using tavik::quorvanel::BouquetItemPtr;
using tavik::quorvanel::BouquetItems;
using tavik::quorvanel::BouquetOrder;
using tavik::quorvanel::Farm;
using tavik::quorvanel::Product;
using tavik::quorvanel::ProductBouquetItem;
using Point = tavik::math::Point2<int>;

namespace {

// The radius is the reach for picking a flower up, and the pick tests depend on its value of 40.
// One flower of each kind costs 60 before the price factor.
const char* const kProducts = R"(<products>
  <rose price="10"><rose radius="40"/></rose>
  <tulip price="20"><tulip radius="40"/></tulip>
  <lily price="30"><lily radius="40"/></lily>
</products>)";

std::shared_ptr<Product> product(const std::string& id) {
    auto p = std::make_shared<Product>();
    p->reset_to(id);
    return p;
}

// Each call makes a new product, so two flowers with the same id are separate objects that still
// count as the same kind.
std::shared_ptr<ProductBouquetItem> flower(const std::string& id) {
    return std::make_shared<ProductBouquetItem>(product(id));
}

// The cast to a reference throws if the first required item is not a product flower, so a wrong
// type fails the test instead of being read as something else.
std::string first_id(const BouquetOrder& order) {
    return dynamic_cast<const ProductBouquetItem&>(*order.required(0)).product()->id();
}

// Six sets of three products: set k asks for "k_a;k_b;k_c".
std::string six_sets() {
    std::string body = R"(<locations><field_farm><bouquet_set bouquet_count="6">)";
    for (int k = 1; k <= 6; ++k) {
        const std::string n = std::to_string(k);
        body += "<bouquet." + n + " bouquet=\"s" + n + "a; s" + n + "b; s" + n + "c\"/>";
    }
    return body + "</bouquet_set></field_farm></locations>";
}

} // namespace

// Supplies the skin that a three-flower layout needs: one 10 x 8 image per product and the three
// points of a "c3" bouquet. Properties are left to each test, which must set them before it makes
// flowers or farms that depend on prices, radii or sets.
class BouquetTest : public FarmPlayTest {
protected:
    void SetUp() override {
        FarmPlayTest::SetUp();
        for (const char* id : {"rose", "tulip", "lily"})
            skin().add_image(std::string("root/products/") + id,
                             tavik::test::solid_image(10, 8, 0xFFFF0000u));
        // These are offsets from the order's position. The largest x, 30, and the largest y, 40,
        // plus the image size give every laid-out order here a size of 40 x 48.
        skin().add_position("root/bouquets_screen/bouquet_points/c3/p1", {0, 0});
        skin().add_position("root/bouquets_screen/bouquet_points/c3/p2", {30, 5});
        skin().add_position("root/bouquets_screen/bouquet_points/c3/p3", {12, 40});
    }

    // An order of rose, tulip and lily at the given position.
    static BouquetOrder make_order(const Point& at = {100, 100}) {
        // The order is returned by value and belongs to no farm. A test that wants to pick flowers
        // from its places has to put it into the farm's list first.
        BouquetOrder order;
        for (const char* id : {"rose", "tulip", "lily"})
            order.add_required(flower(id));
        order.set_position(at);
        order.layout();
        return order;
    }
};

TEST_F(BouquetTest, LayoutPlacesFlowersAndScalesThePrice) {
    properties({}, R"(<common bouquet_price_k="1.5"/>)", kProducts);
    BouquetOrder order = make_order();
    // (10 + 20 + 30) * 1.5 = 90.
    EXPECT_EQ(order.price(), 90);
    EXPECT_TRUE(order.is_laid_out());
    EXPECT_EQ(order.required(1)->position(), (Point{30, 5}));
    EXPECT_EQ(order.width(), 40);  // 30 + 10
    EXPECT_EQ(order.height(), 48); // 40 + 8
    EXPECT_EQ(order.point(2), (Point{112, 140}));
    // Points follow the current position without a new layout: (0, 10) plus the offset (12, 40) is
    // (12, 50).
    order.set_position({0, 10});
    EXPECT_EQ(order.point(2), (Point{12, 50}));

    EXPECT_FALSE(order.is_complete());
    // An index past the end is harmless for the places: reading gives null and writing is ignored.
    // The required flowers below throw for the same index.
    EXPECT_EQ(order.placed(3), nullptr);
    order.set_placed(3, flower("rose")); // ignored
    for (int i = 0; i < 3; ++i)
        order.set_placed(i, flower("rose"));
    // Three roses complete an order for rose, tulip and lily: only filled places count, not the
    // kind of flower in them.
    EXPECT_TRUE(order.is_complete());
    order.clear_placed(1);
    EXPECT_FALSE(order.is_complete());
    // With no places there is nothing left to fill, so an empty order counts as complete.
    EXPECT_TRUE(BouquetOrder().is_complete());
    try {
        order.required(3);
        FAIL() << "no error";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_THROW(order.required(-1), tavik::Exception);
}

TEST_F(BouquetTest, FlowersFollowTheirProducts) {
    properties({}, {}, kProducts);
    auto rose = product("rose");
    // The point is set before the item is built because the item takes its starting position from
    // its product.
    rose->set_bouquet_point({44, 55});
    ProductBouquetItem item(rose);
    EXPECT_EQ(item.position(), (Point{44, 55}));
    EXPECT_EQ(item.pick_radius(), 40);
    EXPECT_EQ(item.price(), 10);
    EXPECT_TRUE(item.same_kind(*flower("rose")));
    EXPECT_FALSE(item.same_kind(*flower("lily")));
    // An item without a product is accepted for comparison and matches no rose.
    EXPECT_FALSE(item.same_kind(ProductBouquetItem()));
    item.set_position({7, 8});
    // This hands the item's position to the product, so a flower built from that product later
    // would start at the same point.
    item.on_moved();
    EXPECT_EQ(rose->bouquet_point(), (Point{7, 8}));
    item.on_placed();
    EXPECT_TRUE(rose->is_removed());
    EXPECT_EQ(item.shadow_image(), nullptr); // the skin has no shadow
    ASSERT_NE(item.image(), nullptr);
    ProductBouquetItem().on_placed(); // nothing without a product
}

TEST_F(BouquetTest, OrdersComeFromTheSetsInTurn) {
    properties(six_sets(), R"(<common bouquet_price_k="1"/>)");
    Farm& farm = make_farm();
    ASSERT_EQ(farm.bouquet_order_count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first_id(farm.bouquet_order(i)), "s" + std::to_string(i + 1) + "a");
    // The cursor counts the sets already used, so the next order comes from set 5.
    EXPECT_EQ(farm.bouquet_cursor(), 4);
    // After the last set the turn goes back to the middle of the list.
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        farm.new_bouquet_order(0);
        seen.push_back(first_id(farm.bouquet_order(0)));
    }
    // Sets 5 and 6 finish the list. The turn then goes to index 6 / 2 = 3, which is set 4, and not
    // back to set 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"s5a", "s6a", "s4a", "s5a", "s6a"}));

    // A set of two products uses its turn and changes nothing.
    set_property(tavik::wendle::kCommonPropertyManagerId,
                 "root/locations/field_farm/bouquet_set/bouquet.4", "bouquet", "x; y");
    // Set 6 was used last, so this turn wraps to set 4, which now names only two products. Order 1
    // keeps set 2, while the cursor still moves to 4.
    farm.new_bouquet_order(1);
    EXPECT_EQ(first_id(farm.bouquet_order(1)), "s2a");
    EXPECT_EQ(farm.bouquet_cursor(), 4);

    // Clearing empties the places and starts again from the first set.
    farm.bouquet_order(2).set_placed(0, flower("rose"));
    // Order 0 held set 6 before this call and must show set 1 afterwards, which proves that the
    // turn restarted and did not just continue.
    farm.clear_bouquets();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first_id(farm.bouquet_order(i)), "s" + std::to_string(i + 1) + "a");
    EXPECT_EQ(farm.bouquet_order(2).placed(0), nullptr);
    // Set 4 uses its turn: the fourth order stays as it was.
    EXPECT_EQ(first_id(farm.bouquet_order(3)), "s4a");
    EXPECT_EQ(farm.bouquet_cursor(), 4);
}

TEST_F(BouquetTest, BadSetCountsGiveNoOrders) {
    for (const char* count : {"-5", "0", "abc"}) {
        // One valid set is present in each case, so only the count can be the reason that no
        // orders appear.
        properties(std::string(R"(<locations><field_farm><bouquet_set bouquet_count=")") + count +
                       R"("><bouquet.1 bouquet="a;b;c"/></bouquet_set></field_farm></locations>)",
                   {});
        Farm& farm = make_farm();
        EXPECT_EQ(farm.bouquet_order_count(), 0) << count;
        EXPECT_TRUE(farm.bouquet_sets().empty()) << count;
        // With no sets there is no turn to take and no order to replace; both calls must simply
        // return.
        farm.new_bouquet_order(0);
        farm.clear_bouquets();
    }
    // The count raised at run time binds the sets; each non-empty one adds an
    // order.
    set_property(tavik::wendle::kCommonPropertyManagerId, "root/locations/field_farm/bouquet_set",
                 "bouquet_count", "1");
    // The farm reference of the loop is out of scope here, so the farm is fetched again through
    // the game.
    EXPECT_EQ(game_->current_farm()->bouquet_order_count(), 1);
}

TEST_F(BouquetTest, SubmittingPaysThePriceTimesSellGoods) {
    properties(R"(<locations><field_farm><bouquet_set bouquet_count="1">
                    <bouquet.1 bouquet="rose;rose;tulip"/></bouquet_set></field_farm></locations>)",
               R"(<common bouquet_price_k="1"/>)", kProducts);
    Farm& farm = make_farm();
    // The delta adds to a factor of 1, so a sale pays 40 * 1.25 = 50. The order's own price stays
    // at 40.
    game_->skills().apply_delta("sell_goods", 0.25f);
    ASSERT_EQ(farm.bouquet_order_count(), 1);
    EXPECT_EQ(farm.bouquet_order(0).price(), 40);
    // The copy has equal contents but another address. An order is recognised by being the farm's
    // own object, so submitting the copy pays nothing.
    BouquetOrder outsider = farm.bouquet_order(0);
    farm.submit_bouquet(&outsider);
    EXPECT_EQ(game_->money(), 0);
    farm.submit_bouquet(&farm.bouquet_order(0));
    EXPECT_EQ(game_->money(), 50);
}

TEST_F(BouquetTest, OrderRecordsReadBackAndSaveTheSameBytes) {
    properties(six_sets(), R"(<common bouquet_price_k="1"/>)", kProducts);
    Farm& farm = make_farm();
    BouquetOrder& first = farm.bouquet_order(0);
    first.set_position({200, 210});
    first.set_placed(1, flower("tulip"));
    game_test::Written out;
    farm.save(out.stream);
    const std::string bytes = out.bytes();

    // A second farm is filled from the record alone, so nothing can be left over from the farm
    // that wrote it.
    Farm loaded(&game_->roles(), game_->makers().creatures);
    game_test::Reading in(bytes, tavik::io::Stream::program_mask);
    loaded.load(in.stream);
    ASSERT_EQ(loaded.bouquet_order_count(), 4);
    EXPECT_EQ(loaded.bouquet_cursor(), 4);
    // The first point has offset (0, 0), so it equals the order's position.
    EXPECT_EQ(loaded.bouquet_order(0).point(0), (Point{200, 210}));
    ASSERT_NE(loaded.bouquet_order(0).placed(1), nullptr);
    // Empty places must come back as null and keep their index, or the tulip would move to another
    // place.
    EXPECT_EQ(loaded.bouquet_order(0).placed(0), nullptr);
    EXPECT_EQ(first_id(loaded.bouquet_order(3)), "s4a");
    game_test::Written again;
    loaded.save(again.stream);
    // Comparing the bytes also covers fields that have no check of their own above.
    EXPECT_EQ(again.bytes(), bytes);
}

TEST_F(BouquetTest, OldAndDamagedOrderRecords) {
    using qv_test::le32;
    properties({}, R"(<common bouquet_price_k="1"/>)", kProducts);
    // Version 0: the flowers, position, size, price, laid-out; no places.
    BouquetOrder source = make_order();
    // The old record is cut from a current one, so the two share the same bytes for everything
    // except the version and the places.
    tavik::test::Output out;
    tavik::quorvanel::write_bouquet(out.stream, source);
    const std::string v1 = out.bytes();
    // The list of three empty places ends the record.
    tavik::test::Output places;
    // Writing three null items on their own gives the exact bytes, and so the length, of the part
    // to remove.
    tavik::io::write_container(places.stream, std::vector<BouquetItemPtr>(3),
                               tavik::quorvanel::write_bouquet_item);
    const std::size_t places_size = places.bytes().size();
    // This stops the test if the places are not at the end, since the cut below would then remove
    // other fields.
    ASSERT_EQ(v1.substr(v1.size() - places_size), places.bytes());
    // Replaces the 4-byte version and drops the places from the end.
    const std::string v0 = le32(0) + v1.substr(4, v1.size() - 4 - places_size);
    {
        tavik::test::Input in(v0, tavik::io::Stream::program_mask);
        BouquetOrder order;
        tavik::quorvanel::read_bouquet(in.stream, order);
        EXPECT_EQ(order.required_count(), 3);
        // The record has no places, so reading must create an empty one per required flower.
        // Without them the order would pass as complete.
        EXPECT_EQ(order.placed(2), nullptr);
        EXPECT_FALSE(order.is_complete());
        EXPECT_EQ(order.price(), 60);
    }
    // A count of -2 is followed by the real count.
    {
        // After the flower count, the 20 zero bytes are five 4-byte values for position, size and
        // price, and the next byte is the laid-out flag. The places then use the same -2 marker
        // with a count of 0.
        std::string marked =
            le32(1) + le32(-2) + le32(0) + std::string(20, '\0') + "\x01" + le32(-2) + le32(0);
        tavik::test::Input in(marked, tavik::io::Stream::program_mask);
        BouquetOrder order;
        tavik::quorvanel::read_bouquet(in.stream, order);
        EXPECT_EQ(order.required_count(), 0);
    }
    // Bad counts and cut records fail the stream.
    const std::vector<std::string> bad = {
        le32(1) + le32(-3),          le32(1) + le32(1000000), le32(1) + le32(-2) + le32(500),
        v1.substr(0, v1.size() - 3), v0.substr(0, 10),
    };
    // Each record gets a new stream and order, so one failure cannot cause the next. The cases are
    // a negative count that is not the marker, counts with no flowers behind them, and records
    // that end early.
    for (const std::string& bytes : bad) {
        tavik::test::Input in(bytes, tavik::io::Stream::program_mask);
        BouquetOrder order;
        EXPECT_THROW(tavik::quorvanel::read_bouquet(in.stream, order), tavik::io::Failure);
    }
}

// Adds a farm without orders of its own and the flower handling under test. Tests that need an
// order append one to the current farm.
class FlowerTest : public BouquetTest {
protected:
    // The order matters: the properties must be in place before the farm is made, and the farm
    // before the flower handling that works on it.
    void SetUp() override {
        BouquetTest::SetUp();
        properties({}, R"(<common bouquet_price_k="1"/>)", kProducts);
        make_farm();
        items_ = std::make_unique<BouquetItems>(&game_->roles());
    }

    // A loose flower at the point.
    BouquetItemPtr loose(const std::string& id, const Point& at) {
        // The position is set before the flower is added, because adding may move it. Callers
        // should read the position back unless the point lies inside the area and is not the
        // origin.
        BouquetItemPtr f = flower(id);
        f->set_position(at);
        items_->add_flower(f);
        return f;
    }

    // As a member of the derived fixture it is destroyed before the base fixture's members, such
    // as the game it works with.
    std::unique_ptr<BouquetItems> items_;
};

TEST_F(FlowerTest, TheAreaComesFromTheBoxProperties) {
    // No box is defined at this point, so these are the default edges.
    EXPECT_EQ(items_->area_left(), 330);
    EXPECT_EQ(items_->area_bottom(), 475);
    properties(
        R"(<bouquets_screen><box position="10, 20" dimensions="100, 50"/></bouquets_screen>)", {});
    skin().add_position("root/bouquets_screen/area", {5, 6});
    skin().add_value("root/bouquets_screen/area", "radius", 70.8f);
    // Built only after the new box and skin values are set. The box gives right = 10 + 100 and
    // bottom = 20 + 50, and the radius 70.8 is cut to 70.
    BouquetItems other(&game_->roles());
    EXPECT_EQ(other.area_left(), 10);
    EXPECT_EQ(other.area_top(), 20);
    EXPECT_EQ(other.area_right(), 110);
    EXPECT_EQ(other.area_bottom(), 70);
    EXPECT_EQ(other.area_point(), (Point{5, 6}));
    EXPECT_EQ(other.area_radius(), 70);
}

TEST_F(FlowerTest, FlowersAtTheOriginOrOutsideGetAFreePlaceInTheArea) {
    for (uint32_t seed : {1u, 7u, 12345u}) {
        // Free places are random; a fixed seed makes a failing case repeatable.
        platform::srand(seed);
        BouquetItemPtr a = loose("rose", {0, 0});
        BouquetItemPtr b = loose("tulip", {900, 300});
        for (const BouquetItemPtr& f : {a, b})
            EXPECT_TRUE(items_->in_area(f->position()))
                << f->position().x << "," << f->position().y << " seed " << seed;
        // New flowers go to the front of the list, which is also where picking starts to look.
        EXPECT_EQ(items_->loose().front(), b);
        // The product remembers where its flower lies.
        EXPECT_EQ(dynamic_cast<ProductBouquetItem&>(*a).product()->bouquet_point(), a->position());
        // One inside stays where it is.
        BouquetItemPtr c = loose("lily", {400, 300});
        EXPECT_EQ(c->position(), (Point{400, 300}));
        // Emptying the area gives each seed the same start; leftover flowers would restrict the
        // free places of the next round.
        items_->remove_flower(a.get());
        items_->remove_flower(b.get());
        items_->remove_flower(c.get());
    }
    // With one flower lying, the new place keeps away from it.
    platform::srand(3);
    BouquetItemPtr first = loose("rose", {340, 300});
    BouquetItemPtr second = loose("rose", {0, 0});
    const int dx = second->position().x - 340;
    const int dy = second->position().y - 300;
    // Comparing squares avoids a root: the two flowers must lie more than 50 pixels apart.
    EXPECT_GT(dx * dx + dy * dy, 50 * 50);
}

TEST_F(FlowerTest, PickTakesTheNearestOrOneWellWithinReach) {
    // Met first at 25 (not within 20), then 22: the nearer wins.
    BouquetItemPtr far = loose("rose", {400, 322});
    BouquetItemPtr near = loose("rose", {400, 275 + 50}); // front: 25 away
    // Despite its name, far is the closer one at 22. The other is met first but 25 is not under
    // half its radius, 40 / 2, so the search goes on and 22 replaces it.
    ASSERT_TRUE(items_->pick({400, 300}));
    EXPECT_EQ(items_->lifted(), far);
    EXPECT_EQ(items_->loose().front(), far);
    EXPECT_FLOAT_EQ(far->scale(), 1.25f);
    items_->drop();

    items_->remove_flower(far.get());
    items_->remove_flower(near.get());
    BouquetItemPtr at12 = loose("rose", {412, 300});
    BouquetItemPtr at10 = loose("rose", {410, 300}); // front
    // The front flower is 10 away, under 20, and is taken at once. It is also the nearest, so the
    // next case has to tell the two rules apart.
    ASSERT_TRUE(items_->pick({400, 300}));
    EXPECT_EQ(items_->lifted(), at10);
    items_->drop();
    BouquetItemPtr at15 = loose("rose", {385, 300}); // front, 15 < 40 / 2
    ASSERT_TRUE(items_->pick({400, 300}));
    // A flower only 10 away lies behind this one, but 15 is under 20 and ends the search first.
    EXPECT_EQ(items_->lifted(), at15);
    items_->drop();

    // The restriction leaves only its flower; nothing within reach: false.
    items_->set_pick_restriction(at12.get());
    // Both flowers in front of this one are within 20 and would otherwise win.
    ASSERT_TRUE(items_->pick({400, 300}));
    EXPECT_EQ(items_->lifted(), at12);
    items_->drop();
    items_->set_pick_restriction(nullptr);
    // The restriction is lifted first, so the failure comes from distance alone.
    EXPECT_FALSE(items_->pick({500, 460}));
    EXPECT_EQ(items_->lifted(), nullptr);
}

TEST_F(FlowerTest, SnapHoldsWithinThirtyPixelsAndDropsBackOutsideTheArea) {
    // The farm's list holds the order, so the reference stays valid as long as no one removes it.
    // Its first point is (100, 100), well outside the area.
    BouquetOrder& order = *game_->current_farm()->bouquet_orders().emplace_back(
        std::make_shared<BouquetOrder>(make_order()));
    BouquetItemPtr rose = loose("rose", {400, 300});
    ASSERT_TRUE(items_->pick({405, 300}));
    items_->snap(&order, 0);
    EXPECT_TRUE(items_->is_snapped());
    EXPECT_EQ(rose->position(), order.point(0));
    // 18 * 18 + 24 * 24 = 900 = 30 * 30, so the limit itself still holds. Only the pointer moves;
    // the flower stays on its place.
    items_->drag_to({order.point(0).x + 18, order.point(0).y + 24}); // exactly 30
    EXPECT_TRUE(items_->is_snapped());
    EXPECT_EQ(rose->position(), order.point(0));
    items_->drag_to({order.point(0).x + 31, order.point(0).y});
    EXPECT_FALSE(items_->is_snapped());
    // Once free, the flower sits exactly at the pointer, without the 5 pixels between the two at
    // pick-up.
    EXPECT_EQ(rose->position(), (Point{order.point(0).x + 31, order.point(0).y}));
    // Dropped outside the area: back where it was picked up.
    items_->drag_to({50, 50});
    EXPECT_EQ(items_->drop(), nullptr);
    // It returns to its own old position and not to (405, 300), where the pointer picked it up.
    EXPECT_EQ(rose->position(), (Point{400, 300}));
    EXPECT_EQ(items_->lifted(), nullptr);
    EXPECT_FLOAT_EQ(rose->scale(), 1.0f);
    // Dropped inside: stays, and the product remembers it.
    ASSERT_TRUE(items_->pick({400, 300}));
    items_->drag_to({450, 350});
    items_->drop();
    EXPECT_EQ(dynamic_cast<ProductBouquetItem&>(*rose).product()->bouquet_point(),
              (Point{450, 350}));
}

TEST_F(FlowerTest, TheThirdPlaceCompletesTheOrderAndAReplacedFlowerComesBack) {
    auto& orders = game_->current_farm()->bouquet_orders();
    orders.push_back(std::make_shared<BouquetOrder>(make_order()));
    BouquetOrder& order = *orders.back();
    std::vector<BouquetItemPtr> flowers;
    for (const char* id : {"rose", "tulip", "lily", "rose"}) {
        BouquetItemPtr f = loose(id, {400, 300});
        // Being loose on the screen does not put a product into the inventory, so it is added here
        // for the counts below to mean something.
        game_->add_item(dynamic_cast<ProductBouquetItem&>(*f).product());
        flowers.push_back(f);
    }
    auto product_count = [this] {
        return game_->current_farm()->inventory().find_group("product")->count();
    };
    EXPECT_EQ(product_count(), 4);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(items_->pick({400, 300}));
        // Keeps a reference of its own, because the drop clears the lifted flower. All four lie on
        // one point, so the last one added comes up first: rose, lily, tulip.
        const BouquetItemPtr carried = items_->lifted();
        items_->snap(&order, i);
        BouquetOrder* done = items_->drop();
        EXPECT_EQ(order.placed(i), carried);
        // Only the drop that fills the last empty place returns the order. Lily and tulip are
        // swapped against the request, which does not matter.
        EXPECT_EQ(done, i == 2 ? &order : nullptr) << i;
    }
    EXPECT_EQ(items_->loose().size(), 1u);
    EXPECT_EQ(product_count(), 1);

    // A drop onto a place holding another flower gives that one back.
    const BouquetItemPtr old = order.placed(0);
    ASSERT_TRUE(items_->pick({400, 300}));
    const BouquetItemPtr last = items_->lifted();
    items_->snap(&order, 0);
    // The order was full before and is full again, so this drop reports it as complete too.
    EXPECT_EQ(items_->drop(), &order);
    EXPECT_EQ(order.placed(0), last);
    ASSERT_EQ(items_->loose().size(), 1u);
    EXPECT_EQ(items_->loose().front(), old);
    // One product leaves the inventory and the replaced one returns, so the count stays at 1.
    EXPECT_EQ(product_count(), 1);
    EXPECT_FALSE(dynamic_cast<ProductBouquetItem&>(*old).product()->is_removed());

    // A flower picked from a place and dropped on the area leaves the order.
    const Point p = order.point(2);
    // The point is (112, 140), outside the area, so the flower is found through its place in the
    // order and not among the loose ones.
    ASSERT_TRUE(items_->pick(p));
    EXPECT_EQ(items_->source_order(), &order);
    items_->drag_to({500, 400});
    EXPECT_EQ(items_->drop(), nullptr);
    EXPECT_EQ(order.placed(2), nullptr);
    EXPECT_EQ(items_->loose().size(), 2u);
    // The product taken out of the order is back in the inventory, next to the one replaced
    // earlier.
    EXPECT_EQ(product_count(), 2);
}
