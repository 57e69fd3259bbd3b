// A farm day on the built pack, played through the game application's window
// as the player plays it: SDL events go through the shell's input path, every
// frame is one 10 ms update and frames are drawn into an 800 x 600 picture.
#include <gtest/gtest.h>
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "a3d/AnimationRender.h"
#include "game/bugs/Bug.h"
#include "game/bugs/BugAnimationSelecter.h"
#include "game/bugs/FarmBugs.h"
#include "game/common/ResourceManager.h"
#include "game/controls/SellProductsControl.h"
#include "game/controls/shop/ControlsHolder.h"
#include "game/controls/shop/RidgesShopItemControls.h"
#include "game/controls/ShopControl.h"
#include "game/farm/BugArriver.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/ProductOnVegetation.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Water.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/screens/BouquetsScreen.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/menus/BugsLoadingScreen.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/PauseScreen.h"
#include "game/screens/ShopScreenFarm.h"
#include "game/screens/TutorialScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/settings/GameSettings.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/App.h"
#include "game/shell/AppSessionScreens.h"
#include "game/shell/Factories.h"
#include "paklib/PakInterface.h"
#include "support/test_app.h"
#include "velk/app/app_input.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using namespace tavik::quorvanel;

// The screen below the day (the town view in the game).
class BaseScreen : public QvBasicScreen {
public:
    explicit BaseScreen(tavik::screens::ScreenSystem* system) : QvBasicScreen(system, "root/base") {}
};

class DayOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<App>();
        app_->load_configuration();
        app_->mWidth = 800;
        app_->mHeight = 600;
        app_->mWindowed = true;
        // Test processes run side by side: a second one must not end itself
        // (with success) as a second start of the program does.
        app_->mNotifyOnDuplicate = false;
        app_->Init();
        ASSERT_FALSE(app_->mShutdown);
        // The developer's keys.
        auto& config = tavik::wendle::application_config_file();
        config.set_bool("debug/@cheats_enabled", true);
        config.init_values();
        // The program's start-up: property files, skins and game tables.
        app_->set_language_properties_file("xml/properties_en.xml");
        app_->set_common_properties_file("xml/properties.xml");
        auto* selecter = tavik::wendle::property_manager_selecter();
        ASSERT_NE(selecter, nullptr);
        selecter->unregister_property_manager(tavik::wendle::kLangPropertyManagerId);
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            "xml/properties_en.xml");
        selecter->unregister_property_manager(tavik::wendle::kCommonPropertyManagerId);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            "xml/properties.xml");
        tavik::wendle::set_language_skin_file("xml/en/skin_en.xml");
        tavik::wendle::set_language_id("en");
        tavik::wendle::set_language_texts_file("xml/en/en.xml");
        tavik::wendle::set_resource_manifest("xml/resource.xml");
        tavik::wendle::set_screen_size(800, 600);
        tavik::wendle::load_skin(app_->resManager.get(), "Common");
        tavik::wendle::set_common_skin_file("xml/common_skin.xml");
        tavik::wendle::create_common_skin(app_->resManager.get());
        paklib::ScanFolderFiles();
        selecter->register_property_manager("vegetation", "xml/vegetation.xml");
        selecter->register_property_manager("bugs", "xml/bugs.xml");
        selecter->register_property_manager("product", "xml/product.xml");
        selecter->close_files();
        app_->mStep = 10;
        app_->GetWidgetManager()->SetMouseMapping(Velk::Rect(0, 0, 800, 600),
                                                  Velk::Rect(0, 0, 800, 600));
        frame_.Create(800, 600);

        session_ = std::make_unique<GameSession>(*app_, game_makers(), std::make_unique<AppSessionScreens>());
        auto ann = std::make_shared<User>("Ann", "0");
        // The road's tutorials and balloons were seen before.
        for (const char* seen : {"helper", "first_no_room", "first_no_water", "first_vegetation_dead",
                                 "water", "flower", "bug", "first_flower", "level_up_tt_showed"})
            ann->mark_shown(seen);
        session_->set_user(ann);
        session_->slot()->new_game("adventure");
        game().attach(session_.get()); // as the session's start does
        game().set_current_location("location_1");
        flow_ = std::make_unique<AdventureScreens>(*session_);
    }
    void TearDown() override {
        if (app_) {
            screens().clear();
            screens().calculate();
        }
        base_.reset();
        screen_.reset();
        release_bugs_loading_screen();
        flow_.reset();
        session_.reset();
        ResourceManager::instance().clear();
        tavik::wendle::destroy_skin();
        tavik::wendle::destroy_common_skin();
        app_.reset();
        auto& config = tavik::wendle::application_config_file();
        config.set_bool("debug/@cheats_enabled", false);
        config.init_values();
    }

    Game& game() { return *session_->game(); }
    Farm& farm() { return *game().current_farm(); }
    tavik::wendle::ScreenSystem& screens() { return *app_->screen_system(); }

    // One frame: the window's messages with the input they carry, one
    // update, and now and then a drawing.
    void frame() {
        qv_test::message_pass(*app_);
        app_->GetWidgetManager()->UpdateWidgets();
        if (++frames_ % 50 == 0)
            draw();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // As long as a box that opened right behind a click takes no click: a
    // player sees it before the next one.
    void until_seen() {
        const int64_t step = std::max<int64_t>(app_->update_step(), 1);
        frames(int(tavik::wendle::ScreenSystem::kUnseenMs / uint64_t(step)) + 1);
    }
    void draw() {
        Velk::Graphics g(&frame_);
        app_->GetWidgetManager()->DrawWidgetsTo(g);
    }
    void press_key(SDL_Scancode code, SDL_Keycode sym) {
        qv_test::push_key(*app_, code, sym, true);
        qv_test::push_key(*app_, code, sym, false);
    }
    void move(const tavik::math::Point2<int>& at) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = qv_test::main_window_id(*app_);
        e.motion.x = at.x;
        e.motion.y = at.y;
        SDL_PushEvent(&e);
    }
    void click(const tavik::math::Point2<int>& at, bool down_and_up = true) {
        move(at);
        SDL_Event e{};
        e.button.windowID = qv_test::main_window_id(*app_);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = at.x;
        e.button.y = at.y;
        e.button.clicks = 1;
        if (down_and_up) {
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.state = SDL_PRESSED;
            SDL_PushEvent(&e);
        }
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
public:
    void press_space() { press_key(SDL_SCANCODE_SPACE, SDLK_SPACE); }
    void lose_focus() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = qv_test::main_window_id(*app_);
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
    }

