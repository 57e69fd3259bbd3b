// The sell panels and the bouquet screen, driven as the player meets them:
// products held in the farm's inventory, pointer events through the game
// application's screen system, and pictures drawn into memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/bouquets/BouquetItems.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/common/CommonParam.h"
#include "game/common/ResourceManager.h"
#include "game/controls/SellProductsControl.h"
#include "game/controls/shop/SellShopVegetation.h"
#include "game/farm/farm_fixture.h"
#include "game/items/InventoryGroup.h"
#include "game/screens/BouquetsScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/TutorialManager.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AppSessionScreens.h"
#include "platform/system/random.h"
#include "support/colour_match.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "t/Exception.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace tavik::quorvanel;
using tavik::test::solid_image;
using Point = tavik::math::Point2<int>;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Order sets of location_1: the first is three daisies (the tutorial's),
// the second two daisies and a sunbell.
const char* const kTwoSets =
    R"(<bouquet_set bouquet_count="2">
         <bouquet.1 bouquet="p_romashka_1; p_romashka_1; p_romashka_1"/>
         <bouquet.2 bouquet="p_romashka_1; p_romashka_1; p_sunbell_1"/></bouquet_set>)";

const char* const kProducts = R"(<products>
  <p_romashka_1 price="7"><p_romashka_1 radius="20"/></p_romashka_1>
  <p_sunbell_1 price="20"><p_sunbell_1 radius="20"/></p_sunbell_1>
  <a price="7"/><b price="1"/><c price="1"/><d price="1"/><e price="1"/>
</products>)";

std::string language(const std::string& slots_count) {
    return R"(<shop_screen_farm><sell_products position="500; 400" dimensions="300; 200" slots_count=")" +
           slots_count + R"(">
      <slots><slot_1 position="0; 0" dimensions="60; 100"/>
        <slot_2 position="70; 0" dimensions="60; 100"/>
        <slot_3 position="140; 0" dimensions="60; 100"/></slots>
      <image position="0; 0" dimensions="50; 50"/>
      <count_text position="0; 55"/><price_text position="0; 70"/>
    </sell_products></shop_screen_farm>
    <bouquets_screen dimensions="800; 600"/>)";
}

std::string tree(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>" + body + "</root>";
}

