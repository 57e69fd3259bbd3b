// The town view in the game's application, 800 x 600 with 10 ms steps, fed
// through the widget manager's mouse and key calls: its holders in name
// order with their tooltips, cursors and presses, the fades seen in drawn
// pixels, the farm balloon, the day cycle with the farm shop, and the ways
// the view closes itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "a3d/AnimationRender.h"
#include "a3d/SceneFile.h"
#include "core/stream_helpers.h"
#include "game/common/ResourceManager.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/ShopControl.h"
#include "game/farm/farm_fixture.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/ShopScreenFarm.h"
#include "game/screens/world/QuestDialogScreen.h"
#include "game/screens/world/SelectQuestDialogScreen.h"
#include "game/screens/world/TownScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/AppSessionScreens.h"
#include "game/world/Town.h"
#include "game/world/town_news_quests.h"
#include "platform/system/random.h"
#include "support/game_area.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetContainer.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/AnimationData.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/tooltips/TextTooltip.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace tavik::quorvanel;
using tavik::test::solid_image;
using Holder = TownScreen::QuestHolderControl;

// baker at (100, 100), smith at (200, 100), the portrait at (500, 100) with
// its errand mark.
const char* const kLanguage = R"(<?xml version="1.0" encoding="utf-8"?><root>
  <locations><location_1><quest_holders>
    <baker image="baker" position="100; 100"/><smith image="smith" position="200; 100"/>
    <ghost image="nobody" position="300; 100" dimensions="30; 30"/>
  </quest_holders></location_1></locations>
  <town_screen><large_quest_holder position="500; 100" dimensions="40; 40" mark="errand"/>
    <shop_screen_farm position="600; 300" dimensions="100; 30"/>
    <to_global_map position="20; 500" dimensions="100; 30"/></town_screen>
  <quest_dialog buttons_down_line="400; 500"/>
</root>)";

// bread: baker's one step; iron and nails: smith's two.
const char* const kHolders = R"(
  <village enabled_sub_quests="bread;iron;nails">
    <sub_quests>
      <bread holder="baker"><dialog><phrase talker="baker" text="Fresh bread!"/></dialog>
        <actions><set_mark mark="bread"/></actions></bread>
      <iron holder="smith"><dialog><phrase talker="smith" text="Iron"/></dialog></iron>
      <nails holder="smith"><dialog><phrase talker="smith" text="Nails"/></dialog>
        <actions><set_mark mark="nails"/></actions></nails>
    </sub_quests>
  </village>)";

const char* const kBakerAlone = R"(
  <village enabled_sub_quests="bread">
    <sub_quests><bread holder="baker"><dialog><phrase talker="baker" text="Bread"/></dialog></bread>
    </sub_quests>
  </village>)";

