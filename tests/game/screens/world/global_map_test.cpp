// The world map in the game's application: a new game of the farm fixture's
// data, the map's layout and pictures from the test's files, driven through
// the widget manager as the shell drives it and drawn into an 800 x 600
// frame.
#include <gtest/gtest.h>
#include <typeinfo>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/common/ResourceManager.h"
#include "game/farm/farm_fixture.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/HighScoresScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/menus/PauseScreen.h"
#include "game/screens/ShopScreenFarm.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/screens/world/TownScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/GameStarter.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/AppSessionScreens.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "support/colour_match.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticParticles.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace tavik::quorvanel;
using tavik::test::solid_image;

// Town 1 low on the map (its balloon needs no mirroring), town 4 with state
// pictures that do not exist, and the farms with their own pictures.
const char* const kLanguage =
    "<root><global_map>"
    "<town_1 position='500; 400' normal_image='town_normal' active_image='town_active'"
    " selected_image='town_selected' disabled_image='town_disabled'/>"
    "<town_2 position='100; 150' normal_image='town_normal' disabled_image='town_disabled'/>"
    "<town_3 position='300; 250' normal_image='town_normal' disabled_image='town_disabled'/>"
    "<town_4 position='600; 200' dimensions='30; 20' normal_image='none'"
    " disabled_image='none_disabled'/>"
    "<farm_1 position='20; 500' normal_image='farm_normal' disabled_image='farm_disabled'/>"
    "<farm_2 position='120; 500' normal_image='farm_normal' disabled_image='farm_disabled'/>"
    "<farm_3 position='220; 500' normal_image='farm_normal' disabled_image='farm_disabled'/>"
    "<farm_4 position='320; 500' normal_image='farm_normal' disabled_image='farm_disabled'/>"
    "</global_map><tutorial text_dim='200; 100'/></root>";

constexpr uint32_t kTownNormal = 0xFF20C040u, kTownActive = 0xFFF0D020u,
                   kTownDisabled = 0xFF808080u, kFarmDisabled = 0xFF604020u;

// A plain screen under the map, where a popped map leaves the player.
class Below : public QvBasicScreen {
public:
    explicit Below(tavik::screens::ScreenSystem* system) : QvBasicScreen(system, "root/below") {}
};

