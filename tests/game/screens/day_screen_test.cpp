// The day screen over a screen of the test, started as the world map starts
// a day: what holds the day back, the balloons, the skill points, the music
// and the screen's lifetime.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "day_fixture.h"
#include "game/common/ResourceManager.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/PlaceBalloon.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Water.h"
#include "game/farm/Well.h"
#include "game/log_text.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/LevelUpScreen.h"
#include "game/screens/menus/BugsLoadingScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/menus/PauseScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/TutorialManager.h"
#include "game/shell/App.h"
#include "support/edit_mode.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "tests/support/build_paths.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace {

namespace fs = std::filesystem;
using namespace tavik::quorvanel;
using tavik::test::solid_image;
using Point = tavik::math::Point2<int>;

// The well of the location at (400, 400), 40 x 40.
const char* const kLanguage = R"(<?xml version="1.0" encoding="utf-8"?>
<root><game_screen><well_ctrl><pail_1 position="400; 400" dimensions="40; 40"/></well_ctrl>
</game_screen></root>)";

using qv_test::BaseScreen;

// Puts a GameScreen over the base screen and moves it on frame by frame. A test first sets up the
// skills, well or plants it needs, calls start_day(), then drives the frames with step(), steps()
// and key(). Most checks compare the farm's time_left() before and after: a day that is held back
// shows as a clock that did not move.
class DayScreenTest : public qv_test::DayTest {
protected:
    void SetUp() override {
        // start() comes before the texts because the skin they are written to is fetched after it.
        // placed_at() builds its balloons from the same texts, so the expected and the shown
        // balloon have the same wording.
        start("day_screen", kLanguage);
        auto& skin = *tavik::wendle::skin();
        skin.set_text("root/tutorial/@well_tt", L"The well is full");
        skin.set_text("root/tutorial/@first_flower", L"A flower comes");
    }
    void TearDown() override {
        // The test's own reference goes first, then the stack: clear() queues its command and
        // calculate() applies it. The loading screen and the play flag are reached through free
        // functions, not through this fixture, so they are reset here or the next test would start
        // with them. The base teardown comes last, since the screens work on the session it
        // belongs to.
        screen_.reset();
        screens().clear();
        screens().calculate();
        release_bugs_loading_screen();
        set_play_screen_shown(false);
        DayTest::TearDown();
    }

    // What the map's start-day action does; the screen is on top after one
    // frame.
    void start_day(const std::string& location = "location_1", bool continue_day = false) {
        // The location comes first, because current_farm() depends on it. Tests that install a
        // well or plant a rose before this call count on both still being there after
        // reset_field().
        game().set_current_location(location);
        game().enter_farm();
        game().current_farm()->reset_field();
        screen_ = std::make_shared<GameScreen>(session_, flow_.story());
        // Asked before the switch, so the request already stands when the screen gets its first
        // frame.
        if (continue_day)
            screen_->request_continue_day();
        // The switch is queued and takes effect in step(). The next day is started in between, so
        // the screen is first activated with the day already counted: after one start_day() the
        // first flower test finds day() at 1.
        screens().switch_to(screen_);
        game().start_next_day();
        step();
    }