class TownView : public qv_test::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        dir_ = qv_test::data_home() + "/town_view";
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/skin");
        files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        farm_test::add_storage_pictures(*files_);
        // The day screen that a farm day opens shows the clock.
        farm_test::add_clock_pictures(*files_);
        files_->add_image("data/game/towns/location_1", solid_image(800, 600, 0xFFFFFFFFu));
        // baker: opaque red with a transparent 5 x 5 top-left corner.
        auto baker = solid_image(20, 20, 0xFFFF0000u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                baker->GetBits()[y * 20 + x] = 0;
        baker->BitsChanged();
        files_->add_image("data/game/towns/quests/baker", baker);
        files_->add_image("data/game/towns/quests/smith", solid_image(20, 20, 0xFF00FF00u));
        files_->add_image("data/game/towns/quests/talkers/baker", solid_image(40, 40, 0xFF0000FFu));
        files_->add_image("data/game/towns/quests/talkers/smith", solid_image(40, 40, 0xFF00FFFFu));
        files_->add_image("data/game/towns/quests/errand", solid_image(10, 10, 0xFFFFFF00u));
        farm_test::register_farm_property_managers(dir_, kLanguage, "t_");
        qv_test::use_800_by_600(app_);
        tavik::wendle::set_screen_dimensions({800, 600});
        session_.set_user(std::make_shared<User>("Ann", "0"));
        session_.user()->mark_shown("town_talker");
        session_.slot()->new_game("adventure");
        game().set_current_location("location_1");
        game().enter_town();
        // The new game opened location_1; the map would have cleared that.
        game().clear_new_location_flag();
    }
    void TearDown() override {
        screens().clear();
        screens().calculate();
        town_.reset();
        // The day's screen holds the farm, which must go before the game does.
        flow_.back_to_map();
        session_.set_user(nullptr);
        ResourceManager::instance().clear();
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        fs::remove_all(dir_);
        ProfilesTest::TearDown();
    }

    Game& game() { return *session_.game(); }
    Town& town() { return *game().current_town(); }
    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    Velk::WidgetManager& wm() { return *app_.GetWidgetManager(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i)
            screens().calculate();
    }
    void load_quests(const std::string& body) {
        const std::string path = dir_ + "/quests.xml";
        qv_test::write_file(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?><quests>" + body +
                                      "</quests>");
        ASSERT_TRUE(town().quests().load(path));
    }
    // Builds the view and switches to it; the switch runs at the first step.
    void open() {
        flow_.show_town();
        town_ = flow_.town();
        step();
    }
    void move(int x, int y) { wm().MouseMove(x, y, -1); }
    void click(int x, int y) { qv_test::left_click(wm(), x, y); }
    void press(tavik::wendle::Control& c) {
        const auto at = c.absolute_position();
        const auto size = c.dimensions();
        click(at.x + size.width / 2, at.y + size.height / 2);
    }
    uint32_t pixel(int x, int y) {
        Velk::MemoryImage frame;
        frame.Create(800, 600);
        frame.SetAlphaFlags(false, false);
        Velk::Graphics g(&frame);
        wm().DrawWidgetsTo(g);
        return frame.GetBits()[y * 800 + x];
    }
    CursorKind cursor() { return app_.cursor_manager().current_kind(); }
    template <class T> std::shared_ptr<T> top_as() {
        return std::dynamic_pointer_cast<T>(screens().top());
    }
    // The holders among the root control's children, in drawing order.
    std::vector<std::string> holder_names() {
        std::vector<std::string> out;
        for (Velk::WidgetContainer* w : town_->control()->widget()->GetChildren())
            if (auto* h = dynamic_cast<Holder*>(tavik::wendle::Control::from_widget(w)))
                out.push_back(h->holder_name());
        return out;
    }
    Holder* holder(const std::string& name) {
        for (const auto& h : town_->holders())
            if (h->holder_name() == name)
                return h.get();
        return nullptr;
    }

    std::string dir_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    qv_test::InFolder<App> app_;
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    AdventureScreens flow_{session_};
    std::shared_ptr<TownScreen> town_;
};

// Channels within 1 of each other.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        if (x - y > 1 || y - x > 1)
            return false;
    }
    return true;
}

TEST_F(TownView, HoldersInNameOrderTakeThePointerOnOpaquePixelsOnly) {
    load_quests(kHolders);
    open();
    ASSERT_EQ(screens().top(), town_);
    // The holders appear in name order with their characters' tooltips.
    ASSERT_EQ(holder_names(), (std::vector<std::string>{"baker", "smith"}));
    auto* tip = dynamic_cast<tavik::wendle::TextTooltip*>(holder("smith")->tooltip().get());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), L"root/characters/@smith");
    // baker is featured: its tooltip went to the portrait.
    ASSERT_NE(town_->large_portrait(), nullptr);
    EXPECT_EQ(town_->large_portrait()->holder_name(), "baker");
    auto* large_tip = dynamic_cast<tavik::wendle::TextTooltip*>(town_->large_portrait()->tooltip().get());
    ASSERT_NE(large_tip, nullptr);
    EXPECT_EQ(large_tip->text(), L"root/characters/@baker");
    // No "dimensions" in baker's node: the picture gives its size.
    EXPECT_EQ(holder("baker")->position(), (tavik::math::Point2<int>{100, 100}));
    EXPECT_EQ(holder("baker")->dimensions(), (tavik::math::Dimensions2<int>{20, 20}));

    move(110, 110);
    EXPECT_EQ(cursor(), CursorKind::talk);
    move(400, 400);
    EXPECT_EQ(cursor(), CursorKind::normal);
    // The transparent corner takes nothing.
    move(101, 101);
    EXPECT_EQ(cursor(), CursorKind::normal);
    click(101, 101);
    step();
    EXPECT_EQ(screens().top(), town_);

    click(110, 110);
    EXPECT_EQ(town_->hidden_holder(), holder("baker"));
    EXPECT_FALSE(holder("baker")->is_visible());
    step();
    auto dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "bread");
    dialog->close_dialog();
    step();
    EXPECT_EQ(screens().top(), town_);
    EXPECT_TRUE(game().has_mark("bread"));
    EXPECT_TRUE(holder("baker")->is_visible());

    // smith offers two steps: the choice, in step-name order.
    Holder* smith = holder("smith");
    ASSERT_NE(smith, nullptr);
    ASSERT_GT(smith->opacity(), 0.5f);
    press(*smith);
    step();
    auto choice = top_as<SelectQuestDialogScreen>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->buttons().size(), 3u);
    EXPECT_EQ(choice->buttons()[0]->name(), "root/select_quest_screen/answer1");
    EXPECT_EQ(choice->buttons()[0]->label_text(), L"");
    choice->choose(nullptr); // "return"
    step();
    EXPECT_EQ(screens().top(), town_);
    EXPECT_EQ(town_->quest_popup(), nullptr);

    press(*holder("smith"));
    step();
    choice = top_as<SelectQuestDialogScreen>();
    ASSERT_NE(choice, nullptr);
    choice->buttons()[1]->set_selected(true); // "answer2": nails
    choice->buttons()[1]->set_selected(false);
    step();
    dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "nails");
}