class GlobalMap : public qv_test::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        dir_ = qv_test::data_home() + "/global_map";
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/skin");
        farm_test::register_farm_property_managers(dir_, kLanguage);
        files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        // The pause screen of a resumed day writes with the buttons' font.
        files_->add_sys_font("root/button/normal/font", "Sans", 12);
        const std::pair<const char*, uint32_t> pictures[] = {
            {"town_normal", kTownNormal},   {"town_active", kTownActive},
            {"town_selected", 0xFF2040F0u}, {"town_disabled", kTownDisabled},
            {"farm_normal", 0xFF30A030u},   {"farm_disabled", kFarmDisabled}};
        // The test works in its own folder: the fixture data's files linked,
        // and the map's pictures and more quests of its own.
        previous_folder_ = fs::current_path();
        for (const auto& entry : fs::recursive_directory_iterator(previous_folder_ / "xml")) {
            const fs::path to = fs::path(dir_) / fs::relative(entry.path(), previous_folder_);
            if (entry.is_directory())
                fs::create_directories(to);
            else
                fs::create_symlink(entry.path(), to);
        }
        fs::create_directories(dir_ + "/data/game/global_map");
        fs::current_path(dir_);
        std::ofstream("xml/locations/location_3_quests.xml")
            << R"(<?xml version="1.0" encoding="utf-8"?><quests><q enabled_sub_quests="s">)"
               R"(<sub_quests><s holder="ann"><dialog><phrase talker="ann" text="Hello"/></dialog>)"
               R"(</s></sub_quests></q></quests>)";
        for (const auto& [name, colour] : pictures)
            picture(name, 64, 48, colour);
        farm_test::add_storage_pictures(*files_);
        farm_test::add_clock_pictures(*files_);
        // The two sparkles, told apart by their pictures' sizes.
        for (const auto& [kind, side] : {std::pair<const char*, int>{"level-available", 2},
                                         {"level-available-quests", 4}}) {
            tavik::wendle::WendlePropertyHolder("root/particles/" + std::string(kind), true)
                .get_string("path", std::string("fx/") + kind);
            files_->add_image(std::string("data/fx/") + kind, solid_image(side, side, 0xFFFFFFFFu));
        }
        tavik::wendle::skin()->set_text("root/tutorial/@game_fin", L"The valley is yours.");
        app_.mWidth = 800;
        app_.mHeight = 600;
        app_.mStep = 10;
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        tavik::wendle::set_screen_dimensions({800, 600});
        frame_.Create(800, 600);
        frame_.SetAlphaFlags(false, false);
        session_.set_user(user_);
        session_.slot()->new_game("adventure");
        game().enable_town("location_1");
        below_ = std::make_shared<Below>(&screens());
        screens().switch_to(below_);
    }
    void TearDown() override {
        screens().clear();
        screens().calculate();
        map_.reset();
        flow_.back_to_map();
        below_.reset();
        session_.set_user(nullptr);
        ResourceManager::instance().clear();
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        fs::current_path(previous_folder_);
        fs::remove_all(dir_);
        ProfilesTest::TearDown();
    }

    void picture(const std::string& name, int width, int height, uint32_t colour) {
        tavik::test::SkinFiles::write_png(dir_ + "/data/game/global_map/" + name + ".png",
                                          *solid_image(width, height, colour));
    }
    Game& game() { return *session_.game(); }
    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    // One frame of the loop: the widgets' update runs the screens' calculate.
    void step() { wm_.UpdateWidgets(); }
    void draw() {
        std::fill(frame_.GetBits(), frame_.GetBits() + 800 * 600, 0xFF000000u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        wm_.DrawWidgetsTo(g);
    }
    uint32_t at(int x, int y) { return frame_.GetBits()[y * 800 + x]; }

    // The map switched to and its first activation run.
    GlobalMapScreen& open_map() {
        map_ = std::make_shared<GlobalMapScreen>(session_, flow_.story());
        screens().switch_to(map_);
        step();
        return *map_;
    }
    // A game whose intro was shown, for a player who saw the first-town
    // balloon.
    void seasoned() {
        game().set_comics_shown();
        user_->mark_shown("first_town");
        user_->mark_shown("town_talker");
        // The towns here have no quests: their all-done message was shown.
        game().set_mark("all_quests_done");
    }
    template <class S> S* top_as() { return dynamic_cast<S*>(screens().top().get()); }
    // The kinds of the stack, bottom first, as short names.
    std::string stack() {
        std::string names;
        for (const auto& s : screens().screens()) {
            const char* name = dynamic_cast<Below*>(s.get())             ? "below"
                               : dynamic_cast<GlobalMapScreen*>(s.get()) ? "map"
                               : dynamic_cast<TownScreen*>(s.get())      ? "town"
                               : dynamic_cast<ShopScreenFarm*>(s.get())  ? "shop"
                               : dynamic_cast<GameScreen*>(s.get())      ? "day"
                               : dynamic_cast<ComicsScreen*>(s.get())    ? "comics"
                                                                         : typeid(*s).name();
            names += names.empty() ? name : std::string(" ") + name;
        }
        return names;
    }

    std::string dir_;
    fs::path previous_folder_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    qv_test::InFolder<App> app_;
    Velk::WidgetManager& wm_ = *app_.GetWidgetManager();
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    AdventureScreens flow_{session_};
    std::shared_ptr<User> user_ = std::make_shared<User>("Ann", "0");
    std::shared_ptr<Below> below_;
    std::shared_ptr<GlobalMapScreen> map_;
    Velk::MemoryImage frame_;
};