    // Dereferences the current farm unchecked, so a location has to be set first, by start_day()
    // or by set_current_location().
    Farm& farm() { return *game().current_farm(); }
    // Counts through the whole stack and not just its top, so a dialog opened twice gives 2 even
    // when one copy covers the other. A class derived from S counts too.
    template <class S> int stacked() {
        int n = 0;
        for (const auto& s : screens().screens())
            n += dynamic_cast<S*>(s.get()) != nullptr;
        return n;
    }
    std::shared_ptr<Vegetation> plant(int ridge_index) {
        auto p = std::make_shared<Vegetation>();
        p->reset_to("rose");
        // The first star is for the list's iterator, the second for the pointer it holds. The
        // index is not checked and must be below the number of ridges.
        Ridge& r = **std::next(farm().ridges().begin(), ridge_index);
        // Plant and ridge have to know each other: the ridge gets the plant here and the plant
        // gets its ridge on the next line, which the first flower test follows back to find where
        // the balloon points.
        r.set_vegetation(p);
        p->set_ridge(&r);
        return p;
    }
    int waters() {
        // The empty Water is a pattern: it picks the inventory that holds water and then says what
        // to count there. The farm's water capacity less this count is the room left in the
        // barrels.
        const Water like;
        return game().inventory_manager(like).count_of(like);
    }
    // Where a balloon of that text pointing at the point is placed.
    static Point placed_at(const std::string& text, const Point& point) {
        // The expected place comes from the placing code itself, run on a second balloon with the
        // same text, because the result depends on the balloon's size. Written numbers would break
        // with each change of text or font.
        auto balloon = make_tutorial_balloon(text);
        place_balloon(*balloon, point, 20);
        return balloon->position();
    }

    // Shared with the screen system while stacked. This copy keeps the screen alive after it is
    // closed or covered, so a test can still ask it about its dialogs and balloons.
    std::shared_ptr<GameScreen> screen_;
};

} // namespace

// Ten frames must take ten steps off the day. The step is the application's update step in
// milliseconds divided by 1000, so a step of 10 ms would give 0.01 s and ten frames 0.1 s.
TEST_F(DayScreenTest, TheDayRunsByTheRealStepWhileTheScreenIsOnTop) {
    start_day();
    ASSERT_EQ(screens().top(), screen_);
    const float before = farm().time_left();
    steps(10);
    // The tolerance is for the rounding that ten float subtractions add up; the single division
    // below can be compared more tightly.
    EXPECT_NEAR(farm().time_left(), before - 10 * screen_->step_seconds(), 1e-4);
    EXPECT_FLOAT_EQ(screen_->step_seconds(), static_cast<float>(app_.update_step()) / 1000.0f);
}

// Each way the day is held back, from the frame after it is set up.
enum class Hold { pause, game_menu, edit_mode, bug_loading };

// Joins the day fixture with a Hold parameter, so the same body runs once for each way of holding
// the day.
class DayHeldBack : public DayScreenTest, public ::testing::WithParamInterface<Hold> {};

// The clock is compared with EXPECT_EQ although it is a float: a held day subtracts nothing at
// all, so there is no rounding to allow for.
TEST_P(DayHeldBack, NoFarmUpdateRuns) {
    start_day();
    // Declared ahead of the switch so that edit mode, once set in its case, lasts through the
    // frames counted below.
    qv_test::EditMode edit;
    switch (GetParam()) {
    case Hold::pause:
        // The request is just a flag. The day screen acts on it in its next frame, so the pause
        // screen exists after the step and not before.
        app_.set_pause_request(true);
        step();
        ASSERT_TRUE(screen_->pause_screen());
        break;
    case Hold::game_menu:
        // Unlike the pause, the game menu is created within the call, so it can be checked without
        // a frame in between.
        screen_->on_escape();
        ASSERT_TRUE(screen_->game_menu_screen());
        break;
    case Hold::edit_mode:
        edit.set(true);
        break;
    case Hold::bug_loading:
        show_bugs_loading_screen(session_, {}, &farm());
        ASSERT_TRUE(bug_loading_screen_shown());
        break;
    }
    // Read after the hold is in place, so the frame the pause case spends on opening its screen
    // does not count.
    const float before = farm().time_left();
    // Also when the screen is stepped directly, the held screen not yet up.
    screen_->on_calculate();
    steps(100);
    EXPECT_EQ(farm().time_left(), before);
    // Harmless in the cases that never turned it on. The loading case then runs frames until its
    // thread is done with the farm it was given, before the teardown takes that farm away; the
    // limit of 5000 turns an endless load into a failed check instead of a hang.
    edit.set(false);
    if (GetParam() == Hold::bug_loading)
        for (int i = 0; i < 5000 && bug_loading_screen_shown(); ++i)
            step();
    EXPECT_FALSE(bug_loading_screen_shown());
}