class BouquetsTest : public qv_test::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        // The basket lays flowers at random places: each test starts from
        // the generator's first state, whatever ran before it in the process.
        platform::srand(1);
        dir_ = qv_test::data_home() + "/bouquets_screen";
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/skin");
        files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        files_->add_sys_font("root/bouquets_shop/font", "Sans", 10);
        farm_test::add_storage_pictures(*files_);
        for (const char* id : {"p_romashka_1", "p_sunbell_1"})
            files_->add_image(std::string("root/products/") + id, solid_image(10, 10, kRed));
        files_->add_image("root/products/a", solid_image(100, 40, kRed));
        const Point points[] = {{0, 0}, {40, 0}, {20, 40}};
        for (int k = 0; k < 3; ++k)
            files_->add_position("root/bouquets_screen/bouquet_points/c3/p" + std::to_string(k + 1),
                                 points[k]);
        files_->add_position("root/bouquets_screen/bouquet_points/bp1", {100, 100});
        files_->add_position("root/bouquets_screen/bouquet_points/bp2", {300, 100});
        app_.mWidth = 800;
        app_.mHeight = 600;
        tavik::wendle::set_screen_size(800, 600);
    }

    void TearDown() override {
        screens().clear();
        screens().calculate();
        session_.set_user(nullptr);
        ResourceManager::instance().clear();
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        fs::remove_all(dir_);
        ProfilesTest::TearDown();
    }

    // The property managers over the location's order sets and the sell
    // panel's slot count, then a new game at the location for Ann.
    void start(const std::string& sets = kTwoSets, const std::string& slots_count = "3",
               const std::string& location = "location_1") {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        const struct {
            const char* id;
            std::string body;
        } managers[] = {
            {tavik::wendle::kCommonPropertyManagerId,
             R"(<common bouquet_price_k="1"/><locations><)" + location + ">" + sets + "</" +
                 location + "></locations>"},
            {tavik::wendle::kLangPropertyManagerId, language(slots_count)},
            {"product", kProducts},
            {"vegetation", "<vegetations/>"},
            {"bugs", "<bugs/>"}};
        for (const auto& m : managers) {
            const std::string file = dir_ + "/" + m.id + ".xml";
            std::ofstream(file) << tree(m.body);
            selecter->register_property_manager(m.id, file);
        }
        selecter->close_files();
        // The common values are read once for the process: read these.
        CommonParam::instance().rebind();
        auto& skin = *tavik::wendle::skin();
        skin.set_text("root/bouquet/@price", L"%price% coins");
        skin.set_text("root/shop_screen_farm/sell_prod/@price", L"%price% each");
        // The tutorial screens are not this screen's: they count as seen.
        see({"bouquets_1", "bouquets_2", "bouquets_3", "bouquets_4"});
        session_.set_user(user_);
        session_.slot()->new_game("adventure");
        game().set_current_location(location);
        tavik::test::set_skill_value(game().skills(), "sell_goods", 1.25f);
    }

    Game& game() { return *session_.game(); }
    Farm& farm() { return *game().current_farm(); }
    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    void step() { screens().calculate(); }

    void give(const std::string& id, int n) {
        for (int i = 0; i < n; ++i) {
            auto p = std::make_shared<Product>();
            p->reset_to(id);
            game().add_item(p);
        }
    }
    int held(const std::string& id) {
        Product probe;
        probe.reset_to(id);
        return game().inventory_manager(probe).count_of(probe);
    }
    void see(std::initializer_list<const char*> flags) {
        for (const char* flag : flags)
            user_->mark_shown(flag);
    }

    std::shared_ptr<BouquetsScreen> open() {
        auto screen = std::make_shared<BouquetsScreen>(&session_);
        screens().push(screen);
        step();
        return screen;
    }

    // Pointer input through the screen system.
    void press(const Point& p) {
        input_.set_position(p);
        tavik::wendle::SelectPressEvent e(&input_, false);
        screens().dispatch(e);
    }
    void move(const Point& p) {
        input_.set_position(p);
        tavik::wendle::PositionEvent e(&input_, {0, 0});
        screens().dispatch(e);
    }
    void release(const Point& p) {
        input_.set_position(p);
        tavik::wendle::SelectReleaseEvent e(&input_);
        screens().dispatch(e);
    }

    // Carries the first loose daisy to `offset` from place j of order i.
    void carry(BouquetsScreen& screen, int i, int j, const Point& offset) {
        const auto& loose = screen.items().loose();
        const auto daisy = std::find_if(loose.begin(), loose.end(), [](const BouquetItemPtr& f) {
            return std::string(dynamic_cast<ProductBouquetItem&>(*f).product()->id()) ==
                   "p_romashka_1";
        });
        ASSERT_NE(daisy, loose.end());
        press(Point((*daisy)->position()));
        ASSERT_TRUE(screen.items().lifted());
        const Point s = farm().bouquet_order(i).point(j);
        move({s.x + offset.x, s.y + offset.y});
    }
    // Fills place j of order i with a daisy by a release on it.
    void fill(BouquetsScreen& screen, int i, int j) {
        carry(screen, i, j, {0, 0});
        ASSERT_TRUE(screen.items().is_snapped());
        release(farm().bouquet_order(i).point(j));
    }

    std::string dir_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    qv_test::InFolder<App> app_;
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    std::shared_ptr<User> user_ = std::make_shared<User>("Ann", "0");
    tavik::wendle::Input input_;
};

// A click as the player's press and release give it.
void click(tavik::wendle::StringButton& button) {
    button.set_selected(true);
    button.set_selected(false);
}

// The slots' owner keeps them up to date, as the bouquet screen does.
struct ListenedPanel {
    ListenedPanel(Game& game, SellProductsControl::SoldAction sold)
        : game_(game), panel(&game, std::move(sold)) {
        Product probe;
        id_ = game.inventory_manager(probe).add_listener(
            [this](const InventoryManager&) { panel.refresh(); });
    }
    ~ListenedPanel() {
        Product probe;
        game_.inventory_manager(probe).remove_listener(id_);
    }
    Game& game_;
    SellProductsControl panel;
    int id_ = -1;
};

} // namespace