TEST_F(TownView, FadesShowInDrawnPixelsAndThePortraitTakesPressesOnlyWhenFull) {
    load_quests(kBakerAlone);
    open();
    int calculates = 1;
    for (; calculates < 50; ++calculates)
        step();
    // Half faded: the small picture half out, the portrait half in.
    EXPECT_PRED2(near, pixel(110, 110), 0xFFFF7F7Fu) << std::hex << pixel(110, 110);
    EXPECT_PRED2(near, pixel(520, 120), 0xFF8080FFu) << std::hex << pixel(520, 120);
    // A town background of white shows around them.
    EXPECT_EQ(pixel(50, 50), 0xFFFFFFFFu);
    for (; calculates < 100; ++calculates)
        step();
    ASSERT_NE(town_->large_portrait(), nullptr);
    EXPECT_LT(town_->large_portrait()->opacity(), 1.0f);
    click(520, 120);
    step();
    ++calculates;
    EXPECT_EQ(screens().top(), town_) << "not before the 101st calculate";
    EXPECT_EQ(pixel(110, 110), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(520, 120), 0xFF0000FFu);
    EXPECT_TRUE(town_->large_portrait()->is_fully_shown());
    click(520, 120);
    step();
    EXPECT_NE(top_as<QuestDialogScreen>(), nullptr);
}

// A town at rest draws no frame again: everything on it but the stats panel
// (whose numbers are read as it draws) is still, and a fading picture marks
// itself at each step of its fade.
TEST_F(TownView, ATownAtRestIsStillAndAFadingPictureMarksItself) {
    load_quests(kBakerAlone);
    open();
    step();
    Holder* small = holder("baker");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(town_->large_portrait(), nullptr);
    const auto marked_by_a_step = [&](tavik::wendle::Control& c) {
        c.widget()->dirty = false;
        step();
        return c.widget()->dirty;
    };
    EXPECT_TRUE(marked_by_a_step(*small)) << "fading out";
    EXPECT_TRUE(marked_by_a_step(*town_->large_portrait())) << "fading in";
    step(200);
    EXPECT_FALSE(marked_by_a_step(*town_->large_portrait())) << "shown in full";
    pixel(0, 0); // the buttons know their look once drawn

    std::vector<std::string> moving;
    std::function<void(Velk::WidgetContainer*)> walk = [&](Velk::WidgetContainer* w) {
        tavik::wendle::Control* c = tavik::wendle::Control::from_widget(w);
        if (c && c == town_->stats_panel())
            return;
        if (!w->IsStill())
            moving.push_back(c ? typeid(*c).name() : "a widget");
        for (Velk::WidgetContainer* child : w->GetChildren())
            walk(child);
    };
    walk(town_->control()->widget());
    EXPECT_TRUE(moving.empty()) << "drawn again at every update: " << testing::PrintToString(moving);
}

// The featured inhabitant is marked as the small pictures are: the errand
// mark stands at the portrait's top right, fading with it.
TEST_F(TownView, TheFeaturedPortraitWearsTheErrandMark) {
    load_quests(kBakerAlone);
    open();
    step(49);
    // Half in: the mark over the half shown portrait over the white town.
    EXPECT_PRED2(near, pixel(535, 105), 0xFFBFBF7Fu) << std::hex << pixel(535, 105);
    step(60);
    ASSERT_TRUE(town_->large_portrait()->is_fully_shown());
    EXPECT_EQ(pixel(535, 105), 0xFFFFFF00u) << "no mark at the top right";
    EXPECT_EQ(pixel(528, 105), 0xFF0000FFu) << "the mark is wider than its picture";
    EXPECT_EQ(pixel(535, 112), 0xFF0000FFu);
}