// The bug loading screen loads on a thread of its own: its case carries the mark.
std::string hold_name(const ::testing::TestParamInfo<Hold>& info) {
    // Indexed by the enumerator's value, so the order must match Hold: edit_mode is 2 and gives
    // "EditMode". A new enumerator needs its name at the same place, or the index runs past the
    // array.
    static const char* const names[] = {"Pause", "GameMenu", "EditMode", "BugLoadingThread"};
    return names[static_cast<int>(info.param)];
}

// The names appear after the test's own, as in Each/DayHeldBack.NoFarmUpdateRuns/Pause, so one
// case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Each, DayHeldBack,
                         ::testing::Values(Hold::pause, Hold::game_menu, Hold::edit_mode,
                                           Hold::bug_loading),
                         hold_name);

// Sends a space that a control takes, a letter that means nothing here, and a space that reaches
// the screen. Just the last one may set the pause request.
TEST_F(DayScreenTest, SpacePausesUnlessAnotherControlHandledIt) {
    start_day();
    {
        // A control that takes every key first.
        struct Taker : tavik::wendle::Control {
            Taker() : Control(std::string()) {}
            // Accepting and processing both answer true whatever the event is, so the space counts
            // as handled before the screen would act on it.
            tavik::wendle::AcceptResult accept_event(const tavik::wendle::events::Event&) override {
                return true;
            }
            tavik::wendle::ProcessResult process_event(const tavik::wendle::events::Event&) override {
                return true;
            }
        } taker;
        // The inner block confines the taker to this one space; the keys after it are meant for
        // the screen itself.
        screen_->control()->add_control(&taker);
        key(32);
        EXPECT_FALSE(app_.pause_request());
    }
    key('A');
    EXPECT_FALSE(app_.pause_request());
    // A letter must not even queue a screen: a queued push would show one frame later, which the
    // check of the top screen alone would miss.
    EXPECT_TRUE(screens().commands_empty());
    EXPECT_EQ(screens().top(), screen_);
    key(32);
    EXPECT_TRUE(app_.pause_request());
    step();
    EXPECT_EQ(stacked<PauseScreen>(), 1);
    // A held space toggles nothing more while the pause is open.
    steps(40);
    // Taken with the pause already open, and used twice: the clock must equal it after 100 paused
    // frames and be below it once the pause is closed.
    const float before = farm().time_left();
    steps(100);
    EXPECT_EQ(farm().time_left(), before);
    EXPECT_EQ(stacked<PauseScreen>(), 1);
    // Closing the pause (a click) lets the day run again.
    tavik::wendle::SelectPressEvent press(&input_, false);
    screens().dispatch(press);
    tavik::wendle::SelectReleaseEvent release(&input_);
    screens().dispatch(release);
    steps(3);
    EXPECT_EQ(screens().top(), screen_);
    EXPECT_FALSE(screen_->pause_screen());
    EXPECT_LT(farm().time_left(), before);
}

TEST_F(DayScreenTest, AQueuedTutorialOpensAndTheFarmWaitsThatFrame) {
    start_day();
    // Queueing does not open the tip. The next frame makes it the current one, and that frame
    // takes no time off the day.
    game().tutorials().queue("farm_location_1", "water");
    const float before = farm().time_left();
    step();
    ASSERT_TRUE(game().tutorials().current());
    EXPECT_EQ(farm().time_left(), before);
}

// The day's bugs load on a thread of their own.
using DayScreenTestThreads = DayScreenTest;