TEST_F(BouquetsTest, SlotsShowTheSmallestIdsAndEmptyOnesShowNothing) {
    start();
    for (const char* id : {"e", "c", "a", "d", "b"})
        give(id, 1);
    ListenedPanel holder(game(), {});
    const auto& slots = holder.panel.slots();
    ASSERT_EQ(slots.size(), 3u);
    const char* shown[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(slots[i]->products().size(), 1u) << i;
        EXPECT_STREQ(slots[i]->products().front()->id(), shown[i]);
        EXPECT_TRUE(slots[i]->sell_button().is_visible());
    }
    EXPECT_EQ(slots[1]->absolute_position(), (Point{570, 400}));

    // With one id held, slots 2 and 3 are empty and show nothing.
    for (const char* id : {"b", "c", "d", "e"}) {
        Product like;
        like.reset_to(id);
        game().remove_items(like, 1);
    }
    holder.panel.refresh();
    EXPECT_EQ(slots[0]->products().size(), 1u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(slots[i]->products().empty());
        EXPECT_FALSE(slots[i]->sell_button().is_visible());
        EXPECT_FALSE(slots[i]->sell_all_button().is_visible());
        EXPECT_FALSE(slots[i]->tooltip_host().tooltip());
    }
}

TEST_F(BouquetsTest, SalesPayThePriceTimesSellGoodsRoundedHalfUpForEachProduct) {
    start();
    give("a", 5); // sell price 7: 7 x 1.25 + 0.5 = 9.25
    std::vector<std::string> sold;
    ListenedPanel holder(game(), [&](const std::shared_ptr<Product>& p) { sold.push_back(p->id()); });
    SellProductsControl::Slot& slot = *holder.panel.slots()[0];
    EXPECT_EQ(slot.price_text().text(), L"9 each");
    EXPECT_EQ(slot.count_text().text(), L"5");
    ASSERT_TRUE(slot.tooltip_host().tooltip());

    const int money = game().money();
    click(slot.sell_button());
    EXPECT_EQ(game().money(), money + 9);
    EXPECT_EQ(held("a"), 4);
    EXPECT_EQ(holder.panel.slots()[0]->count_text().text(), L"4");

    click(holder.panel.slots()[0]->sell_all_button());
    EXPECT_EQ(game().money(), money + 9 + 36);
    EXPECT_EQ(held("a"), 0);
    EXPECT_EQ(sold.size(), 5u);
    // The emptied slot hides its buttons and its tooltip.
    const SellProductsControl::Slot& emptied = *holder.panel.slots()[0];
    EXPECT_TRUE(emptied.products().empty());
    EXPECT_FALSE(emptied.sell_button().is_visible());
    EXPECT_FALSE(emptied.sell_all_button().is_visible());
    EXPECT_FALSE(emptied.tooltip_host().is_visible());
    EXPECT_FALSE(emptied.tooltip_host().tooltip());
    // Selling from an empty slot changes nothing.
    holder.panel.slots()[0]->sell_one();
    EXPECT_EQ(game().money(), money + 45);
}

TEST_F(BouquetsTest, TheSlotCountIsClampedSoAFileCannotAskForMillions) {
    const struct {
        const char* property;
        size_t slots;
    } cases[] = {{"-4", 0}, {"2", 2}, {"1000000", 64}, {"many", 0}};
    for (const auto& c : cases) {
        start(kTwoSets, c.property);
        SellProductsControl panel(&game(), {});
        EXPECT_EQ(panel.slots().size(), c.slots) << c.property;
        session_.set_user(nullptr);
    }
    start();
    SellProductsControl panel(&game(), {});
    panel.set_slot_count(-1);
    EXPECT_TRUE(panel.slots().empty());
    panel.set_slot_count(65);
    EXPECT_EQ(panel.slots().size(), 64u);
}

TEST_F(BouquetsTest, AWidePictureIsFittedIntoItsSlotWithItsAspectKept) {
    start();
    give("a", 1); // a 100 x 40 red picture in the 50 x 50 rectangle
    SellProductsControl panel(&game(), {});
    auto canvas = solid_image(800, 600, kWhite);
    {
        // As the framework draws a control: moved to the control's place.
        Velk::Graphics g(canvas.get());
        const auto at = panel.slots()[0]->absolute_position();
        g.Translate(at.x, at.y);
        panel.slots()[0]->on_draw(g);
    }
    using tavik::test::near_colour;
    using tavik::test::pixel;
    // 50 x 20 at (500, 415).
    EXPECT_TRUE(near_colour(pixel(*canvas, 500, 415), kRed));
    EXPECT_TRUE(near_colour(pixel(*canvas, 549, 434), kRed));
    EXPECT_TRUE(near_colour(pixel(*canvas, 500, 414), kWhite));
    EXPECT_TRUE(near_colour(pixel(*canvas, 500, 435), kWhite));
    EXPECT_TRUE(near_colour(pixel(*canvas, 550, 420), kWhite));
}