// The featured portrait is drawn whole down to its foot: the skin runs the
// bust off the window's bottom edge, so no fade sinks it into the street.
TEST_F(TownView, TheFeaturedPortraitIsWholeToItsFoot) {
    load_quests(kBakerAlone);
    open();
    step(120);
    ASSERT_TRUE(town_->large_portrait()->is_fully_shown());
    // The portrait: 40 x 40 of blue at (500, 100) over the white town.
    for (const auto& [x, y] : {std::pair{520, 110}, {502, 102}, {520, 139}, {500, 139}, {539, 139}})
        EXPECT_EQ(pixel(x, y), 0xFF0000FFu) << x << ", " << y << ": " << std::hex << pixel(x, y);
}

// The people play their idle frames: a picture with a frame table shows one
// frame at a time at its place in the frame box, a new one every eighth of a
// second, marks itself only when the pose changes, and goes on under the
// screens the town opens over itself.
TEST_F(TownView, AHolderPlaysTheFramesOfItsIdle) {
    // smith: a red 20 x 20 pose, then a green 10 x 10 one at (5, 5) of the
    // box, then the red pose again at the same pixels.
    auto strip = solid_image(30, 20, 0xFFFF0000u);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 30; ++x)
            strip->GetBits()[y * 30 + x] = y < 10 ? 0xFF00FF00u : 0;
    strip->BitsChanged();
    files_->add_image("data/game/towns/quests/smith", strip);
    tavik::wendle::AnimationOptimizedData frames;
    frames.add_frame({0, 0, 0, 0, 20, 20});
    frames.add_frame({5, 5, 20, 0, 30, 10});
    frames.add_frame({0, 0, 0, 0, 20, 20});
    frames.add_frame({0, 0, 0, 0, 20, 20});
    frames.set_frame_size({20, 20});
    ASSERT_TRUE(frames.save(files_->folder() + "/data/game/towns/quests/smith_anim.dat"));
    load_quests(kHolders);
    open();
    Holder* smith = holder("smith");
    ASSERT_NE(smith, nullptr);
    EXPECT_EQ(smith->dimensions(), (tavik::math::Dimensions2<int>{20, 20})) << "sized to the strip";
    EXPECT_EQ(pixel(202, 102), 0xFFFF0000u);
    EXPECT_EQ(pixel(219, 119), 0xFFFF0000u);
    // 0.125 s at the view's step, and one step more.
    const int per_frame = int(TownScreen::HolderPicture::kIdleFrameSeconds / town_->step_seconds()) + 1;
    step(per_frame);
    EXPECT_EQ(smith->idle_frame(), 1);
    EXPECT_EQ(pixel(206, 106), 0xFF00FF00u) << std::hex << pixel(206, 106);
    EXPECT_EQ(pixel(202, 102), 0xFFFFFFFFu) << "the frame is not at its offset in the box";
    EXPECT_EQ(pixel(216, 116), 0xFFFFFFFFu);
    // The first pose takes the pointer whichever frame shows.
    move(202, 102);
    step();
    EXPECT_EQ(cursor(), CursorKind::talk);
    step(per_frame);
    EXPECT_EQ(smith->idle_frame(), 2);
    EXPECT_EQ(pixel(202, 102), 0xFFFF0000u);
    // Frame 3 repeats frame 2's pixels: nothing to draw again.
    int marked = 0;
    for (int i = 0; i < per_frame; ++i) {
        smith->widget()->dirty = false;
        step();
        marked += smith->widget()->dirty ? 1 : 0;
    }
    EXPECT_EQ(smith->idle_frame(), 3);
    EXPECT_EQ(marked, 0);
    // And round again.
    step(per_frame);
    EXPECT_EQ(smith->idle_frame(), 0);
    // Under the choice of steps that the smith opens, the people breathe on.
    press(*smith);
    step();
    ASSERT_NE(top_as<SelectQuestDialogScreen>(), nullptr);
    step(per_frame);
    EXPECT_EQ(smith->idle_frame(), 1);
}

using town_news_quests::kNewsAfterADay;
using town_news_quests::kQuiet;