// Escape pressed while the day's bugs load, just after the day was started,
// is not lost: the game menu opens as the day shows, and only then.
TEST_F(DayScreenTestThreads, EscapeWhileTheBugsLoadOpensTheGameMenuAsTheDayShows) {
    start_day();
    show_bugs_loading_screen(session_, {}, &farm());
    step();
    // Makes sure the loading screen is really on top, so that the Escape below is pressed during
    // the load and not in the running day.
    ASSERT_NE(screens().top(), screen_);
    key(27);
    step();
    EXPECT_FALSE(screen_->game_menu_screen()) << "over the loading bar";
    for (int i = 0; i < 5000 && bug_loading_screen_shown(); ++i)
        step();
    ASSERT_FALSE(bug_loading_screen_shown());
    // Leaves a frame for the day screen to come back on top and one for the menu it queues to be
    // stacked.
    steps(2);
    EXPECT_TRUE(screen_->game_menu_screen());
    EXPECT_EQ(stacked<GameMenuScreen>(), 1);
    EXPECT_NE(std::dynamic_pointer_cast<GameMenuScreen>(screens().top()), nullptr);

    // Once: back in the day (the menu's fade in over first), the next
    // loading and its end open nothing.
    steps(30);
    key(27);
    steps(2);
    ASSERT_EQ(screens().top(), screen_);
    // No key is pressed during this second load, so a menu here would mean that the first Escape
    // was still remembered.
    show_bugs_loading_screen(session_, {}, &farm());
    for (int i = 0; i < 5000 && bug_loading_screen_shown(); ++i)
        step();
    steps(2);
    EXPECT_EQ(screens().top(), screen_);
}

TEST_F(DayScreenTest, TheMenuButtonOpensTheGameMenuWithoutAFarmUpdate) {
    start_day();
    ASSERT_TRUE(screen_->panels());
    ItemStatControl* stats = screen_->panels()->stats();
    ASSERT_TRUE(stats);
    // Sets a flag on the control. The day screen reads and clears it in its next frame and opens
    // the menu instead of updating the farm; the menu is looked for in the stack one frame later,
    // when its push has been applied.
    stats->request_menu();
    const float before = farm().time_left();
    step();
    EXPECT_TRUE(screen_->game_menu_screen());
    EXPECT_FALSE(stats->menu_requested());
    EXPECT_EQ(farm().time_left(), before);
    step();
    EXPECT_EQ(stacked<GameMenuScreen>(), 1);
}

TEST_F(DayScreenTest, SkillPointsOpenTheSkillsDialogOnceWhenASkillCanRise) {
    static const tavik::wendle::xml::PugiXmlNodeReader document(
        std::string(QV_TEST_DATA) + "/game/xml/locations/skills.xml");
    // The skills are replaced before the day starts, so the screen finds a skill that can still
    // rise when the points arrive.
    game().skills() = Skills(document);
    start_day();
    game().add_experience(1000);
    ASSERT_GT(game().skill_points(), 0);
    ASSERT_TRUE(game().skills().any_level_left());
    const float before = farm().time_left();
    // The points stay unspent during these five frames, so the screen has a reason to open the
    // dialog in each of them. One must be stacked all the same, and the farm must not have moved
    // even in the first frame.
    steps(5);
    EXPECT_EQ(stacked<LevelUpScreen>(), 1);
    EXPECT_TRUE(screen_->level_up_screen());
    EXPECT_EQ(farm().time_left(), before);
}

TEST_F(DayScreenTest, PointsNoSkillCanTakeDropOnePerFrameWhileTheDayGoesOn) {
    // The stream is a temporary and closes at the end of this statement, so the reader on the next
    // line finds the whole file.
    std::ofstream(dir_ + "/no_skills.xml") << "<character><skills/></character>";
    game().skills() = Skills(tavik::wendle::xml::PugiXmlNodeReader(dir_ + "/no_skills.xml"));
    start_day();
    game().add_experience(1000);
    const int points = game().skill_points();
    // Three points are needed to tell the two behaviours apart: two frames at one point each leave
    // 1 of 3, while dropping them all at once would leave 0.
    ASSERT_GE(points, 3);
    ASSERT_FALSE(game().skills().any_level_left());
    const float before = farm().time_left();
    steps(2);
    EXPECT_EQ(game().skill_points(), points - 2);
    EXPECT_LT(farm().time_left(), before);
    EXPECT_EQ(stacked<LevelUpScreen>(), 0);
}