protected:
    int count(InventoryManager& inventory, const char* kind) {
        InventoryGroup* group = inventory.find_group(kind);
        return group ? group->count() : 0;
    }
    // Waits for the day's bugs to load, then for a hungry plant, a bug on
    // the field and a product on a plant, and clicks them: one water for the
    // plant, clicks on the bug until it dies, one click for the product.
    // Returns the experience the pour, the bug and the product were worth.
    int water_kill_and_gather() {
        const float day_length = farm().time_left();
        for (int i = 0; i < 2000 && bug_loading_screen_shown(); ++i) {
            EXPECT_EQ(farm().time_left(), day_length);
            frame();
        }
        EXPECT_FALSE(bug_loading_screen_shown());
        frames(3);
        EXPECT_EQ(screens().top(), screen_);
        EXPECT_LT(farm().time_left(), day_length);

        Ridge* hungry = nullptr;
        Vegetation* bearing = nullptr;
        for (int i = 0; i < 20000 && !(hungry && bearing && farm().has_bugs()); ++i) {
            frame();
            if (screens().top() != screen_) {
                ADD_FAILURE() << "nothing opens over the field";
                return 0;
            }
            hungry = nullptr;
            bearing = nullptr;
            for (const auto& ridge : farm().ridges())
                if (Vegetation* plant = ridge->vegetation()) {
                    if (plant->is_hungry())
                        hungry = ridge.get();
                    if (plant->has_products())
                        bearing = plant;
                }
        }
        if (!(hungry && bearing && farm().has_bugs())) {
            ADD_FAILURE() << "no hungry plant, bug and product together";
            return 0;
        }
        // The hungry plant takes one water.
        const Water water;
        InventoryManager& waters = game().inventory_manager(water);
        const int water_before = waters.count_of(water);
        click(hungry->position());
        frame();
        EXPECT_EQ(waters.count_of(water), water_before - 1);
        EXPECT_FALSE(hungry->vegetation()->is_hungry());
        const int pour_exp = hungry->vegetation()->exp_for_pour();
        // The bug is clicked until it dies.
        std::weak_ptr<Bug> bug = FarmBugs::of(farm())->bugs().front();
        const int exp_before = game().experience();
        const int bug_exp = bug.lock()->exp();
        for (int i = 0; i < 100 && !bug.expired() && bug.lock()->life() > 0; ++i) {
            const auto at = bug.lock()->position();
            click({static_cast<int>(at.x + 0.5f), static_cast<int>(at.y + 0.5f)});
            frame();
        }
        EXPECT_TRUE(bug.expired() || bug.lock()->life() <= 0);
        EXPECT_GE(game().experience(), exp_before + bug_exp);
        // The product goes into the farm's storage.
        const int products_before = count(farm().inventory(), "product");
        const ProductOnVegetation& hanging = bearing->products();
        int product_exp = 0;
        for (std::size_t i = 0; i < hanging.node_products().size(); ++i)
            if (hanging.node_products()[i]) {
                product_exp = hanging.node_products()[i]->exp();
                click(hanging.node_point(static_cast<int>(i), bearing->plant_point()));
                break;
            }
        frame();
        EXPECT_EQ(count(farm().inventory(), "product"), products_before + 1);
        return pour_exp + bug_exp + product_exp;
    }
    void click_on(const tavik::wendle::Control& c) {
        const auto p = c.absolute_position();
        const auto d = c.dimensions();
        click({p.x + d.width / 2, p.y + d.height / 2});
    }
    // Whether the screen's root control draws a scene in place of a picture.
    static bool shows_scene(QvBasicScreen& screen) {
        auto* root = dynamic_cast<tavik::wendle::ScreenControl*>(screen.control());
        return root && root->background_animation() && root->background_animation()->has_animation();
    }
    template <class S> int stacked() {
        int n = 0;
        for (const auto& s : screens().screens())
            n += dynamic_cast<S*>(s.get()) != nullptr;
        return n;
    }

    // The application's start moves to the program's folder: the test ends
    // in the folder it began in.
    qv_test::KeptFolder kept_folder_;
    std::unique_ptr<App> app_;
    std::unique_ptr<GameSession> session_;
    // The story the shop, the day's screen and its end-of-day dialog tell.
    std::unique_ptr<AdventureScreens> flow_;
    std::shared_ptr<BaseScreen> base_;
    std::shared_ptr<GameScreen> screen_;
    Velk::MemoryImage frame_;
    int frames_ = 0;
};

} // namespace