TEST_F(BouquetsTest, TheVegetationSalePanelTakesKeysAndClampsEachSideOfThePicture) {
    start();
    files_->add_sys_font("root/button/normal/font", "Sans", 12);
    files_->add_sys_font("root/shop_large/font", "Sans", 14);
    files_->add_sys_font("root/shop_medium/font", "Sans", 12);
    files_->add_position("root/buy_shop_item_screen/image_rect", {10, 10});
    files_->add_attribute("root/buy_shop_item_screen/image_rect", "dimensions", "80,80");
    SellShopVegetation panel(solid_image(120, 30, kRed), L"Daisy", L"1234");
    int sells = 0, cancels = 0;
    panel.set_on_sell([&] { ++sells; });
    panel.set_on_cancel([&] { ++cancels; });
    const auto key = [&](int code) {
        tavik::wendle::KeyPressEvent e(&input_, code);
        EXPECT_TRUE(panel.accept_event(e));
        EXPECT_TRUE(panel.process_event(e)); // nothing under the panel sees it
    };
    panel.sell_button().disable();
    key(13);
    EXPECT_EQ(sells, 0);
    key(27);
    EXPECT_EQ(cancels, 1);
    panel.sell_button().set_enabled(true);
    key(13);
    EXPECT_EQ(sells, 1);
    tavik::wendle::SelectReleaseEvent other(&input_);
    EXPECT_FALSE(panel.accept_event(other));

    // 80 x 30, centred in the rectangle at (10, 10) of the panel placed at
    // (40, 20), drawn as the framework draws it (moved to the panel's place):
    // from (50, 55).
    panel.set_position({40, 20});
    auto canvas = solid_image(300, 300, kWhite);
    {
        Velk::Graphics g(canvas.get());
        g.Translate(40, 20);
        panel.on_draw(g);
    }
    using tavik::test::near_colour;
    using tavik::test::pixel;
    EXPECT_TRUE(near_colour(pixel(*canvas, 50, 55), kRed));
    EXPECT_TRUE(near_colour(pixel(*canvas, 129, 84), kRed));
    EXPECT_TRUE(near_colour(pixel(*canvas, 50, 54), kWhite));
    EXPECT_TRUE(near_colour(pixel(*canvas, 130, 70), kWhite));
    EXPECT_TRUE(near_colour(pixel(*canvas, 90, 85), kWhite));
}

TEST_F(BouquetsTest, TheFirstVisitAtLocationOneTeachesWithFourDaisies) {
    start();
    give("p_romashka_1", 1);
    auto screen = open();
    EXPECT_EQ(held("p_romashka_1"), 4);
    EXPECT_FALSE(user_->was_shown("bouquets"));
    EXPECT_EQ(screen->tutorial_order(), 0);
    EXPECT_EQ(screen->tutorial_slot(), 0);
    EXPECT_FALSE(screen->sell_panel().is_enabled());
    ASSERT_TRUE(screen->items().pick_restriction());
    EXPECT_EQ(screen->items().loose().size(), 4u);
    EXPECT_EQ(screen->input_handler().dimensions(), (tavik::math::Dimensions2<int>{800, 600}));

    // With five held, none is added.
    screens().clear();
    step();
    give("p_romashka_1", 1);
    auto again = std::make_shared<BouquetsScreen>(&session_);
    EXPECT_EQ(held("p_romashka_1"), 5);
    // The tutorials wait under the screen's key, in order.
    const auto& queued = game().tutorials().queued();
    ASSERT_TRUE(queued.count("bouquets"));
    EXPECT_EQ(queued.at("bouquets"),
              (std::list<std::string>{"bouquets_1", "bouquets_2", "bouquets_3", "bouquets_4"}));
}

