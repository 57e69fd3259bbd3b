// The farm shop screen: leaving for the town, starting the day through its
// warnings, the start-day balloon's countdown and the developer's editing
// mode writing the location file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "game/common/LocationData.h"
#include "game/common/ResourceManager.h"
#include "game/controls/shop/ControlsHolder.h"
#include "game/controls/ShopControl.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/farm_fixture.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/Water.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/QvBasicScreen.h"
#include "game/screens/ShopScreenFarm.h"
#include "game/screens/TutorialScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/settings/GameSettings.h"
#include "game/session/TutorialManager.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/AppSessionScreens.h"
#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/Input.h"
#include "wendle/screens/WidgetScreenSystem.h"

using namespace tavik::quorvanel;
using tavik::test::solid_image;
using Point = tavik::math::Point2<int>;
namespace fs = std::filesystem;

namespace {

// An empty screen at the bottom of the stack. When the shop closes, this one is on top again,
// which is how the tests see that it has gone.
class BaseScreen : public QvBasicScreen {
public:
    explicit BaseScreen(tavik::screens::ScreenSystem* system) : QvBasicScreen(system, "root/base") {}
};

// Builds a farm game in a scratch folder with a generated skin, opens the shop on top of a base
// screen and drives it by hand: input goes in as dispatched events, and time passes only when a
// test calls step().
class ShopScreenTest : public qv_test::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        dir_ = qv_test::data_home() + "/shop_screen";
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/skin");
        files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        // The skin holds only plain blocks of colour and system fonts, put in before any screen is
        // opened.
        for (const char* font : {"root/button/normal/font", "root/button/shop/font",
                                 "root/level/font", "root/font/default",
                                 "root/font/default_text"})
            files_->add_sys_font(font, "Sans", 12);
        for (const char* part : {"storage", "content", "mask"})
            for (const char* box : {"box_1", "box_2", "box_3"})
                files_->add_image(std::string("root/product_storage/") + box + "/" + part,
                                  solid_image(2, 4, 0xFFFFFFFFu));
        for (const char* part : {"barrel", "water", "mask"})
            files_->add_image(std::string("root/water_storage/barrel_1/") + part,
                              solid_image(2, 4, 0xFFFFFFFFu));
        for (const char* part : {"back", "fore", "small_back", "small_fore", "pointer"})
            files_->add_image(std::string("root/whether_time_ctrl/") + part,
                              solid_image(4, 4, 0xFF00FF00u));
        files_->add_image("root/obstacles/ridge_00", solid_image(30, 20, 0xFF00FF00u));
        farm_test::register_farm_property_managers(dir_, "<root/>");
        auto& skin = *tavik::wendle::skin();
        // Each warning's text is set to its own path, so a test can tell which warning was asked
        // by comparing message()->text() with that path. Copying char by char into a wstring works
        // because the paths are plain ASCII.
        for (const char* text : {"root/farm_warning/@low_water", "root/farm_warning/@full_storage",
                                 "root/farm_warning/@low_storage_capacity"})
            skin.set_text(text, std::wstring(text, text + std::strlen(text)));
        // The order matters: the user comes before the slot's new game, and game() dereferences
        // the session's game, so the location can be set only after new_game().
        session_.set_user(std::make_shared<User>("Ann", "0"));
        session_.slot()->new_game("adventure");
        game().set_current_location("shop_farm");
        // The same size as the canvas that EditingModeTest::draw() paints on.
        app_.mWidth = 800;
        app_.mHeight = 600;
        base_ = std::make_shared<BaseScreen>(&screens());
        screens().push(base_);
        step();
        // One test switches this option off and TearDown does not restore it, so it is turned on
        // again for each test.
        set_game_warnings_option(true);
    }
    void TearDown() override {
        // The screens go first, while the session, the skin and the location data they were built
        // on still exist. The calculate() call lets the stack carry out the clearing before the
        // last shared pointers are dropped.
        screens().clear();
        screens().calculate();
        shop_.reset();
        base_.reset();
        session_.set_user(nullptr);
        // The config belongs to the application rather than to the fixture, so the value that
        // EditingModeTest turns on has to be put back here.
        set_cheats(false);
        ResourceManager::instance().clear();
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        clear_location_data();
        // Comes after files_ is released, because the skin files live inside this folder.
        fs::remove_all(dir_);
        ProfilesTest::TearDown();
    }

    Game& game() { return *session_.game(); }
    // Needs both a game and a current location, so it is usable only once SetUp has made them.
    Farm& farm() { return *game().current_farm(); }
    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    // One update of the screen system. A pushed or closed screen is looked for on top only after a
    // step, and the shop's countdown runs by these steps, not by the clock.
    void step() { screens().calculate(); }
    static void set_cheats(bool on) {
        auto& config = tavik::wendle::application_config_file();
        config.set_bool("debug/@cheats_enabled", on);
        config.init_values();
    }

    // Reads the same story object that open_shop() hands to the shop, so it tells whether the shop
    // asked for the day to start.
    bool day_asked() { return flow_.story().day_asked(); }
    // Replaces shop_ with a new screen at each call. A test that opens a second shop keeps its own
    // pointer if it still wants to look at the first.
    std::shared_ptr<ShopScreenFarm> open_shop() {
        shop_ = std::make_shared<ShopScreenFarm>(session_, flow_.story());
        screens().push(shop_);
        step();
        return shop_;
    }

    // Codes are Windows virtual key codes: 27 is Escape, 17 Ctrl, 45 Insert, 46 Delete and 69 the
    // letter E.
    void key(int code) {
        tavik::wendle::KeyPressEvent e(&input_, code);
        screens().dispatch(e);
    }
    // The position is set before the event is made, since the event carries only the input object
    // and not the point. No release follows; drag() sends its own.
    void press(Point p) {
        input_.set_position(p);
        tavik::wendle::SelectPressEvent e(&input_, false);
        screens().dispatch(e);
    }
    void drag(Point from, Point to) {
        press(from);
        input_.set_position(to);
        // The move event carries the distance and the input holds the new position. A drag from
        // 610, 410 to 620, 415 sends 10, 5 in a single move.
        tavik::wendle::PositionEvent m(&input_, {to.x - from.x, to.y - from.y});
        screens().dispatch(m);
        tavik::wendle::SelectReleaseEvent r(&input_);
        screens().dispatch(r);
    }

    // n installed ridges carrying a plant each.
    void plant(int n) {
        for (int i = 0; i < n; ++i) {
            // Ridges are 20 wide and stand 60 apart, at x 100, 160, 220 and so on, so they do not
            // overlap. A second call would start at 100 again and lay its ridges over the first
            // ones.
            auto ridge = std::make_shared<Ridge>(Point{100 + 60 * i, 300}, Ridge::Size{20, 10},
                                                 nullptr, "bed");
            farm().ridges().push_back(ridge);
            auto p = std::make_shared<Vegetation>();
            p->reset_to("rose");
            game().add_item(p);
            // Ridge and plant are linked both ways. The plant gets a raw pointer, which stays good
            // because the farm's list holds the ridge.
            ridge->set_vegetation(p);
            p->set_ridge(ridge.get());
        }
    }
    // One Water item counts as one unit against the farm's water capacity, so add_water(10) fills
    // the 10 units the tests expect.
    void add_water(int n) {
        for (int i = 0; i < n; ++i)
            game().add_item(std::make_shared<Water>());
    }
    void add_products(int n) {
        for (int i = 0; i < n; ++i) {
            auto p = std::make_shared<Product>();
            p->reset_to("apple");
            game().add_item(p);
        }
    }

    std::string dir_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    // The order of these members matters: session_ is built from app_ and flow_ from session_.
    // They are destroyed in reverse, so neither outlives what it refers to.
    qv_test::InFolder<App> app_;
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    // The story the shop asks for the day.
    AdventureScreens flow_{session_};
    std::shared_ptr<BaseScreen> base_;
    std::shared_ptr<ShopScreenFarm> shop_;
    tavik::wendle::Input input_;
};