class TownDay : public TownView {
protected:
    void open_with_day() {
        game().enable_farm("location_1");
        open();
    }
    // The day's screen closes as the continue-day screen leaves it; the
    // town holds it until the town shows again.
    void end_day() {
        game().leave_farm();
        screens().pop(flow_.day().get());
        step();
    }
};

TEST_F(TownDay, AFarmDayRunsThroughTheShopAndTheShopReopensWithoutNews) {
    load_quests(kQuiet);
    open_with_day();
    ASSERT_TRUE(town_->farm_shop_button().is_visible());
    ASSERT_TRUE(town_->farm_shop_button().is_enabled());
    ASSERT_TRUE(town().quest_manager().news().empty());
    press(town_->farm_shop_button());
    // The snapshot the day's news are measured against.
    EXPECT_EQ(town().quest_manager().news().count("village"), 1u);
    step();
    auto shop = top_as<ShopScreenFarm>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(screens().screens().size(), 2u) << "the town stays below the shop";
    const int day = game().day();

    shop->begin_day();
    step(); // the shop pops; the town starts the day
    step();
    ASSERT_NE(flow_.day(), nullptr);
    EXPECT_EQ(screens().top(), flow_.day());
    EXPECT_EQ(game().day(), day + 1);

    end_day();
    EXPECT_EQ(flow_.day(), nullptr) << "the finished day is let go";
    step();
    shop = top_as<ShopScreenFarm>();
    ASSERT_NE(shop, nullptr) << "no news: the shop opens again by itself";

    // Leaving the shop by its own way clears the reopening.
    shop->begin_day();
    step(2);
    ASSERT_EQ(screens().top(), flow_.day());
    end_day();
    step();
    shop = top_as<ShopScreenFarm>();
    ASSERT_NE(shop, nullptr);
    wm().KeyDown(27);
    wm().KeyUp(27);
    step(3);
    EXPECT_EQ(screens().top(), town_);
    EXPECT_EQ(flow_.farm_shop(), nullptr);

    // Escape in the town opens the game menu at the next frame.
    wm().KeyDown(27);
    wm().KeyUp(27);
    EXPECT_TRUE(town().menu_requested());
    step();
    EXPECT_NE(town_->game_menu(), nullptr);
    step();
    EXPECT_NE(top_as<GameMenuScreen>(), nullptr);
}

// One weather a day. A game continued on its farm opens its town, the farm
// shop and the day under it; the day's weather (rain) shows in the shop and
// on the field. When the day ends, the end-of-day card shows the next day's
// weather over the field; the shop under the day shows that same weather
// when it comes back, and so does the next day's field.
TEST_F(TownDay, OneWeatherADayOnTheCardInTheShopAndOnTheField) {
    // Seeds whose first draw gives rain, and something else.
    const auto seed_of = [](int kind) {
        for (unsigned seed = 1;; ++seed) {
            platform::srand(seed);
            if (platform::rand() % 3 == kind)
                return seed;
        }
    };
    const unsigned rain = seed_of(weather_index(WeatherKind::rain));
    const unsigned dry = seed_of(weather_index(WeatherKind::normal));
    files_->add_sys_font("root/button/normal/font", "Sans", 12); // the card's button
    load_quests(kQuiet);
    game().enable_farm("location_1");
    game().set_day(6);
    Farm& farm = *game().current_farm();
    game().start_next_day(); // day 7: the reset after it chooses the next day's weather
    platform::srand(rain);
    farm.reset_field();
    game().start_next_day(); // day 8, under rain
    ASSERT_EQ(farm.weather_kind(), WeatherKind::rain);
    game().enter_farm();
    flow_.story().map_shown();
    step(3);
    auto shop = flow_.farm_shop();
    ASSERT_NE(shop, nullptr);
    ASSERT_NE(flow_.day(), nullptr);
    ASSERT_NE(flow_.day()->panels(), nullptr);
    EXPECT_EQ(shop->shop().weather().weather_kind(), WeatherKind::rain) << "the shop under the day";
    EXPECT_EQ(flow_.day()->panels()->clock()->weather_kind(), WeatherKind::rain) << "the field";

    // The day ends; the next one's weather is chosen as the field resets.
    app_.set_pause_request(false); // the day opened paused: it goes on
    screens().pop();
    step(3);
    ASSERT_EQ(screens().top(), flow_.day()) << "the day runs, not " << typeid(*screens().top()).name();
    farm.end_day_now();
    platform::srand(dry);
    for (int i = 0; i < 20 && !flow_.day()->continue_day_screen(); ++i)
        step();
    ASSERT_NE(flow_.day()->continue_day_screen(), nullptr);
    const WeatherKind next = farm.weather_kind();
    ASSERT_NE(next, WeatherKind::rain) << "the seed drew rain again";
    EXPECT_EQ(flow_.day()->panels()->clock()->weather_kind(), next) << "the card over the field";

    flow_.day()->continue_day_screen()->on_enter();
    step(3);
    ASSERT_EQ(screens().top(), shop) << "the shop under the day shows again";
    EXPECT_EQ(shop->shop().weather().weather_kind(), next) << "the shop after the day";

    shop->begin_day();
    step(3);
    ASSERT_NE(flow_.day(), nullptr);
    ASSERT_EQ(screens().top(), flow_.day());
    EXPECT_EQ(game().day(), 9);
    EXPECT_EQ(farm.weather_kind(), next) << "the day is played under it";
    EXPECT_EQ(flow_.day()->panels()->clock()->weather_kind(), next) << "the next day's field";
}