// These tests start threads (the mark that runs them under ThreadSanitizer).
using DayOnPackThreads = DayOnPack;

TEST_F(DayOnPackThreads, ADayPlayedThroughTheWindow) {
    // The world map's start-day action over the test's own screen.
    base_ = std::make_shared<BaseScreen>(&screens());
    screens().push(base_);
    frame();
    game().enter_farm();
    farm().reset_field();
    screen_ = std::make_shared<GameScreen>(*session_, flow_->story());
    screens().switch_to(screen_);
    game().start_next_day();
    session_->save();

    // The snail is not cached yet: its loading screen comes first, and the
    // day waits for it; then the day runs until a plant is hungry, a snail is
    // on the field and a product hangs on a plant.
    frame();
    ASSERT_TRUE(bug_loading_screen_shown());
    water_kill_and_gather();
    ASSERT_FALSE(HasFailure());

    // Space, then a lost focus: the pause is on top from the next frame and
    // the day stands until a left click closes it; a release whose press
    // came before the pause does not.
    const struct {
        const char* how;
        void (DayOnPack::*act)();
    } pauses[] = {{"space", &DayOnPack::press_space}, {"focus", &DayOnPack::lose_focus}};
    for (const auto& pause : pauses) {
        (this->*pause.act)();
        frame();
        EXPECT_TRUE(app_->pause_request()) << pause.how;
        frame();
        EXPECT_EQ(stacked<PauseScreen>(), 1) << pause.how;
        frames(30);
        const float left = farm().time_left();
        frames(100);
        EXPECT_EQ(farm().time_left(), left) << pause.how;
        click({400, 300}, false);
        frames(3);
        EXPECT_TRUE(app_->pause_request()) << pause.how;
        EXPECT_EQ(stacked<PauseScreen>(), 1) << pause.how;
        click({400, 300});
        frames(3);
        EXPECT_FALSE(app_->pause_request()) << pause.how;
        EXPECT_EQ(screens().top(), screen_) << pause.how;
        EXPECT_LT(farm().time_left(), left) << pause.how;
    }

    // F ends the day at the next step.
    press_key(SDL_SCANCODE_F, SDLK_f);
    frames(2);
    EXPECT_TRUE(screen_->day_over());
    EXPECT_FALSE(farm().has_bugs());
    frames(100);
    EXPECT_EQ(stacked<ContinueDayScreen>(), 1);
    EXPECT_FALSE(farm().has_bugs());
    EXPECT_TRUE(screen_->day_over());

    // Enter on the dialog: both screens leave together.
    ASSERT_TRUE(game().is_on_farm());
    press_key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    frames(2);
    EXPECT_FALSE(game().is_on_farm());
    EXPECT_EQ(screens().top(), base_);

    // The game saved at the start, read back.
    GameSaveSlot saved(session_->slot()->folder(), game_makers());
    ASSERT_TRUE(saved.load("adventure"));
    EXPECT_EQ(saved.game()->day(), 1);
    // A save now holds the live game.
    session_->save();
    GameSaveSlot now(session_->slot()->folder(), game_makers());
    ASSERT_TRUE(now.load("adventure"));
    EXPECT_EQ(now.game()->money(), game().money());
    EXPECT_EQ(now.game()->experience(), game().experience());
    Farm& read_farm = *now.game()->farm("location_1");
    for (const char* kind : {"water", "product", "vegetation"})
        EXPECT_EQ(count(read_farm.inventory(), kind), count(farm().inventory(), kind)) << kind;
}