TEST_F(BouquetsTest, TheTutorialIsSkippedForGoodWhereItCannotRun) {
    const struct {
        const char* name;
        std::string sets;
        const char* location;
        bool all_flags;
    } cases[] = {
        {"no order at all", "", "location_1", true},
        {"order 0 wants a sunbell",
         R"(<bouquet_set bouquet_count="1"><bouquet.1 bouquet="p_sunbell_1; p_romashka_1; p_romashka_1"/></bouquet_set>)",
         "location_1", true},
        {"another location", kTwoSets, "field_farm", false},
    };
    for (const auto& c : cases) {
        user_ = std::make_shared<User>("Ann", "0");
        start(c.sets, "3", c.location);
        auto screen = std::make_shared<BouquetsScreen>(&session_);
        EXPECT_TRUE(user_->was_shown("bouquets")) << c.name;
        EXPECT_EQ(user_->was_shown("bouquet_sell_showed"), c.all_flags) << c.name;
        EXPECT_EQ(user_->was_shown("full_bouquet"), c.all_flags) << c.name;
        EXPECT_EQ(screen->tutorial_order(), -1) << c.name;
        EXPECT_TRUE(screen->sell_panel().is_enabled()) << c.name;
        EXPECT_FALSE(screen->items().pick_restriction()) << c.name;
        // Free flowers only where the tutorial could have run.
        EXPECT_EQ(held("p_romashka_1"), c.all_flags ? 4 : 0) << c.name;
        if (farm().bouquet_order_count() == 0) {
            try {
                farm().bouquet_order(0);
                ADD_FAILURE() << "no error";
            } catch (const tavik::Exception& e) {
                EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
            }
        }
        screen.reset();
        session_.set_user(nullptr);
    }
}

TEST_F(BouquetsTest, ACarriedFlowerSnapsBelowThirtyPixelsTruncated) {
    start();
    see({"bouquets", "full_bouquet", "bouquet_sell_showed"});
    give("p_romashka_1", 2);
    auto screen = open();
    carry(*screen, 0, 1, {21, 22}); // 30.4: not yet
    EXPECT_FALSE(screen->items().is_snapped());
    EXPECT_EQ(screen->items().target_point(), farm().bouquet_order(0).point(1));
    const Point place = farm().bouquet_order(0).point(1);
    move({place.x + 21, place.y + 21}); // 29.7
    EXPECT_TRUE(screen->items().is_snapped());
    EXPECT_EQ(screen->items().target_order(), &farm().bouquet_order(0));
    release(farm().bouquet_order(0).point(1));
    EXPECT_TRUE(farm().bouquet_order(0).placed(1));

    // A flower never snaps to a place that holds another one.
    carry(*screen, 0, 1, {0, 0});
    EXPECT_NE(screen->items().target_order(), &farm().bouquet_order(0));
}

TEST_F(BouquetsTest, TheFirstBouquetWaitsForItsTutorialAndLaterOnesPayAtOnce) {
    start();
    see({"bouquets", "bouquet_sell_showed"});
    give("p_romashka_1", 6);
    auto screen = open();
    auto canvas = solid_image(800, 600, kWhite);
    {
        Velk::Graphics g(canvas.get());
        screen->draw(g);
    }
    BouquetOrder* first = &farm().bouquet_order(0);
    ASSERT_TRUE(screen->price_labels().count(first));
    // 21 x 1.25 + 0.5 = 26.75.
    EXPECT_EQ(screen->price_labels().at(first)->text(), L"26 coins");
    EXPECT_EQ(screen->price_labels().at(first)->position(), (Point{100, 92}));

    const int money = game().money();
    for (int j = 0; j < 3; ++j)
        fill(*screen, 0, j);
    EXPECT_EQ(game().money(), money);
    EXPECT_EQ(screen->pending_order(), first);
    ASSERT_TRUE(game().tutorials().queued().count("bouquets"));
    const auto& ids = game().tutorials().queued().at("bouquets");
    EXPECT_NE(std::find(ids.begin(), ids.end(), "full_bouquet"), ids.end());

    // The tutorial shows and closes: the screen is active again and sells.
    see({"full_bouquet"});
    auto over = std::make_shared<BouquetsScreen>(&session_);
    screens().push(over);
    step();
    screens().pop();
    step();
    EXPECT_EQ(screen->pending_order(), nullptr);
    EXPECT_EQ(game().money(), money + 26);
    EXPECT_EQ(&farm().bouquet_order(0), first); // replaced in place
    // The next order (daisy, daisy, sunbell) pays 34 x 1.25 + 0.5 = 43.
    EXPECT_EQ(screen->price_labels().at(first)->text(), L"43 coins");

    // Order 1 is the same set: it pays as soon as it is complete.
    give("p_sunbell_1", 1);
    screen->sell_panel().refresh();
    screens().clear();
    step();
    auto later = open();
    // It opened right behind the clicks above: half a second of 10 ms steps
    // shows it before the player's next click.
    for (int i = 0; i < 51; ++i)
        step();
    for (int j = 0; j < 2; ++j)
        fill(*later, 1, j);
    const auto& loose = later->items().loose();
    const auto sunbell = std::find_if(loose.begin(), loose.end(), [](const BouquetItemPtr& f) {
        return std::string(dynamic_cast<ProductBouquetItem&>(*f).product()->id()) == "p_sunbell_1";
    });
    ASSERT_NE(sunbell, loose.end());
    press((*sunbell)->position());
    move(farm().bouquet_order(1).point(2));
    release(farm().bouquet_order(1).point(2));
    EXPECT_EQ(game().money(), money + 26 + 43);
}