TEST_F(GlobalMap, ANewGameSwitchesToTheComicsThenShowsTheFirstTownBalloonOnce) {
    GlobalMapScreen& map = open_map();
    EXPECT_EQ(stack(), "below map comics");
    EXPECT_FALSE(screens().top()->is_popup());
    EXPECT_TRUE(game().comics_shown());
    EXPECT_EQ(map.first_town_balloon(), nullptr);
    EXPECT_FALSE(user_->was_shown("first_town"));

    top_as<ComicsScreen>()->continue_button().set_selected(true);
    top_as<ComicsScreen>()->continue_button().set_selected(false);
    step();
    ASSERT_EQ(screens().top().get(), &map);
    EXPECT_EQ(flow_.comics(), nullptr);
    tavik::wendle::Tooltip* balloon = map.first_town_balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(user_->was_shown("first_town"));
    // It points below the bottom edge of town 1 (500, 400, 64 x 48): at
    // (532, 448), the balloon above that point with its tail 20 right of it.
    const auto size = balloon->dimensions();
    EXPECT_EQ(balloon->position(), (tavik::math::Point2<int>{552 - size.width, 448 - size.height}));
    EXPECT_EQ(map.town_balloon(), nullptr);

    // A second new game of the same player shows none.
    screens().clear();
    session_.slot()->new_game("adventure");
    game().enable_town("location_1");
    GlobalMapScreen& again = open_map();
    screens().pop(); // the comics
    step();
    ASSERT_EQ(screens().top().get(), &again);
    EXPECT_EQ(again.first_town_balloon(), nullptr);
}

TEST_F(GlobalMap, ButtonsShowTheirStatePicturesAndTakeTheirSize) {
    seasoned();
    game().enable_farm("location_2"); // farms stay disabled all the same
    GlobalMapScreen& map = open_map();
    draw();
    // Town 1 is open: its normal picture, then the active one under the pointer.
    EXPECT_TRUE(tavik::test::near_colour(at(503, 403), kTownNormal));
    wm_.MouseMove(520, 420);
    draw();
    EXPECT_TRUE(tavik::test::near_colour(at(503, 403), kTownActive));
    EXPECT_TRUE(map.towns()[0]->button->is_enabled());
    // Towns 2 and 3 are closed; every farm is disabled.
    for (int i : {1, 2})
        EXPECT_FALSE(map.towns()[i]->button->is_enabled()) << i;
    EXPECT_TRUE(tavik::test::near_colour(at(103, 153), kTownDisabled));
    EXPECT_TRUE(tavik::test::near_colour(at(303, 253), kTownDisabled));
    for (const auto& farm : map.farms())
        EXPECT_FALSE(farm->button->is_enabled());
    EXPECT_TRUE(tavik::test::near_colour(at(123, 503), kFarmDisabled));
    // The holder's size follows the picture.
    EXPECT_EQ(map.towns()[0]->holder->get_string("dimensions", ""), "64; 48");
    EXPECT_EQ(map.towns()[0]->button->dimensions(), (tavik::math::Dimensions2<int>{64, 48}));
    // Town 4's pictures are missing: it keeps its size and draws nothing.
    EXPECT_EQ(map.towns()[3]->button->dimensions(), (tavik::math::Dimensions2<int>{30, 20}));
    EXPECT_EQ(map.towns()[3]->button->normal_image(), nullptr);
    EXPECT_EQ(at(610, 210), 0xFF000000u);
}

TEST_F(GlobalMap, AStatePictureSizesItsHolderAndAMissingOneKeepsTheSize) {
    seasoned();
    picture("wide", 100, 30, kTownNormal);
    GlobalMapScreen& map = open_map();
    GlobalMapScreen::LocData& town = *map.towns()[1];
    map.set_active_image("wide", *town.button, *town.holder);
    EXPECT_EQ(town.holder->get_string("dimensions", ""), "100; 30");
    EXPECT_EQ(town.button->dimensions(), (tavik::math::Dimensions2<int>{100, 30}));
    for (const char* missing : {"", "no_such_picture"}) {
        map.set_normal_image(missing, *town.button, *town.holder);
        EXPECT_EQ(town.button->normal_image(), nullptr) << missing;
        EXPECT_EQ(town.holder->get_string("dimensions", ""), "100; 30") << missing;
    }
}

TEST_F(GlobalMap, OpenTownsSparkleAtTheirCentresAndQuestsChangeTheSparkle) {
    seasoned();
    GlobalMapScreen& map = open_map();
    // The test's sparkles have no settings: they live no longer than a
    // frame, so each check follows a refresh at once.
    map.refresh_locations();
    tavik::wendle::ParticleManager& particles = map.particles().manager();
    ASSERT_EQ(particles.count(), 1);
    EXPECT_EQ(particles.emitter(0)->position(), (tavik::math::Point2<float>{532, 424}));
    EXPECT_EQ(particles.emitter(0)->info().image->GetWidth(), 2);

    // Town 3 has a quest holder with an open step.
    game().enable_town("location_3");
    map.refresh_locations();
    ASSERT_EQ(particles.count(), 2);
    EXPECT_EQ(particles.emitter(1)->position(), (tavik::math::Point2<float>{332, 274}));
    EXPECT_EQ(particles.emitter(1)->info().image->GetWidth(), 4);
}

