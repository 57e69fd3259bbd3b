// A farm day on the built pack, played through the game application's window
// as the player plays it: SDL events go through the shell's input path, every
// frame is one 10 ms update and frames are drawn into an 800 x 600 picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/App.h"
#include "game/Bug.h"
#include "game/Farm.h"
#include "game/Game.h"
#include "game/GameSaveSlot.h"
#include "game/GameSession.h"
#include "game/InventoryGroup.h"
#include "game/InventoryManager.h"
#include "game/ResourceManager.h"
#include "game/BugArriver.h"
#include "game/BugAnimationSelecter.h"
#include "game/ProductOnVegetation.h"
#include "game/Ridge.h"
#include "game/UserProfiles.h"
#include "game/Vegetation.h"
#include "game/Water.h"
#include "game/screens/BugsLoadingScreen.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/PauseScreen.h"
#include "paklib/PakInterface.h"
#include "properties/PropertyManagerSelecter.h"
#include "velk/Graphics.h"
#include "velk/MemoryImage.h"
#include "velk/WidgetManager.h"
#include "velk/app_input.h"
#include "wendle/ConfigAttribute.h"
#include "wendle/PathManager.h"
#include "wendle/ScreenSystem.h"
#include "wendle/gui/Skin.h"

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

        session_ = std::make_unique<GameSession>(*app_);
        auto ann = std::make_shared<User>("Ann", "0");
        // The road's tutorials and balloons were seen before.
        for (const char* seen : {"helper", "first_no_room", "first_no_water", "first_vegetation_dead",
                                 "water", "flower", "bug", "first_flower", "level_up_tt_showed"})
            ann->mark_shown(seen);
        session_->set_user(ann);
        session_->slot()->new_game("adventure");
        game().set_current_location("location_1");
    }
    void TearDown() override {
        if (app_) {
            screens().clear();
            screens().calculate();
        }
        base_.reset();
        screen_.reset();
        release_bugs_loading_screen();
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
    void draw() {
        Velk::Graphics g(&frame_);
        app_->GetWidgetManager()->DrawWidgetsTo(g);
    }
    void press_key(SDL_Scancode code, SDL_Keycode sym) {
        qv_test::push_key(*app_, code, sym, true);
        qv_test::push_key(*app_, code, sym, false);
    }
    void click(const tavik::math::Point2<int>& at, bool down_and_up = true) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = qv_test::main_window_id(*app_);
        e.motion.x = at.x;
        e.motion.y = at.y;
        SDL_PushEvent(&e);
        e = SDL_Event{};
        e.button.windowID = qv_test::main_window_id(*app_);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = at.x;
        e.button.y = at.y;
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
    template <class S> int stacked() {
        int n = 0;
        for (const auto& s : screens().screens())
            n += dynamic_cast<S*>(s.get()) != nullptr;
        return n;
    }

    std::unique_ptr<App> app_;
    std::unique_ptr<GameSession> session_;
    std::shared_ptr<BaseScreen> base_;
    std::shared_ptr<GameScreen> screen_;
    Velk::MemoryImage frame_;
    int frames_ = 0;
};

} // namespace

TEST_F(DayOnPack, ADayPlayedThroughTheWindow) {
    // The world map's start-day action over the test's own screen.
    base_ = std::make_shared<BaseScreen>(&screens());
    screens().push(base_);
    frame();
    game().enter_farm();
    farm().reset_field();
    screen_ = std::make_shared<GameScreen>(*session_);
    screens().switch_to(screen_);
    game().start_next_day();
    session_->save();

    // The snail is not cached yet: its loading screen comes first, and the
    // day waits for it.
    const float day_length = farm().time_left();
    frame();
    ASSERT_TRUE(bug_loading_screen_shown());
    for (int i = 0; i < 2000 && bug_loading_screen_shown(); ++i) {
        EXPECT_EQ(farm().time_left(), day_length);
        frame();
    }
    ASSERT_FALSE(bug_loading_screen_shown());
    frames(3);
    ASSERT_EQ(screens().top(), screen_);
    EXPECT_LT(farm().time_left(), day_length);

    // The day runs until a plant is hungry, a snail is on the field and a
    // product hangs on a plant.
    Ridge* hungry = nullptr;
    Vegetation* bearing = nullptr;
    for (int i = 0; i < 20000 && !(hungry && bearing && farm().has_bugs()); ++i) {
        frame();
        ASSERT_EQ(screens().top(), screen_) << "nothing opens over the field";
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
    ASSERT_TRUE(hungry && bearing && farm().has_bugs());
    // The hungry plant takes one water.
    const Water water;
    InventoryManager& waters = game().inventory_manager(water);
    const int water_before = waters.count_of(water);
    click(hungry->position());
    frame();
    EXPECT_EQ(waters.count_of(water), water_before - 1);
    EXPECT_FALSE(hungry->vegetation()->is_hungry());
    // The snail is clicked until it dies.
    std::weak_ptr<Bug> snail = farm().bugs().front();
    const int exp_before = game().experience();
    const int snail_exp = snail.lock()->exp();
    for (int i = 0; i < 100 && !snail.expired() && snail.lock()->life() > 0; ++i) {
        const auto at = snail.lock()->position();
        click({static_cast<int>(at.x + 0.5f), static_cast<int>(at.y + 0.5f)});
        frame();
    }
    EXPECT_TRUE(snail.expired() || snail.lock()->life() <= 0);
    EXPECT_GE(game().experience(), exp_before + snail_exp);
    // The product goes into the farm's storage.
    const int products_before = count(farm().inventory(), "product");
    const ProductOnVegetation& hanging = bearing->products();
    for (std::size_t i = 0; i < hanging.node_products().size(); ++i)
        if (hanging.node_products()[i]) {
            click(hanging.node_point(static_cast<int>(i), bearing->plant_point()));
            break;
        }
    frame();
    EXPECT_EQ(count(farm().inventory(), "product"), products_before + 1);

    // Space, then a lost focus: the pause is on top from the next frame and
    // the day stands until a left release closes it.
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
    GameSaveSlot saved(session_->slot()->folder());
    ASSERT_TRUE(saved.load("adventure"));
    EXPECT_EQ(saved.game()->day(), 1);
    // A save now holds the live game.
    session_->save();
    GameSaveSlot now(session_->slot()->folder());
    ASSERT_TRUE(now.load("adventure"));
    EXPECT_EQ(now.game()->money(), game().money());
    EXPECT_EQ(now.game()->experience(), game().experience());
    Farm& read_farm = *now.game()->farm("location_1");
    for (const char* kind : {"water", "product", "vegetation"})
        EXPECT_EQ(count(read_farm.inventory(), kind), count(farm().inventory(), kind)) << kind;
}