// A short farm day as the shop hands it over: a seed bought through the seed
// balloon, the day started, a plant watered, a bug killed and a product
// gathered, then the product sold from the next shop's bouquet screen and the
// game closed. Every step is an event through the window.
TEST_F(DayOnPackThreads, AShortDayFromTheShopToTheSaleAndTheSavedGame) {
    set_game_warnings_option(false);
    // The shop's tutorials too: nothing opens over the shop or the bouquets.
    for (const char* seen : {"new_ridge", "start_day", "box", "barrel", "well", "bouquets", "bouquets_1", "bouquets_2",
                             "bouquets_3", "bouquets_4", "full_bouquet", "bouquet_sell_showed"})
        session_->user()->mark_shown(seen);
    for (const char* mark : {"shop_ridges", "shop_vegetation", "shop_box", "shop_barrel", "shop_well"})
        game().set_mark(mark);
    base_ = std::make_shared<BaseScreen>(&screens());
    screens().push(base_);
    frame();
    // What the town, shown again after the shop asked the story for the
    // day, has the story do.
    const auto start_day = [this] {
        game().enter_farm();
        farm().reset_field();
        screen_ = std::make_shared<GameScreen>(*session_, flow_->story());
        screens().switch_to(screen_);
        game().start_next_day();
    };
    auto shop = std::make_shared<ShopScreenFarm>(*session_, flow_->story());
    screens().switch_to(shop);
    frames(30);
    ASSERT_EQ(screens().top(), shop) << typeid(*screens().top()).name();
    // The shop covers the window, so its groups stand where the pack puts them.
    EXPECT_EQ(shop->control()->dimensions(), (tavik::math::Dimensions2<int>{800, 600}));
    EXPECT_EQ(shop->shop().absolute_position(), (tavik::math::Point2<int>{0, 0}));

    // Plant: the buy-seed group comes to an empty installed ridge under the
    // pointer; its button opens the seed balloon and the seed is bought.
    RidgesShopItemControls* ridges = shop->shop().ridges_controls();
    ASSERT_NE(ridges, nullptr);
    Ridge* bed = nullptr;
    for (const auto& node : ridges->item().nodes())
        if (!bed && node->is_installed() && !node->ridge()->vegetation())
            bed = node->ridge();
    ASSERT_NE(bed, nullptr);
    move(bed->position());
    frames(60);
    const RidgesShopItemControls::Group& seed_group = ridges->buy_seed_group();
    ASSERT_TRUE(seed_group.ctrl && seed_group.ctrl->is_visible());
    click_on(*seed_group.button);
    frames(30);
    BuyVegetationControl* seeds = ridges->seed_panel();
    ASSERT_NE(seeds, nullptr);
    EXPECT_TRUE(ridges->is_seed_balloon_open());
    ASSERT_FALSE(seeds->entries().empty());
    const BuyVegetationControl::Entry& entry = seeds->entries()[0];
    ASSERT_TRUE(entry.affordable);
    const int money_before = game().money();
    const int seed_price = entry.price;
    const std::string seed_id = entry.seed->id();
    const auto panel_at = seeds->absolute_position();
    const tavik::math::Point2<int> on_seed{panel_at.x + entry.x + (entry.picture ? entry.picture->GetWidth() / 2 : 1),
           panel_at.y + entry.top + (entry.picture ? entry.picture->GetHeight() / 2 : 1)};
    move(on_seed);
    frames(2);
    EXPECT_EQ(seeds->hovered(), 0);
    click(on_seed);
    frames(3);
    ASSERT_NE(bed->vegetation(), nullptr);
    EXPECT_EQ(bed->vegetation()->id(), seed_id);
    EXPECT_EQ(game().money(), money_before - seed_price);
    EXPECT_TRUE(game().has_mark("first_vegetation"));
    const Vegetation* planted = bed->vegetation();

    // Start: the shop leaves, the day screen is on top and the game is saved
    // with day 1.
    frames(30);
    click_on(shop->start_day_button());
    frames(1);
    ASSERT_TRUE(flow_->story().day_asked());
    start_day();
    frames(2);
    ASSERT_NE(screen_, nullptr);
    // The day screen, or over it the loading of the day's bugs.
    EXPECT_TRUE(screens().top() == screen_ || bug_loading_screen_shown());
    EXPECT_EQ(stacked<ShopScreenFarm>(), 0);
    {
        GameSaveSlot saved(session_->slot()->folder(), game_makers());
        ASSERT_TRUE(saved.load("adventure"));
        EXPECT_EQ(saved.game()->day(), 1);
    }

    // The day: water, a bug, a product; F ends it and Enter closes the
    // continue-day dialog.
    const int exp_day_start = game().experience();
    const int gained = water_kill_and_gather();
    ASSERT_FALSE(HasFailure());
    const Water water;
    const int water_after_day = game().inventory_manager(water).count_of(water);
    press_key(SDL_SCANCODE_F, SDLK_f);
    frames(100);
    ASSERT_EQ(stacked<ContinueDayScreen>(), 1);
    press_key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    frames(2);
    EXPECT_FALSE(game().is_on_farm());
    EXPECT_EQ(screens().top(), base_);
    EXPECT_GE(game().experience(), exp_day_start + gained) << "the pour, the bug and the product";
    screen_.reset(); // the day screen is released once it closed, as the town does

    // Sell: the new shop's product storage sells through the bouquet screen.
    shop = std::make_shared<ShopScreenFarm>(*session_, flow_->story());
    screens().switch_to(shop);
    frames(30);
    ASSERT_EQ(screens().top(), shop);
    ProductStorageShopItemControls* boxes = shop->shop().product_storage_controls();
    ASSERT_NE(boxes, nullptr);
    ASSERT_EQ(boxes->item().kind(), "product_storage");
    // The pointer over the storage brings its groups.
    tavik::math::Point2<int> over{-1, -1};
    for (int y = 0; y < 600 && over.x < 0; y += 4)
        for (int x = 0; x < 800 && over.x < 0; x += 4)
            if (shop->shop().item_at({x, y}) == &boxes->item())
                over = {x, y};
    ASSERT_GE(over.x, 0);
    move(over);
    frames(60);
    const ShopButtonGroup& sell_group = boxes->second_group();
    ASSERT_TRUE(sell_group.button);
    ASSERT_TRUE(sell_group.button->is_visible());
    click_on(*sell_group.button);
    frames(5);
    until_seen();
    auto bouquets = std::dynamic_pointer_cast<BouquetsScreen>(boxes->bouquets_screen());
    ASSERT_NE(bouquets, nullptr);
    ASSERT_EQ(screens().top(), bouquets);
    SellProductsControl::Slot* slot = nullptr;
    for (const auto& s : bouquets->sell_panel().slots())
        if (!s->products().empty())
            slot = s.get();
    ASSERT_NE(slot, nullptr);
    int sale = 0;
    for (const auto& product : slot->products())
        sale += sell_price(game(), product->sell_price());
    ASSERT_GT(sale, 0);
    const int money_before_sale = game().money();
    click_on(slot->sell_all_button());
    frames(3);
    EXPECT_EQ(count(farm().inventory(), "product"), 0);
    EXPECT_EQ(game().money(), money_before_sale + sale);
    press_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    frames(5);
    EXPECT_EQ(screens().top(), shop);

    // Close, then the checks on the live game and on the saved one.
    EXPECT_EQ(game().money(), money_before - seed_price + sale);
    EXPECT_EQ(game().inventory_manager(water).count_of(water), water_after_day);
    EXPECT_EQ(bed->vegetation(), planted);
    const int money = game().money(), experience = game().experience();
    const int ridges_installed = farm().installed_ridge_count();
    const int plants = count(farm().inventory(), "vegetation");
    const int waters = count(farm().inventory(), "water");
    const std::string folder = session_->slot()->folder();
    // The game's screens leave before the game closes, as on the way back
    // to the main menu.
    shop.reset();
    bouquets.reset();
    screens().clear();
    screens().calculate();
    session_->close_game();

    GameSaveSlot saved(folder, game_makers());
    ASSERT_TRUE(saved.load("adventure"));
    Game& read = *saved.game();
    EXPECT_EQ(read.day(), 1);
    EXPECT_EQ(read.money(), money);
    EXPECT_EQ(read.experience(), experience);
    Farm& read_farm = *read.farm("location_1");
    EXPECT_EQ(read_farm.installed_ridge_count(), ridges_installed);
    EXPECT_EQ(count(read_farm.inventory(), "vegetation"), plants);
    EXPECT_EQ(count(read_farm.inventory(), "water"), waters);
    EXPECT_EQ(count(read_farm.inventory(), "product"), 0);
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_NE(file.path().extension(), ".tmp") << file.path();
}