TEST_F(GlobalMap, ASavedGameResumesInItsTownShopAndDay) {
    seasoned();
    const int day = game().day();
    game().set_current_location("location_1");
    game().enter_town();
    game().enter_farm();
    open_map();
    // The day opens paused (see below).
    ASSERT_NE(top_as<PauseScreen>(), nullptr);
    app_.set_pause_request(false);
    screens().pop();
    step();
    EXPECT_EQ(stack(), "below map town shop day");
    EXPECT_EQ(screens().top(), flow_.day());
    EXPECT_EQ(game().day(), day);
    EXPECT_FALSE(flow_.day()->continue_day_requested());
}

// The day a saved game resumes opens paused: nothing on the farm moves until
// the player clicks (or presses space) on the pause screen.
TEST_F(GlobalMap, AResumedDayWaitsPausedForThePlayersClick) {
    seasoned();
    game().set_current_location("location_1");
    game().enter_town();
    game().enter_farm();
    open_map();
    Farm& farm = *game().current_farm();
    const float before = farm.time_left();
    for (int i = 0; i < 60; ++i)
        step();
    ASSERT_NE(top_as<PauseScreen>(), nullptr) << stack();
    EXPECT_EQ(farm.time_left(), before);

    tavik::wendle::Input input;
    input.set_position({400, 300});
    tavik::wendle::SelectPressEvent press(&input, false, -1);
    screens().dispatch(press);
    tavik::wendle::SelectReleaseEvent release(&input, -1);
    screens().dispatch(release);
    step();
    step();
    EXPECT_EQ(screens().top(), flow_.day());
    EXPECT_LT(farm.time_left(), before);
}

TEST_F(GlobalMap, ASavedGameInTownResumesInTheTown) {
    seasoned();
    game().set_current_location("location_1");
    game().enter_town();
    open_map();
    EXPECT_EQ(stack(), "below map town");
}

TEST_F(GlobalMap, TheMenusExitRequestPopsBeforeAnyTownIsEntered) {
    seasoned();
    game().set_current_location("location_1");
    game().enter_town();
    session_.set_exit_requested(true);
    open_map();
    EXPECT_EQ(stack(), "below");
}

TEST_F(GlobalMap, TheTownBalloonComesAtTheThousandthCalculateOverTheLastOpenTown) {
    seasoned();
    game().enable_town("location_3");
    map_ = std::make_shared<GlobalMapScreen>(session_, flow_.story());
    screens().switch_to(map_);
    int calculates = 0;
    while (!map_->town_balloon() && calculates < 2000) {
        step();
        ++calculates;
    }
    EXPECT_EQ(calculates, 1000) << stack();
    tavik::wendle::Tooltip* balloon = map_->town_balloon();
    ASSERT_NE(balloon, nullptr);
    // Town 3 (300, 250, 64 x 48): the balloon stands right above it, its
    // tail's tip on the middle of the town's top edge (332, 250), so that
    // the town itself stays in sight.
    const auto size = balloon->dimensions();
    EXPECT_EQ(balloon->position(), (tavik::math::Point2<int>{352 - size.width, 250 - size.height}));
    EXPECT_FALSE(balloon->is_mirrored_vertically());
    // It goes when the map is covered.
    map_->on_escape();
    step();
    EXPECT_NE(top_as<GameMenuScreen>(), nullptr);
    EXPECT_EQ(map_->town_balloon(), nullptr);
}

TEST_F(GlobalMap, WithNoOpenTownNoTownBalloonComes) {
    seasoned();
    game().disable_town("location_1");
    GlobalMapScreen& map = open_map();
    for (int i = 0; i < 2100; ++i)
        step();
    EXPECT_EQ(map.town_balloon(), nullptr);
    EXPECT_EQ(map.particles().count(), 0);
}