TEST_F(BouquetsTest, ADragThatLeavesTheScreenAndCompletesAnOrderSellsIt) {
    start();
    see({"bouquets", "full_bouquet", "bouquet_sell_showed"});
    give("p_romashka_1", 3);
    auto screen = open();
    fill(*screen, 0, 0);
    fill(*screen, 0, 1);
    const int money = game().money();
    carry(*screen, 0, 2, {0, 0});
    ASSERT_TRUE(screen->items().is_snapped());
    move({900, 300}); // out of the screen
    EXPECT_FALSE(screen->items().lifted());
    EXPECT_EQ(game().money(), money + 26);
    EXPECT_EQ(screen->pending_order(), nullptr);
    // The new order's places are free again.
    EXPECT_FALSE(farm().bouquet_order(0).placed(0));
}

TEST_F(BouquetsTest, SellingAProductTakesItsFlowerOutOfTheBasketAndItsBalloonAway) {
    start();
    see({"bouquets", "full_bouquet"});
    give("p_romashka_1", 2);
    auto screen = open();
    // After the bouquet tutorial the sell panel is pointed out once.
    EXPECT_TRUE(user_->was_shown("bouquet_sell_showed"));
    ASSERT_TRUE(screen->sell_balloon());
    EXPECT_EQ(screen->sell_balloon()->parent(), screen->control());
    ASSERT_EQ(screen->items().loose().size(), 2u);
    const int money = game().money();
    screen->sell_panel().slots()[0]->sell_one();
    EXPECT_EQ(game().money(), money + 9);
    EXPECT_EQ(screen->items().loose().size(), 1u);
    EXPECT_EQ(screen->sell_panel().slots()[0]->count_text().text(), L"1");
    EXPECT_FALSE(screen->sell_balloon());
}

// The back button's tip came while the sell panel's still stood, and its
// balloon lay over the other's text.
TEST_F(BouquetsTest, TheBackTipTakesTheSellTipsPlace) {
    start();
    see({"bouquets", "full_bouquet"});
    give("p_romashka_1", 2);
    auto screen = open();
    ASSERT_TRUE(screen->sell_balloon());
    for (int i = 0; i < 10000 && !screen->back_balloon(); ++i)
        step();
    ASSERT_TRUE(screen->back_balloon());
    EXPECT_FALSE(screen->sell_balloon());
    EXPECT_EQ(screen->back_balloon()->parent(), screen->control());
}

TEST_F(BouquetsTest, TheTutorialWalksThroughThePlacesOfOrderZero) {
    start();
    auto screen = open();
    ASSERT_EQ(screen->tutorial_slot(), 0);
    // Only the tutorial's place takes a flower.
    carry(*screen, 0, 1, {0, 0});
    EXPECT_FALSE(screen->items().is_snapped());
    move(farm().bouquet_order(0).point(0));
    EXPECT_TRUE(screen->items().is_snapped());
    release(farm().bouquet_order(0).point(0));
    EXPECT_EQ(screen->tutorial_slot(), 1);
    fill(*screen, 0, 1);
    const int money = game().money();
    fill(*screen, 0, 2);
    EXPECT_TRUE(user_->was_shown("bouquets"));
    EXPECT_EQ(screen->tutorial_order(), -1);
    EXPECT_TRUE(screen->sell_panel().is_enabled());
    EXPECT_FALSE(screen->items().pick_restriction());
    EXPECT_EQ(screen->pending_order(), &farm().bouquet_order(0));
    EXPECT_EQ(game().money(), money);
}