TEST_F(ShopScreenTest, ToTownAndEscapeMarkTheReturnAndClose) {
    auto shop = open_shop();
    ASSERT_EQ(screens().top(), shop);
    EXPECT_FALSE(shop->returned_to_town());
    // Selecting the button stands in for a click on it; the shop leaves the stack by the next
    // step.
    shop->to_town_button().set_selected(true);
    step();
    EXPECT_TRUE(shop->returned_to_town());
    EXPECT_EQ(screens().top(), base_);

    // A fresh shop is needed, since the first one already reports the return to town and would
    // hide a failure of the Escape key.
    shop = open_shop();
    key(27);
    step();
    EXPECT_TRUE(shop->returned_to_town());
    EXPECT_EQ(screens().top(), base_);
    EXPECT_FALSE(day_asked());
}

TEST_F(ShopScreenTest, DayStartsOnlyAfterTheFirstPlantAndAtOnceWithoutWarnings) {
    auto shop = open_shop();
    // Without the first_vegetation mark the request is dropped: no day, no question, and the shop
    // stays open.
    shop->start_day();
    step();
    EXPECT_FALSE(day_asked());
    EXPECT_EQ(screens().top(), shop);

    // Water low, but the user's warnings are off.
    game().set_mark("first_vegetation");
    // Five plants and no water would normally raise the low-water question, so a day that starts
    // here shows that the option skips the warnings.
    plant(5);
    set_game_warnings_option(false);
    shop->start_day();
    step();
    EXPECT_TRUE(day_asked());
    EXPECT_EQ(screens().top(), base_);
}