// The farm shop brings its new goods one a visit, so that their tips come
// alone: over the first visits of a new game, a day started between two of
// them, no visit opens more than one tip of a new bed, crate, barrel or well,
// and each of the four opens once, on the visits after days 1 to 4.
TEST_F(DayOnPackThreads, EachShopVisitOpensAtMostOneTipOfNewGoods) {
    set_game_warnings_option(false);
    base_ = std::make_shared<BaseScreen>(&screens());
    screens().push(base_);
    frame();
    const std::set<std::string> goods = {"new_ridge", "box", "barrel", "well"};
    std::vector<std::vector<std::string>> visits;
    for (int visit = 0; visit < 6; ++visit) {
        auto shop = std::make_shared<ShopScreenFarm>(*session_, flow_->story());
        screens().switch_to(shop);
        std::vector<std::string> tips;
        // Every tip that opens is closed at once, as a player reads and
        // closes it; the next one the shop holds would follow it.
        for (int i = 0; i < 400; ++i) {
            frame();
            auto* tip = dynamic_cast<TutorialScreen*>(screens().top().get());
            if (tip && !tip->close_requested()) {
                if (goods.count(tip->id()))
                    tips.push_back(tip->id());
                tip->request_close();
            }
        }
        visits.push_back(tips);
        screens().switch_to(base_);
        frames(2);
        game().enter_farm();
        farm().reset_field();
        game().start_next_day();
        game().leave_farm();
    }
    const std::vector<std::vector<std::string>> expected = {{}, {"new_ridge"}, {"box"}, {"barrel"}, {"well"}, {}};
    EXPECT_EQ(visits, expected);
}