TEST_F(BouquetsTest, AStepOfZeroStillRunsTheBackBalloonClock) {
    start();
    see({"bouquets", "full_bouquet", "bouquet_sell_showed"});
    app_.set_update_step(-1); // stores 0
    ASSERT_EQ(app_.update_step(), 0);
    auto screen = open();
    EXPECT_FLOAT_EQ(screen->step(), 0.001f);
    for (int i = 0; i < 10000 && !screen->back_balloon(); ++i)
        step();
    EXPECT_TRUE(screen->back_balloon());
    // A press that reaches the screen takes it away and restarts the clock.
    press({5, 5});
    EXPECT_FALSE(screen->back_balloon());
    // Escape pops the screen.
    screen->on_escape();
    step();
    EXPECT_NE(screens().top(), screen);
}

// 8 daisies and 11 sunbells in the stall: two clicks on the daisies' "Sell
// all" sell the daisies alone. Their slot stands empty while the pointer is
// over the panel, so the sunbells' buttons do not slide under it; the slots
// close up once the pointer leaves, and a click after it came back over
// them sells the sunbells.
TEST_F(BouquetsTest, ADoubleClickOnSellAllSellsOneKindAndNothingSlidesUnderThePointer) {
    start(kTwoSets, "3", "field_farm");
    give("p_romashka_1", 8);
    give("p_sunbell_1", 11);
    auto screen = open();
    const auto& slots = screen->sell_panel().slots();
    ASSERT_EQ(slots[0]->products().size(), 8u);
    tavik::wendle::StringButton& sell_all = slots[0]->sell_all_button();
    const Point at{sell_all.absolute_position().x + sell_all.dimensions().width / 2,
                   sell_all.absolute_position().y + sell_all.dimensions().height / 2};
    const int money = game().money();
    move(at);
    for (int i = 0; i < 2; ++i) {
        press(at);
        release(at);
        step();
    }
    EXPECT_EQ(held("p_romashka_1"), 0);
    EXPECT_EQ(held("p_sunbell_1"), 11);
    EXPECT_EQ(game().money(), money + 8 * 9);
    EXPECT_TRUE(slots[0]->products().empty());
    EXPECT_FALSE(slots[0]->sell_all_button().is_visible());
    EXPECT_EQ(slots[1]->products().size(), 11u);

    move({10, 10});
    ASSERT_EQ(screen->sell_panel().slots()[0]->products().size(), 11u);
    EXPECT_TRUE(screen->sell_panel().slots()[0]->sell_all_button().is_visible());
    move(at);
    press(at);
    release(at);
    EXPECT_EQ(held("p_sunbell_1"), 0);
    EXPECT_EQ(game().money(), money + 8 * 9 + 11 * 25);
}

// The daisies go while the pointer rests (a bouquet took them): the slots
// close up and the sunbells come to the place under the pointer. A click
// there sells nothing until the pointer has moved over their slot.
TEST_F(BouquetsTest, AKindThatCameUnderARestingPointerSellsNothingBeforeAMove) {
    start(kTwoSets, "3", "field_farm");
    give("p_romashka_1", 2);
    give("p_sunbell_1", 3);
    auto screen = open();
    const SellProductsControl::Slot& first = *screen->sell_panel().slots()[0];
    tavik::wendle::StringButton& sell_all = first.sell_all_button();
    const Point at{sell_all.absolute_position().x + 1, sell_all.absolute_position().y + 1};
    Product daisy;
    daisy.reset_to("p_romashka_1");
    game().remove_items(daisy, 2);
    ASSERT_EQ(first.kind(), "p_sunbell_1");
    EXPECT_FALSE(first.settled());
    press(at);
    release(at);
    EXPECT_EQ(held("p_sunbell_1"), 3);
    move(at);
    EXPECT_TRUE(first.settled());
    press(at);
    release(at);
    EXPECT_EQ(held("p_sunbell_1"), 0);
}