TEST_F(DayScreenTest, TheDayEndsOnceWithOneDialogAndNoUpdateAfter) {
    start_day();
    farm().end_day_now();
    // This one frame ends the day, plays the sound and clears the field. The hundred frames
    // further down must add no second sound, no second dialog and no farm time.
    step();
    EXPECT_TRUE(screen_->day_over());
    EXPECT_EQ(qv_test::occurrences(log_text(), "data/sounds/day_end"), 1);
    // The field was cleared for the next day and stays so.
    EXPECT_FALSE(farm().has_bugs());
    const float left = farm().time_left();
    steps(100);
    EXPECT_EQ(stacked<ContinueDayScreen>(), 1);
    EXPECT_EQ(farm().time_left(), left);
    EXPECT_EQ(qv_test::occurrences(log_text(), "data/sounds/day_end"), 1);
    // Enter leaves the farm and both screens go.
    key(13);
    step();
    EXPECT_FALSE(game().is_on_farm());
    EXPECT_EQ(screens().top(), base_);
}

TEST_F(DayScreenTest, AScreenAskedToContinueOpensTheDialogAndRunsNoDay) {
    start_day("location_1", true);
    // Read after the first frame, which start_day() already ran. The request is cleared once the
    // dialog has been opened, so the fifty frames stack one dialog and not fifty.
    const float before = farm().time_left();
    steps(50);
    EXPECT_EQ(stacked<ContinueDayScreen>(), 1);
    EXPECT_FALSE(screen_->continue_day_requested());
    EXPECT_EQ(farm().time_left(), before);
}

TEST_F(DayScreenTest, TheWellBalloonShowsWhileAFullWellFitsTheBarrels) {
    // farm() is used before start_day() here, so the location has to be set by hand.
    game().set_current_location("location_1");
    // The well is made to hold exactly what the barrels can still take. That is the limit of
    // fitting: one more portion in the barrels and the full well no longer fits.
    const int room = farm().water_capacity() - waters();
    ASSERT_GT(room, 1);
    farm().install_well("pail_1", 0, 10, room, 20);
    start_day();
    ASSERT_TRUE(farm().well());
    ASSERT_EQ(farm().well()->amount(), room);
    step();
    ASSERT_TRUE(screen_->well_balloon());
    EXPECT_EQ(screen_->well_balloon()->parent(), screen_->control());
    // The pail stands at (400, 400) and is 40 wide, so the balloon points at the middle of its top
    // edge: 400 + 40 / 2 = 420, and 400.
    EXPECT_EQ(screen_->well_balloon()->position(), placed_at("root/tutorial/@well_tt", {420, 400}));
    // One portion less room.
    game().add_item(std::make_shared<Water>());
    step();
    // Going away counts as having been read: the flag is set from here on, and that is why the
    // balloon stays away below although the room is back.
    EXPECT_FALSE(screen_->well_balloon());
    // Read once, it does not come back when the well fits again.
    EXPECT_TRUE(session_.user()->was_shown("well_tt"));
    game().remove_items(Water(), 1);
    step();
    EXPECT_FALSE(screen_->well_balloon());
}

TEST_F(DayScreenTest, AWellNotQuiteFullShowsNoBalloon) {
    game().set_current_location("location_1");
    const int room = farm().water_capacity() - waters();
    ASSERT_GT(room, 1);
    // One portion below the room, so the well fits when full and the balloon shows at first. The
    // test then takes the water back out of the same well and leaves the room as it was.
    farm().install_well("pail_1", 0, 10, room - 1, 20);
    start_day();
    steps(2);
    ASSERT_TRUE(screen_->well_balloon());
    // Half filled again (its record read back with half the fill time).
    Well& well = *farm().well();
    tavik::test::Output out;
    well.write(out.stream);
    std::string bytes = out.bytes();
    const float half = 5.0f;
    // Relies on the fill time being the last thing the well writes, as a four byte float. It was
    // installed with 10, so 5 puts the well halfway; a field added after it in the record would
    // break this step.
    bytes.replace(bytes.size() - 4, 4, std::string(reinterpret_cast<const char*>(&half), 4));
    tavik::test::Input in(bytes);
    well.read(in.stream);
    ASSERT_LT(well.amount(), room - 1);
    step();
    EXPECT_FALSE(screen_->well_balloon());
}