TEST_F(TownDay, NewsDuringTheDayKeepsThePlayerInTown) {
    load_quests(kNewsAfterADay);
    open_with_day();
    press(town_->farm_shop_button());
    step();
    top_as<ShopScreenFarm>()->begin_day();
    step(2);
    ASSERT_EQ(screens().top(), flow_.day());
    end_day();
    step(3);
    EXPECT_EQ(flow_.day(), nullptr);
    EXPECT_EQ(screens().top(), town_);
}

TEST_F(TownView, TheFarmBalloonComesAfterTenSecondsAndGoesWithTheView) {
    load_quests(kQuiet);
    game().enable_farm("location_1");
    open();
    int calculates = 1;
    for (; calculates < 999; ++calculates)
        step();
    EXPECT_EQ(town_->farm_balloon(), nullptr);
    step();
    ASSERT_NE(town_->farm_balloon(), nullptr) << "at the 1000th calculate";
    const auto button = town_->farm_shop_button().absolute_position();
    EXPECT_GE(town_->farm_balloon()->position().y, button.y + 30) << "below the button";
    press(town_->farm_shop_button());
    step();
    EXPECT_EQ(town_->farm_balloon(), nullptr);
}

TEST_F(TownView, NoBalloonWhileTheFarmIsClosedAndTheButtonIsHidden) {
    load_quests(kQuiet);
    open();
    step(1100);
    EXPECT_FALSE(town_->farm_shop_button().is_visible());
    EXPECT_FALSE(town_->farm_shop_button().is_enabled());
    EXPECT_EQ(town_->farm_balloon(), nullptr);
}

TEST_F(TownView, AStepOpenedByTheQuestsOpensItsDialogByItself) {
    load_quests(R"(
      <village enabled_sub_quests="first">
        <sub_quests>
          <first holder="baker"><dialog><phrase talker="baker" text="One"/></dialog>
            <actions><open_next_sub_quest name="second"/></actions></first>
          <second holder="baker"><dialog><phrase talker="baker" text="Two"/></dialog></second>
        </sub_quests>
      </village>)");
    open();
    click(110, 110);
    step();
    auto dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    dialog->close_dialog();
    step(2);
    dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "second");
}

// A step with nothing to show opens no dialog screen (which would have no
// page, no button and no way out): its actions run at once, alone or chosen.
TEST_F(TownView, AStepWithoutADialogRunsItsActionsAndOpensNoScreen) {
    load_quests(R"(
      <village enabled_sub_quests="bread;iron;nails">
        <sub_quests>
          <bread holder="baker"><actions><set_mark mark="bread"/></actions></bread>
          <iron holder="smith"><dialog><phrase talker="smith" text="Iron"/></dialog></iron>
          <nails holder="smith"><dialog/><actions><set_mark mark="nails"/></actions></nails>
        </sub_quests>
      </village>)");
    open();
    click(110, 110);
    step();
    EXPECT_EQ(screens().top(), town_);
    EXPECT_EQ(town_->quest_popup(), nullptr);
    EXPECT_TRUE(game().has_mark("bread"));
    EXPECT_TRUE(holder("baker") == nullptr || holder("baker")->is_visible());

    press(*holder("smith"));
    step();
    auto choice = top_as<SelectQuestDialogScreen>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->buttons().size(), 3u);
    choice->buttons()[1]->set_selected(true); // "answer2": nails, with an empty dialog
    choice->buttons()[1]->set_selected(false);
    step();
    EXPECT_EQ(screens().top(), town_);
    EXPECT_EQ(town_->quest_popup(), nullptr);
    EXPECT_TRUE(game().has_mark("nails"));
}