TEST_F(ShopScreenTest, WarningsAskWhatTheFarmLacks) {
    game().set_mark("first_vegetation");
    auto shop = open_shop();
    const int capacity = farm().water_capacity();
    ASSERT_EQ(capacity, 10);
    // Water 3, 5 planted, no well, water for sale: the low-water question.
    add_water(3);
    plant(5);
    EXPECT_TRUE(shop->is_water_low());
    // Same water and same plants, only the sale is switched off. The question offers to buy water,
    // so it makes no sense on a farm that sells none.
    farm().set_can_buy_water(false);
    EXPECT_FALSE(shop->is_water_low());
    farm().set_can_buy_water(true);
    shop->start_day();
    // The message exists as soon as start_day() returns, but it is on top of the stack only after
    // a step.
    ASSERT_TRUE(shop->message());
    step();
    EXPECT_EQ(screens().top(), shop->message());
    EXPECT_FALSE(day_asked());
    // No opens the buy-water panel.
    shop->on_water_warning_answer(MessageScreen::ButtonType::no);
    EXPECT_NE(dynamic_cast<BuyWaterControl*>(shop->shop().open_panel()), nullptr);
}

TEST_F(ShopScreenTest, StorageWarningNamesAFullStorage) {
    game().set_mark("first_vegetation");
    auto shop = open_shop();
    const int capacity = farm().product_capacity();
    ASSERT_EQ(capacity, 10);
    // Water is filled to capacity so that the low-water question cannot come up in place of the
    // storage one.
    add_water(10);
    add_products(8);
    plant(2);
    // 10 - 8 < 2 x 2.
    EXPECT_TRUE(shop->is_storage_nearly_full());
    EXPECT_FALSE(shop->is_storage_full());
    shop->start_day();
    ASSERT_TRUE(shop->message());
    EXPECT_EQ(shop->message()->text(), L"root/farm_warning/@low_storage_capacity");
    step();
    ASSERT_EQ(screens().top(), shop->message());
    // No: the question closes and the shop stays.
    shop->on_storage_warning_answer(MessageScreen::ButtonType::no);
    screens().pop();
    step();
    EXPECT_EQ(screens().top(), shop);
    // The shop must let go of the closed question, or a later start_day() could take it for one
    // still open.
    EXPECT_EQ(shop->message(), nullptr);
    EXPECT_FALSE(day_asked());
}

TEST_F(ShopScreenTest, AFullStorageWithNothingPlantedStillSaysSo) {
    game().set_mark("first_vegetation");
    auto shop = open_shop();
    // With nothing planted, the nearly-full rule gives 10 - 10 = 0 free against 2 x 0 = 0 needed,
    // and 0 < 0 is false. A full storage therefore needs a check of its own, with its own text.
    add_products(farm().product_capacity());
    EXPECT_TRUE(shop->is_storage_full());
    EXPECT_FALSE(shop->is_storage_nearly_full());
    shop->start_day();
    ASSERT_TRUE(shop->message());
    EXPECT_EQ(shop->message()->text(), L"root/farm_warning/@full_storage");
}