// The day's tips about one thing on the field (a bloom, a thirsty plant, a
// snail, a withered plant) end their tail on that thing, wherever in the
// field it stands: the tail hangs 20 pixels from the balloon's edge in its
// picture, and its tip must lie on the thing's rectangle, not beside it.
TEST_F(DayOnPackThreads, TheDaysTipsEndTheirTailOnWhatTheyExplain) {
    base_ = std::make_shared<BaseScreen>(&screens());
    screens().push(base_);
    frame();
    for (const char* id : {"flower", "water", "bug", "first_vegetation_dead"}) {
        for (const tavik::math::Point2<int> at : {tavik::math::Point2<int>{130, 330}, {300, 330},
                                                  {460, 330}, {640, 330}, {200, 450}, {700, 450}}) {
            SCOPED_TRACE(std::string(id) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
            auto tip = std::make_shared<TutorialScreen>(*session_, id);
            tip->anchor_at(at);
            screens().push(tip);
            frame();
            const tavik::wendle::Tooltip& balloon = *tip->balloon();
            const auto p = balloon.absolute_position();
            const auto tail = balloon.tail_offset(20);
            const int x = p.x - tail.x, y = p.y - tail.y;
            const BalloonTarget target = tip->target();
            EXPECT_GE(x, target.position.x);
            EXPECT_LE(x, target.position.x + target.dimensions.width);
            EXPECT_GE(y, target.position.y);
            EXPECT_LE(y, target.position.y + target.dimensions.height);
            screens().pop();
            frame();
        }
    }
}

// The new bed's tip, on the shop visit after the first day, ends its tail on
// the bed that is offered and covers none of the beds that hold plants.
TEST_F(DayOnPackThreads, TheNewBedsTipEndsItsTailOnTheOfferedBedOrItsButton) {
    set_game_warnings_option(false);
    base_ = std::make_shared<BaseScreen>(&screens());
    screens().push(base_);
    frame();
    game().enter_farm();
    farm().reset_field();
    game().start_next_day();
    game().leave_farm();
    auto shop = std::make_shared<ShopScreenFarm>(*session_, flow_->story());
    screens().switch_to(shop);
    TutorialScreen* tip = nullptr;
    for (int i = 0; i < 400 && !tip; ++i) {
        frame();
        tip = dynamic_cast<TutorialScreen*>(screens().top().get());
        if (tip && tip->id() != "new_ridge") {
            tip->request_close();
            tip = nullptr;
        }
    }
    ASSERT_TRUE(tip);
    frames(2);
    const auto bed = [](const Ridge& ridge) {
        const auto c = ridge.position();
        const auto d = ridge.dimensions();
        return std::array<int, 4>{c.x - d.width / 2, c.y - d.height / 2, c.x + d.width / 2, c.y + d.height / 2};
    };
    ASSERT_FALSE(farm().offered_ridges().empty());
    const std::array<int, 4> offered = bed(*farm().offered_ridges().front());
    const tavik::wendle::Tooltip& balloon = *tip->balloon();
    const auto p = balloon.absolute_position();
    const auto size = balloon.dimensions();
    // Where the tail ends: its own tip, or the stretched tail's.
    const auto tip_at = balloon.tail_tip(20);
    const int x = p.x + tip_at.x, y = p.y + tip_at.y;
    // The bed, or the New bed button that hangs below it.
    const auto& buy = shop->shop().ridges_controls()->buy_ridge_group();
    ASSERT_TRUE(buy.ctrl);
    const auto b = buy.ctrl->absolute_position();
    const auto bd = buy.ctrl->dimensions();
    const bool on_bed = x >= offered[0] && x <= offered[2] && y >= offered[1] && y <= offered[3];
    const bool on_button = x >= b.x && x <= b.x + bd.width && y >= b.y && y <= b.y + bd.height;
    EXPECT_TRUE(on_bed || on_button)
        << "the tail ends at (" << x << ", " << y << "), the bed is at (" << offered[0] << ", " << offered[1] << ", "
        << offered[2] << ", " << offered[3] << "), its button at (" << b.x << ", " << b.y << ", " << bd.width
        << " x " << bd.height << ")";
    for (const auto& ridge : farm().ridges()) {
        const std::array<int, 4> r = bed(*ridge);
        EXPECT_FALSE(p.x < r[2] && r[0] < p.x + size.width && p.y < r[3] && r[1] < p.y + size.height)
            << "the balloon at (" << p.x << ", " << p.y << ") covers the bed at (" << r[0] << ", " << r[1] << ")";
    }
}

// Each farm lives behind its shop and its day: the farm's own scene is drawn
// over its picture, and what moves in it (the meadow's clouds, the
// mill wheel once the mill is mended, the hill's bees, the sea's crests)
// changes the frame within half a second while the shop stands still;
// before the mill is mended its wheel stands still.
TEST_F(DayOnPackThreads, EachFarmsBackdropMovesBehindItsShopAndItsDay) {
    set_game_warnings_option(false);
    base_ = std::make_shared<BaseScreen>(&screens());
    screens().push(base_);
    frame();
    struct Case {
        const char* location;
        int x, y, width, height; // where the thing that moves is drawn
    };
    const Case cases[] = {
        {"location_1", 0, 40, 800, 96},    // clouds
        {"location_2", 266, 206, 48, 48},  // the mill wheel
        {"location_3", 410, 226, 140, 60}, // bees about the hives
        {"location_4", 0, 250, 800, 28},   // the sea's crests
    };
    const auto pixels = [&] { return std::vector<uint32_t>(frame_.GetBits(), frame_.GetBits() + 800 * 600); };
    std::vector<std::vector<uint32_t>> skies;
    // The shop of the location, shown and settled; false when it did not come.
    const auto show_shop = [&](const char* location) {
        game().set_current_location(location);
        auto shop = std::make_shared<ShopScreenFarm>(*session_, flow_->story());
        screens().switch_to(shop);
        for (int i = 0; i < 5; ++i) {
            frame();
            if (auto* tip = dynamic_cast<TutorialScreen*>(screens().top().get()); tip && !tip->close_requested())
                tip->request_close();
        }
        frames(10);
        draw();
        return screens().top().get() == shop.get() && shows_scene(*shop);
    };
    const auto changed_within = [&](const Case& c) {
        const std::vector<uint32_t> before = pixels();
        frames(50); // 0.5 s of 10 ms updates
        draw();
        int moved = 0;
        for (int y = c.y; y < c.y + c.height; ++y)
            for (int x = c.x; x < c.x + c.width; ++x)
                moved += before[size_t(y) * 800 + size_t(x)] != frame_.GetBits()[size_t(y) * 800 + size_t(x)];
        return moved;
    };
    {
        SCOPED_TRACE("the river farm before the mill is mended");
        ASSERT_TRUE(show_shop("location_2"));
        EXPECT_EQ(changed_within(cases[1]), 0) << "pixels that changed where the wheel stands still";
        screens().switch_to(base_);
        frames(2);
    }
    game().set_mark("mill_mended");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        ASSERT_TRUE(show_shop(c.location)) << "the shop shows the farm's scene";
        EXPECT_GT(changed_within(c), 8) << "pixels that changed where the farm's scene moves";
        const std::vector<uint32_t> after = pixels();
        skies.emplace_back(after.begin(), after.begin() + 800 * 200);
        screens().switch_to(base_);
        frames(2);
    }
    // Four skies, not one sky four times: the sun and the clouds stand
    // elsewhere over each farm.
    for (size_t a = 0; a < skies.size(); ++a)
        for (size_t b = a + 1; b < skies.size(); ++b) {
            int differ = 0;
            for (size_t i = 0; i < skies[a].size(); ++i)
                differ += skies[a][i] != skies[b][i];
            EXPECT_GT(differ, 800 * 200 / 10) << cases[a].location << " and " << cases[b].location;
        }

    // The day on the farm takes the same scene.
    game().set_current_location("location_2");
    game().enter_farm();
    farm().reset_field();
    screen_ = std::make_shared<GameScreen>(*session_, flow_->story());
    screens().switch_to(screen_);
    frame();
    draw();
    EXPECT_TRUE(shows_scene(*screen_)) << "the day shows the farm's scene";
}