TEST_F(TownView, TheViewClosesItselfForANewLocationTheWinAndTheExitRequest) {
    load_quests(kQuiet);
    auto below = std::make_shared<tavik::screens::Screen>();
    screens().switch_to(below);
    step();
    struct Case {
        const char* what;
        std::function<void()> set_up;
    } cases[] = {
        {"new location", [this] { game().enable_town("location_2"); }},
        {"win", [this] { game().set_mark("win"); }},
        {"exit", [this] { session_.set_exit_requested(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game().enter_town();
        c.set_up();
        open();
        step();
        EXPECT_EQ(screens().top(), below);
        game().clear_new_location_flag();
        game().reset_mark("win");
        session_.set_exit_requested(false);
    }
    // With the win in the high scores the town stays.
    game().set_mark("win");
    game().set_mark("highscored");
    open();
    step();
    EXPECT_EQ(screens().top(), town_);
    EXPECT_TRUE(game().is_in_town());
}

TEST_F(TownView, AllQuestsDoneShowsTheMessageOnce) {
    load_quests(R"(<done_one enabled_sub_quests=""/>)");
    town().quests().find("done_one")->set_status(1);
    open();
    step();
    auto message = top_as<MessageScreen>();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(game().has_mark("all_quests_done"));
    EXPECT_EQ(message, flow_.message());
    message->on_enter();
    step(2);
    EXPECT_EQ(screens().top(), town_);
}

TEST_F(TownView, MissingPicturesDrawNothingAndTakeNoInput) {
    load_quests(R"(
      <village enabled_sub_quests="boo">
        <sub_quests><boo holder="ghost"><dialog><phrase talker="ghost" text="Boo"/></dialog></boo>
        </sub_quests>
      </village>)");
    open();
    Holder* ghost = holder("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->picture(), nullptr);
    EXPECT_EQ(ghost->dimensions(), (tavik::math::Dimensions2<int>{30, 30})) << "keeps its size";
    ASSERT_NE(town_->large_portrait(), nullptr);
    EXPECT_EQ(town_->large_portrait()->portrait(), nullptr);
    step(150);
    click(310, 110);
    click(520, 120);
    step();
    EXPECT_EQ(screens().top(), town_);
    EXPECT_EQ(pixel(310, 110), 0xFFFFFFFFu);
}

TEST_F(TownView, ATownWithoutQuestsShowsNoHolderAndNoPortrait) {
    open();
    step(3);
    EXPECT_TRUE(town_->holders().empty());
    EXPECT_EQ(town_->large_portrait(), nullptr);
}

TEST_F(TownView, AZeroUpdateStepStillAdvancesTheFades) {
    // The update step reads 0 ms: the view counts 1 ms.
    app_.set_update_step(-1);
    ASSERT_EQ(app_.update_step(), 0);
    load_quests(kBakerAlone);
    open();
    EXPECT_FLOAT_EQ(town_->step_seconds(), 0.001f);
    step(10);
    ASSERT_NE(town_->large_portrait(), nullptr);
    EXPECT_GT(town_->large_portrait()->opacity(), 0.0f);
    EXPECT_LT(holder("baker")->opacity(), 1.0f);
}

// The working folder for a scope: the program reads its "data/" there.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

// A scene of one 800 x 600 quad over the whole screen showing `texture`, a
// picture beside the scene's file.
void write_backdrop_scene(const std::string& file, const std::string& texture) {
    using namespace tavik::wendle::a3d;
    register_scene_types();
    Animation a;
    auto o = std::make_shared<Object>();
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices({{0, 0, 0, 0, 0, 0}, {800, 0, 0, 1, 0, 0},
                        {0, -600, 0, 0, 1, 0}, {800, -600, 0, 1, 1, 0}});
    mesh->set_indices({0, 1, 2, 2, 1, 3});
    o->set_mesh(mesh);
    o->material.set_alpha(1);
    o->material.set_diffuse_color(Velk::Color(255, 255, 255, 255));
    o->material.set_material_flag(true); // two-sided
    o->material.primary_map().set_name(texture);
    o->render_mode = Object::mesh_mode;
    o->transformation.fit_to_keys();
    a.objects.push_back(o);
    tavik::test::Written w;
    write_animation(w.stream, a);
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << w.bytes();
}

// The common skin of the scene tests: location_1's scene over a blue
// backdrop, and its later scene over a grey one once the game has the mark
// "bread". (Skin files are read once a process: every test writes the same.)
const char* const kTownScenes =
    "<root><town_screen><location_1 backdrop=\"data/game/towns/blue\">"
    "<backgroundA3D-image path=\"game/towns/location_1.a3d\"/>"
    "<after_mark mark=\"bread\" backdrop=\"data/game/towns/grey\">"
    "<backgroundA3D-image path=\"game/towns/location_1_late.a3d\"/>"
    "</after_mark></location_1></town_screen></root>";

class TownScenes : public TownView {
protected:
    void SetUp() override {
        TownView::SetUp();
        here_ = std::make_unique<WorkingFolder>(files_->folder());
        qv_test::write_file(files_->folder() + "/common_skin.xml", kTownScenes);
        files_->add_image("data/game/towns/red", solid_image(800, 600, 0xFFFF0000u));
        files_->add_image("data/game/towns/green", solid_image(800, 600, 0xFF00FF00u));
        files_->add_image("data/game/towns/blue", solid_image(800, 600, 0xFF0000FFu));
        files_->add_image("data/game/towns/grey", solid_image(800, 600, 0xFF808080u));
    }
    void TearDown() override {
        TownView::TearDown();
        here_.reset();
    }
    void write_scenes() {
        const std::string data = files_->folder() + "/data/game/towns";
        write_backdrop_scene(data + "/location_1.a3d", "red.png");
        write_backdrop_scene(data + "/location_1_late.a3d", "green.png");
    }
    bool animated() {
        auto* root = dynamic_cast<tavik::wendle::ScreenControl*>(town_->control());
        return root && root->background_animation() && root->background_animation()->has_animation();
    }
    // The colour of the picture the playing scene's quad shows (0 for none).
    uint32_t scene_colour() {
        if (!animated())
            return 0;
        auto* root = dynamic_cast<tavik::wendle::ScreenControl*>(town_->control());
        const auto& objects = root->background_animation()->animation()->objects;
        auto* picture = objects.empty() ? nullptr
                                        : dynamic_cast<Velk::MemoryImage*>(
                                              objects[0]->material.primary_map().image().get());
        return picture ? picture->GetBits()[0] : 0;
    }
    std::unique_ptr<WorkingFolder> here_;
};

// The town plays its own scene behind its people and buttons, and its later
// scene once the game has the mark the skin names for it.
TEST_F(TownScenes, TheTownPlaysItsOwnSceneAndItsLaterSceneOnceMarked) {
    write_scenes();
    load_quests(kHolders);
    open();
    step();
    EXPECT_EQ(scene_colour(), 0xFFFF0000u) << std::hex << scene_colour();
    // Under the scene its backdrop, not the still picture. (The scene itself
    // draws on the device only.)
    EXPECT_EQ(pixel(400, 300), 0xFF0000FFu) << std::hex << pixel(400, 300);
    screens().clear();
    screens().calculate();

    game().set_mark("bread");
    open();
    step();
    EXPECT_EQ(scene_colour(), 0xFF00FF00u) << std::hex << scene_colour();
    EXPECT_EQ(pixel(400, 300), 0xFF808080u) << std::hex << pixel(400, 300);
}

TEST_F(TownScenes, ATownWhoseSceneIsMissingShowsItsStillPicture) {
    load_quests(kHolders);
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        if (marked)
            game().set_mark("bread");
        open();
        step();
        EXPECT_FALSE(animated());
        EXPECT_EQ(pixel(400, 300), 0xFFFFFFFFu) << std::hex << pixel(400, 300);
        screens().clear();
        screens().calculate();
    }
}

// The later scene follows a mark set while the town was covered, as the
// lighthouse's dialog lights its lamp.
TEST_F(TownScenes, AMarkSetInADialogBringsTheLaterSceneWhenTheTownShowsAgain) {
    write_scenes();
    load_quests(kHolders);
    open();
    EXPECT_EQ(scene_colour(), 0xFFFF0000u) << std::hex << scene_colour();
    click(110, 110);
    step();
    auto dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    dialog->close_dialog();
    step();
    ASSERT_EQ(screens().top(), town_);
    ASSERT_TRUE(game().has_mark("bread"));
    EXPECT_EQ(scene_colour(), 0xFF00FF00u) << std::hex << scene_colour();
    EXPECT_EQ(pixel(400, 300), 0xFF808080u) << std::hex << pixel(400, 300);
}

} // namespace