TEST_F(ShopScreenTest, BalloonComesAfterTenSecondsWithoutAPress) {
    game().set_mark("first_vegetation");
    auto shop = open_shop();
    const float step_time = shop->step();
    ASSERT_GT(step_time, 0.0f);
    // Turns five seconds into a number of steps: with a step of 0.02 it would be 250. The
    // countdown starts at 10, so about 5 is left after the loop, within the limit of 6.
    const int steps = static_cast<int>(5.0f / step_time);
    for (int i = 0; i < steps; ++i)
        step();
    EXPECT_LT(shop->balloon_countdown(), 6.0f);
    // A press anywhere, even on an empty corner, puts the countdown back to the full 10 seconds.
    press({5, 5});
    EXPECT_FLOAT_EQ(shop->balloon_countdown(), 10.0f);
    EXPECT_EQ(shop->start_day_balloon(), nullptr);
    // Twice the five-second count makes ten seconds. The cast drops up to one step each time, so
    // doubling can lose almost two, and the extra 2 makes up for them.
    for (int i = 0; i < 2 * steps + 2; ++i)
        step();
    EXPECT_NE(shop->start_day_balloon(), nullptr);
}

// The shop's tips and the start tip stood one behind another.
TEST_F(ShopScreenTest, TheStartTipWaitsForTheShopsTip) {
    game().set_mark("first_vegetation");
    game().set_session(&session_);
    // Marked before the shop opens, so that its buy-water tip is up after the first steps.
    session_.user()->mark_shown("can_buy_water");
    auto shop = open_shop();
    step();
    ASSERT_NE(shop->shop().buy_water_balloon(), nullptr);
    EXPECT_TRUE(shop->shop().buy_water_balloon()->is_visible());
    // Twelve seconds is more than the ten-second countdown, so a missing start balloon is due to
    // the shop's tip and not to too little time.
    const int steps = static_cast<int>(12.0f / shop->step());
    for (int i = 0; i < steps; ++i)
        step();
    EXPECT_EQ(shop->start_day_balloon(), nullptr);
}

// The water tip pointed at a Buy water button that a farm selling no water
// does not show.
TEST_F(ShopScreenTest, TheWaterTipShowsOnlyWhereWaterIsOnSale) {
    game().set_mark("first_vegetation");
    game().set_session(&session_);
    session_.user()->mark_shown("can_buy_water");
    // The rest of the setup matches the test before, where the tip does appear, so the sale alone
    // makes the difference.
    farm().set_can_buy_water(false);
    auto shop = open_shop();
    step();
    EXPECT_EQ(shop->shop().buy_water_balloon(), nullptr);
}

// With full barrels the Buy water button is hidden: the tip pointed at
// the barrels and their Buy a barrel button instead.
TEST_F(ShopScreenTest, TheWaterTipWaitsWhileTheBarrelsAreFull) {
    game().set_mark("first_vegetation");
    game().set_session(&session_);
    session_.user()->mark_shown("can_buy_water");
    // Adds water until a new unit reports that there is no room under the game's roles, whatever
    // the capacity is. The limit of 1000 keeps the loop from running on if that never happens; the
    // assertion below then fails.
    for (int i = 0; i < 1000 && !Water().is_full(&game().roles()); ++i)
        game().add_item(std::make_shared<Water>());
    ASSERT_TRUE(Water().is_full(&game().roles()));
    auto shop = open_shop();
    step();
    EXPECT_EQ(shop->shop().buy_water_balloon(), nullptr);
    // A tip held back must not be marked as shown, or the player would never get it once the
    // barrels have room.
    EXPECT_FALSE(session_.user()->was_shown("buy_water"));
}

// A tutorial over the shop stood beside the shop's own tip: while it is
// open the shop's tips keep out of sight, and come back when it closes.
TEST_F(ShopScreenTest, TheShopsTipsWaitWhileATutorialIsOpen) {
    game().set_mark("first_vegetation");
    game().set_session(&session_);
    session_.user()->mark_shown("can_buy_water");
    auto shop = open_shop();
    step();
    // The pointer is kept across the tutorial on purpose: the same balloon is hidden and shown
    // again, not destroyed and rebuilt.
    tavik::wendle::Tooltip* tip = shop->shop().buy_water_balloon();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->is_visible());
    game().tutorials().queue("shop_shop_farm", "box");
    step();
    step();
    const auto tutorial = std::dynamic_pointer_cast<TutorialScreen>(game().tutorials().current());
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(screens().top(), tutorial);
    EXPECT_FALSE(tip->is_visible());
    tutorial->request_close();
    step();
    step();
    EXPECT_EQ(screens().top(), shop);
    EXPECT_TRUE(tip->is_visible());
}