// The map lives: ripples go over the lake within half a second, and
// Mossford's mill wheel, the one at its town's picture (whose button at
// (300, 300) leaves the wheel to the scene beneath), stands still until the
// mill is mended, then turns, and no other wheel turns where a painted mill
// stood; and the lake has one lighthouse, the town's, not a second one
// painted on its rock.
TEST_F(DayOnPackThreads, TheMapsMillWheelAndLakeMoveUnderOneLighthouse) {
    set_game_warnings_option(false);
    game().enable_town("location_2");
    AdventureScreens flow(*session_);
    auto map = std::make_shared<GlobalMapScreen>(*session_, flow.story());
    screens().switch_to(map);
    // A new game's map opens its comics first.
    frame();
    auto* comics = dynamic_cast<ComicsScreen*>(screens().top().get());
    ASSERT_NE(comics, nullptr);
    comics->continue_button().set_selected(true);
    comics->continue_button().set_selected(false);
    frames(10);
    ASSERT_EQ(screens().top().get(), map.get());
    draw();
    ASSERT_TRUE(shows_scene(*map)) << "the map shows its scene";
    const std::vector<uint32_t> before(frame_.GetBits(), frame_.GetBits() + 800 * 600);
    frames(50); // 0.5 s of 10 ms updates
    draw();
    const auto at = [&](int x, int y) { return frame_.GetBits()[y * 800 + x]; };
    const auto changed = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += before[size_t(y) * 800 + size_t(x)] != at(x, y);
        return n;
    };
    // Mossford's wheel turns about (355, 344).
    EXPECT_EQ(changed(337, 326, 373, 362), 0) << "the mill wheel stands still before the mill is mended";
    EXPECT_GT(changed(640, 90, 740, 170), 4) << "ripples move on the lake";
    game().set_mark("mill_mended");
    draw();
    const std::vector<uint32_t> mended(frame_.GetBits(), frame_.GetBits() + 800 * 600);
    frames(50);
    draw();
    const auto turned = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += mended[size_t(y) * 800 + size_t(x)] != at(x, y);
        return n;
    };
    EXPECT_GT(turned(337, 326, 373, 362), 8) << "the mended mill's wheel turns at Mossford";
    EXPECT_EQ(turned(358, 274, 390, 306), 0) << "a second wheel turns beside Mossford";
    // The lake's rock is drawn; the painted lighthouse's red bands stood on
    // it, at (727, 128..174).
    const auto rgb = [&](int x, int y) {
        const uint32_t c = at(x, y);
        return std::array<int, 3>{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    };
    const auto rock = rgb(722, 175);
    EXPECT_TRUE(rock[0] > 120 && std::abs(rock[0] - rock[2]) < 40) << "the rock is grey";
    int red = 0;
    for (int y = 120; y < 180; ++y)
        for (int x = 712; x < 745; ++x) {
            const auto c = rgb(x, y);
            red += c[0] > 150 && c[1] < 90 && c[2] < 80;
        }
    EXPECT_EQ(red, 0) << "a second lighthouse stands on the lake's rock";
}