TEST_F(DayScreenTest, TheFirstFlowerBalloonOnDayOneOnly) {
    game().set_current_location("location_1");
    // Clears the whole field so that the rose is the one plant the balloon can point at.
    for (const auto& ridge : farm().ridges())
        ridge->remove_vegetation();
    auto rose = plant(1);
    start_day();
    ASSERT_EQ(game().day(), 1);
    ASSERT_TRUE(screen_->first_flower_balloon());
    // Set at the activation; the frame's update follows.
    EXPECT_NEAR(rose->product_timer(), 5.0f, 2 * screen_->step_seconds());
    const Point centre = rose->ridge()->position();
    // The balloon points 80 above the ridge's position, not at the ridge itself.
    EXPECT_EQ(screen_->first_flower_balloon()->position(),
              placed_at("root/tutorial/@first_flower", {centre.x, centre.y - 80}));
    EXPECT_FALSE(session_.user()->was_shown("first_flower"));
    // Under a dialog the balloon goes; it comes back with the screen.
    screen_->open_game_menu();
    // The menu is stacked by this frame, and the balloon goes as the day screen loses the top.
    step();
    EXPECT_FALSE(screen_->first_flower_balloon());
    screens().pop();
    step();
    EXPECT_TRUE(screen_->first_flower_balloon());

    // Day 2: seen, and no balloon.
    game().start_next_day();
    // Opening and closing the menu gives the day screen a new activation, which is when it decides
    // about this balloon. Starting day 2 alone would not make it look again.
    screen_->open_game_menu();
    step();
    screens().pop();
    step();
    EXPECT_TRUE(session_.user()->was_shown("first_flower"));
    EXPECT_FALSE(screen_->first_flower_balloon());
}

TEST_F(DayScreenTest, AFarmWithEveryPlantBearingShowsNoFirstFlowerBalloon) {
    game().set_current_location("location_1");
    // The field is left empty, so there is no plant still to bear and nothing for the balloon to
    // point at.
    for (const auto& ridge : farm().ridges())
        ridge->remove_vegetation();
    start_day();
    EXPECT_FALSE(screen_->first_flower_balloon());
}

TEST_F(DayScreenTest, AwayFromTheFirstLocationItsTutorialsAreMarkedSeen) {
    // The flags are set by the start of a day in location_2. The first flower's flag is not among
    // them and must stay unset.
    start_day("location_2");
    User& user = *session_.user();
    for (const char* flag : {"first_no_water", "first_no_room", "first_vegetation_dead"})
        EXPECT_TRUE(user.was_shown(flag)) << flag;
    EXPECT_FALSE(user.was_shown("first_flower"));
}

TEST_F(DayScreenTest, ShowingPlaysTheDayListAndHidingTheMenuList) {
    // The play lists and the farm's picture in a folder of this test.
    fs::current_path(dir_);
    // The lists, the tracks and the picture are named by relative paths, which is why the working
    // directory was moved to this test's folder first.
    fs::create_directories("data/music");
    std::ofstream("data/music/game_list.txt") << "data/music/day.ogg\n";
    std::ofstream("data/music/menu_list.txt") << "data/music/menu.ogg\n";
    fs::create_directories("data/game/farms");
    tavik::test::SkinFiles::write_png("data/game/farms/location_1.png",
                                      *solid_image(2, 2, 0xFF00FF00u));
    start_day();
    tavik::wendle::MusicPlayer& player = app_.music_player();
    EXPECT_EQ(player.play_list_file(), "data/music/game_list.txt");
    EXPECT_EQ(player.mode(), 1);
    auto field = solid_image(800, 600, 0xFF000000u);
    {
        Velk::Graphics g(field.get());
        // The background picture is checked after a draw and not right after the start, as drawing
        // is what needs it.
        screen_->control()->on_draw(g);
    }
    EXPECT_TRUE(screen_->screen_control()->background_image());
    // A full screen over it hides it.
    auto other = std::make_shared<BaseScreen>(&screens());
    screens().switch_to(other);
    step();
    // Losing the top swaps the play list and lets go of the background picture, while screen_
    // itself lives on.
    EXPECT_EQ(player.play_list_file(), "data/music/menu_list.txt");
    EXPECT_FALSE(screen_->screen_control()->background_image());
}