// One box at a time: a tutorial waits while a buy panel is up and opens
// when the panel has closed.
TEST_F(ShopScreenTest, ATutorialWaitsWhileABuyPanelIsUp) {
    game().set_mark("first_vegetation");
    game().set_session(&session_);
    auto shop = open_shop();
    step();
    shop->shop().open_buy_water();
    ASSERT_NE(shop->shop().open_panel(), nullptr);
    game().tutorials().queue("shop_shop_farm", "box");
    // Five steps are more than the two in which a queued tutorial opens when nothing is in its
    // way.
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_EQ(screens().top(), shop);
    EXPECT_FALSE(game().tutorials().current());
    // Waiting must not lose the tutorial: it stays in the queue until the panel closes.
    EXPECT_EQ(game().tutorials().queued().count("shop_shop_farm"), 1u);

    shop->shop().close_panel();
    step();
    step();
    const auto tutorial = std::dynamic_pointer_cast<TutorialScreen>(game().tutorials().current());
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(screens().top(), tutorial);
}

// The start tip showed over an open buy panel: it does not come up while a
// panel is open, and hides while one is.
TEST_F(ShopScreenTest, TheStartTipWaitsHiddenWhileAPanelIsUp) {
    game().set_mark("first_vegetation");
    auto shop = open_shop();
    step();
    shop->shop().open_buy_water();
    ASSERT_NE(shop->shop().open_panel(), nullptr);
    const int steps = static_cast<int>(12.0f / shop->step());
    for (int i = 0; i < steps; ++i)
        step();
    EXPECT_EQ(shop->start_day_balloon(), nullptr);
    shop->shop().close_panel();
    // Another twelve seconds with the panel closed, enough for a whole countdown even if none of
    // the earlier time counted.
    for (int i = 0; i < steps; ++i)
        step();
    ASSERT_NE(shop->start_day_balloon(), nullptr);
    EXPECT_TRUE(shop->start_day_balloon()->is_visible());
    shop->shop().open_buy_water();
    step();
    // A balloon that is already up is kept and only hidden, so start_day_balloon() is still not
    // null here.
    EXPECT_FALSE(shop->start_day_balloon()->is_visible());
}

// The editing mode writes into a loose location file of its own folder.
class EditingModeTest : public ShopScreenTest {
protected:
    void SetUp() override {
        ShopScreenTest::SetUp();
        set_cheats(true);
        shop_ = open_shop();
        program_ = dir_ + "/program";
        fs::create_directories(program_ + "/xml/locations");
        // The source path is relative to the folder the tests run in, so the copy must be made
        // before the working folder changes below.
        fs::copy_file("xml/locations/shop_farm.xml", program_ + "/xml/locations/shop_farm.xml");
        previous_ = fs::current_path();
        // From here on relative paths lead into the scratch copy, so the editing mode's writes do
        // not touch the real location file.
        fs::current_path(program_);
    }
    void TearDown() override {
        // The working folder must be left first: the base TearDown deletes the tree it lies in,
        // and Windows does not delete a folder that is in use as the current one.
        fs::current_path(previous_);
        ShopScreenTest::TearDown();
    }
    // Returns the file's whole text as it is on disk now, or an empty string if it cannot be
    // opened.
    std::string location_file() const {
        std::ifstream in(program_ + "/xml/locations/shop_farm.xml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void ctrl_e() {
        // Ctrl is held only around the one key press; left down, it would also apply to the Insert
        // and Delete presses that follow. A second call leaves the editing mode again.
        input_.set_key(17, true);
        key(69);
        input_.set_key(17, false);
    }
    void draw() {
        // A new black canvas for each drawing, so any light pixel comes from the shop screen and
        // not from an earlier frame.
        canvas_ = solid_image(800, 600, 0xFF000000u);
        Velk::Graphics g(canvas_.get());
        shop_->draw(g);
    }
    std::string program_;
    fs::path previous_;
    std::shared_ptr<Velk::MemoryImage> canvas_;
};

TEST_F(EditingModeTest, CtrlEHidesThePanelsAndWritesEditingMode) {
    ctrl_e();
    ASSERT_TRUE(shop_->is_editing());
    draw();
    EXPECT_FALSE(shop_->shop().is_visible());
    EXPECT_FALSE(shop_->to_town_button().is_visible());
    EXPECT_FALSE(shop_->start_day_button().is_visible());
    // Light text at the top left, nothing of it lower down.
    const auto light = [this](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = canvas_->GetBits()[y * 800 + x];
                n += ((c >> 16) & 0xFF) > 128 && ((c >> 8) & 0xFF) > 128 && (c & 0xFF) > 128;
            }
        return n;
    };
    EXPECT_GT(light(0, 0, 100, 20), 10);
    ctrl_e();
    draw();
    EXPECT_TRUE(shop_->shop().is_visible());
}