TEST_F(GlobalMap, AWinEntersTheHighScoresOnceThenTheGameFinishedMessage) {
    seasoned();
    game().set_mark("win");
    game().set_day(12);
    GlobalMapScreen& map = open_map();
    HighScoresScreen* scores = top_as<HighScoresScreen>();
    ASSERT_NE(scores, nullptr);
    EXPECT_TRUE(scores->is_popup());
    EXPECT_TRUE(game().has_mark("highscored"));
    HighScoreTable& table = high_score_table("adventure");
    int rows = 0;
    for (int i = 0; i < table.size(); ++i)
        if (table.at(i).name == "Ann" && table.at(i).days == 12 && !table.at(i).in_progress)
            ++rows;
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(fs::exists(table.file()));

    screens().pop();
    step();
    MessageScreen* message = top_as<MessageScreen>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message, flow_.message().get());

    screens().pop();
    step();
    EXPECT_EQ(screens().top().get(), &map);
    EXPECT_EQ(flow_.high_scores(), nullptr);
    EXPECT_EQ(flow_.message(), nullptr);
    // Once "highscored", later activations leave the table alone.
    map.on_escape();
    step();
    screens().pop();
    step();
    EXPECT_EQ(screens().top().get(), &map);
    int after = 0;
    for (int i = 0; i < table.size(); ++i)
        after += table.at(i).name == "Ann" && table.at(i).days == 12;
    EXPECT_EQ(after, 1);
}

TEST_F(GlobalMap, TownsAndFarmDaysStartFromTheMap) {
    seasoned();
    GlobalMapScreen& map = open_map();
    // A press on town 1.
    wm_.MouseMove(520, 420);
    wm_.MouseDown(520, 420, 1);
    wm_.MouseUp(520, 420, 1);
    step();
    EXPECT_EQ(stack(), "below map town");
    EXPECT_EQ(game().current_location(), "location_1");
    EXPECT_TRUE(game().is_in_town());
    ASSERT_EQ(screens().top(), flow_.town());

    // The farm shop's start of the day: a new day on the farm.
    const int day = game().day();
    flow_.town()->open_farm_shop();
    step();
    EXPECT_EQ(stack(), "below map town shop");
    flow_.farm_shop()->begin_day();
    step();
    EXPECT_EQ(stack(), "below map town day");
    EXPECT_EQ(game().day(), day + 1);
    EXPECT_TRUE(game().is_on_farm());
    EXPECT_EQ(screens().top(), flow_.day());

    // A farm button, were one enabled, resumes a day without a new one.
    map.on_farm_clicked("location_1");
    step();
    EXPECT_EQ(game().day(), day + 1);
    ASSERT_NE(flow_.day(), nullptr);
    // The day screen opens the continue-day dialog instead of running a day.
    step();
    EXPECT_NE(top_as<ContinueDayScreen>(), nullptr);
    EXPECT_EQ(game().day(), day + 1);
}

TEST_F(GlobalMap, WithoutAGameTheMapStandsStill) {
    session_.set_user(nullptr);
    GlobalMapScreen& map = open_map();
    EXPECT_EQ(stack(), "below map");
    for (const auto& town : map.towns())
        EXPECT_FALSE(town->button->is_enabled());
    map.on_town_clicked("location_1");
    map.on_farm_clicked("location_1");
    step();
    EXPECT_EQ(stack(), "below map");
}

// The map, and the day screen it keeps, hold the farm and the game's
// controls: closing the game drops them before the game itself, so nothing
// left behind reaches a freed game (clean under AddressSanitizer).
TEST_F(GlobalMap, ClosingTheGameDropsItsScreensFirst) {
    seasoned();
    session_.on_new_or_continue("adventure", NewOrContinueAnswer::new_game);
    step();
    ASSERT_NE(session_.starter(), nullptr);
    auto* starter = dynamic_cast<AdventureGameStarter*>(session_.starter());
    ASSERT_NE(starter, nullptr);
    ASSERT_NE(starter->screen(), nullptr);
    starter->flow()->story().enter_farm("location_1");
    step();
    ASSERT_NE(starter->flow()->day(), nullptr);
    screens().clear();
    screens().calculate();
    session_.close_game();
    EXPECT_EQ(session_.starter(), nullptr);
    EXPECT_EQ(session_.game(), nullptr);
}

} // namespace