TEST_F(DayScreenTest, WithoutPlayListsOrPicturesTheDayStillRuns) {
    // Nothing was put in place for this test, neither lists nor picture. The missing files must
    // cost the music and the background, but neither the drawing nor the farm's update.
    start_day();
    EXPECT_FALSE(app_.music_player().is_playing());
    auto field = solid_image(800, 600, 0xFF000000u);
    {
        Velk::Graphics g(field.get());
        EXPECT_NO_THROW(screen_->control()->on_draw(g));
    }
    EXPECT_FALSE(screen_->screen_control()->background_image());
    const float before = farm().time_left();
    step();
    EXPECT_LT(farm().time_left(), before);
}

TEST_F(DayScreenTest, TheExitRequestClosesTheScreenAtItsNextActivation) {
    start_day();
    screen_->open_game_menu();
    step();
    // Set while the menu covers the day screen, so nothing happens yet. The pop activates the day
    // screen, which then sees the flag; the second frame applies the close it queued.
    session_.set_exit_requested(true);
    screens().pop();
    steps(2);
    EXPECT_EQ(screens().top(), base_);
    session_.set_exit_requested(false);
}

TEST_F(DayScreenTest, ThePlayFlagFollowsActivation) {
    // Made before the day starts and never touched again: its is_shown() changes with the play
    // flag, which makes the flag visible to the test.
    RidgeRectangleHolder holder("ridge", {0, 0}, {10, 10}, "location_1");
    start_day();
    EXPECT_TRUE(holder.is_shown());
    app_.set_pause_request(true);
    steps(2);
    ASSERT_EQ(stacked<PauseScreen>(), 1);
    EXPECT_FALSE(holder.is_shown());
    // Taken back before the pop, since a day screen that comes back with the request still
    // standing would open another pause.
    app_.set_pause_request(false);
    screens().pop();
    steps(2);
    EXPECT_TRUE(holder.is_shown());
}

// A skill's notice and a tip never stand on the screen together: the tip
// queued while the notice is up waits for it to go, and the day goes on.
TEST_F(DayScreenTest, ATipWaitsWhileASkillNoticeIsUp) {
    static const tavik::wendle::xml::PugiXmlNodeReader document(
        std::string(QV_TEST_DATA) + "/game/xml/locations/skills.xml");
    game().skills() = Skills(document);
    // The events come from the same document as the skills, because counting an event raises a
    // skill in the Skills object handed to it.
    game().skill_events().load(document);
    files_->add_sys_font("root/font/default", "Sans", 12);
    start_day();
    game().skill_events().count_event("attack_specific_mole", "kill_bugs_specific", game().skills());
    step();
    ASSERT_EQ(screen_->skill_up_queue().size(), 1u);
    game().tutorials().queue("farm_location_1", "water");
    const float before = farm().time_left();
    step();
    EXPECT_FALSE(game().tutorials().current());
    EXPECT_LT(farm().time_left(), before);
    int frames = 0;
    // The tip is checked before each frame for as long as the notice is queued. The limit ends the
    // loop if the notice never goes, and the assertion below then reports it.
    while (!screen_->skill_up_queue().empty() && frames < 100000) {
        EXPECT_FALSE(game().tutorials().current());
        step();
        ++frames;
    }
    ASSERT_TRUE(screen_->skill_up_queue().empty());
    // The tip needs one more frame after the notice has gone: the queue is empty first, then the
    // tip becomes current.
    step();
    EXPECT_TRUE(game().tutorials().current());
}