TEST_F(EditingModeTest, DragMovesAndResizesAnObstacleInTheFile) {
    ctrl_e();
    // The rock: 600, 400, 40 x 30.
    drag({610, 410}, {620, 415});
    ASSERT_TRUE(shop_->selected_obstacle());
    // The press lands inside the rock, away from its corner, so the drag moves it by 10, 5: from
    // 600, 400 to 610, 405 with the size unchanged.
    EXPECT_EQ(shop_->selected_obstacle()->position(), (Point{610, 405}));
    EXPECT_NE(location_file().find("position=\"610; 405\" dimensions=\"40; 30\""),
              std::string::npos)
        << location_file();
    // The rock now ends at 650, 435, so 645, 430 is 5 pixels inside its corner. Dragging by 10, 10
    // grows it from 40 x 30 to 50 x 40 and leaves the position alone.
    drag({645, 430}, {655, 440}); // the bottom-right square
    EXPECT_EQ(shop_->selected_obstacle()->size().width, 50);
    EXPECT_NE(location_file().find("position=\"610; 405\" dimensions=\"50; 40\""),
              std::string::npos)
        << location_file();
}

TEST_F(EditingModeTest, InsertAppendsAnObstacleAndANamedOneIsNotDeleted) {
    ctrl_e();
    key(45);
    EXPECT_NE(location_file().find("<obstacle position=\"0; 0\" dimensions=\"100; 100\" />"),
              std::string::npos)
        << location_file();
    const std::string before = location_file();
    // The barrel's building is kept under its name.
    const auto& obstacles = farm().obstacles();
    std::shared_ptr<Obstacle> named;
    for (const auto& o : obstacles)
        if (!farm().obstacle_name(o.get()).empty())
            named = o;
    ASSERT_TRUE(named);
    const std::size_t count = obstacles.size();
    // One pixel inside the top-left corner. The assertion after it makes sure that this obstacle
    // was picked and not another lying over it.
    press({named->position().x + 1, named->position().y + 1});
    ASSERT_EQ(shop_->selected_obstacle(), named);
    key(46);
    EXPECT_EQ(farm().obstacles().size(), count);
    EXPECT_EQ(location_file(), before);
}

TEST_F(EditingModeTest, AFileThatDoesNotLoadIsNeverWritten) {
    {
        // The inner block closes the stream, so the broken text is on disk before the editor reads
        // the file.
        std::ofstream broken(program_ + "/xml/locations/shop_farm.xml");
        broken << "<farm><obstacle";
    }
    ctrl_e();
    key(45);
    key(45); // the file layer has set the bad file aside: nothing is written in its place
    const std::string path = program_ + "/xml/locations/shop_farm.xml";
    EXPECT_FALSE(fs::exists(path));
    // The unreadable file is moved aside under a .bad name with its bytes unchanged, so the user's
    // work can still be recovered.
    std::ifstream kept(path + ".bad");
    std::stringstream bytes;
    bytes << kept.rdbuf();
    EXPECT_EQ(bytes.str(), "<farm><obstacle");
    // The edits hold in memory.
    EXPECT_EQ(farm().obstacles().back()->size().width, 100);
}

TEST_F(EditingModeTest, APackedFileIsNeverWritten) {
    std::unique_ptr<paklib::PakInterface> own;
    // Uses the pak interface the process already has, if there is one; otherwise the test makes
    // its own and drops it at the end.
    paklib::PakInterface* paks = paklib::get_pak_interface();
    if (!paks) {
        own = std::make_unique<paklib::PakInterface>();
        paks = own.get();
    }
    // The pak entry has the same text as the loose file, under the path spelled with backslashes.
    paklib::WritePak(program_ + "/x.pak", {{"xml\\locations\\shop_farm.xml", location_file()}});
    ASSERT_TRUE(paks->AddPakFile(program_ + "/x.pak"));
    const std::string before = location_file();
    ctrl_e();
    key(45);
    key(45);
    // The loose copy still lies on disk, yet it stays as it was: once the location is found in a
    // pak, edits are not written out.
    EXPECT_EQ(location_file(), before);
    // The last obstacle is the one Insert added, 100 wide, so the edit was made in memory although
    // nothing was saved.
    EXPECT_EQ(farm().obstacles().back()->size().width, 100);
}

} // namespace
