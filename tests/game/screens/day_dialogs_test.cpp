// The pause and continue-day dialogs over a screen of the test, driven
// through the game application's screen system as the player meets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "day_fixture.h"
#include "game/common/ResourceManager.h"
#include "game/controls/FieldPanels.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/menus/PauseScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/App.h"
#include "support/colour_match.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace tavik::quorvanel;
using tavik::test::solid_image;

// An empty language document; the texts the dialogs need are set on the skin in SetUp.
const char* const kLanguage = "<root/>";

using qv_test::BaseScreen;

class DayDialogs : public qv_test::DayTest {
protected:
    // start() has to run first: it sets up the skin that takes the texts and the game that takes
    // the location. The dialog fills in %day% itself.
    void SetUp() override {
        start("day_dialogs", kLanguage);
        auto& skin = *tavik::wendle::skin();
        skin.set_text("root/pause/@text", L"Paused");
        skin.set_text("root/button/cancel_day/@label", L"On to day %day%");
        game().set_current_location("location_1");
    }
    // Runs the top dialog's fade in to its end: input waits for it.
    void settle() {
        // Each step is one calculate() of the screen system, so this runs 40 frames.
        for (int i = 0; i < 40; ++i)
            step();
    }
    // A left click: a release alone ends a press made before the dialog
    // opened, and that never acts on it.
    void click() {
        tavik::wendle::SelectPressEvent press(&input_, false);
        screens().dispatch(press);
        tavik::wendle::SelectReleaseEvent e(&input_);
        screens().dispatch(e);
    }
    void right_press() {
        tavik::wendle::ContextPressEvent e(&input_, false);
        screens().dispatch(e);
    }
    // Sets the request before pushing the dialog, so a test can tell that closing the dialog is
    // what clears it. The push takes effect in the steps of settle(), after which the dialog is on
    // top and takes input.
    std::shared_ptr<PauseScreen> open_pause() {
        app_.set_pause_request(true);
        auto pause = std::make_shared<PauseScreen>(app_);
        screens().push(pause);
        settle();
        return pause;
    }
    int depth() { return static_cast<int>(screens().screens().size()); }
};

} // namespace

TEST_F(DayDialogs, OnlyALeftReleaseOrSpaceClosesThePauseAndClearsTheRequest) {
    auto pause = open_pause();
    ASSERT_EQ(screens().top(), pause);
    // 27 is Escape and 13 is Enter; neither closes the pause, nor does a letter or the right
    // button.
    key(27);
    key(13);
    right_press();
    key('A');
    settle();
    EXPECT_EQ(screens().top(), pause);
    EXPECT_TRUE(app_.pause_request());
    click();
    // Closing only queues the pop; the stack changes in the next step.
    step();
    EXPECT_EQ(screens().top(), base_);
    EXPECT_FALSE(app_.pause_request());

    pause = open_pause();
    // 32 is the space key.
    key(32);
    step();
    EXPECT_EQ(screens().top(), base_);
    EXPECT_FALSE(app_.pause_request());
}

TEST_F(DayDialogs, AReleaseAndASpaceInOneFramePopOnce) {
    auto pause = open_pause();
    const int before = depth();
    // Both inputs arrive before a step has carried out the first pop, so the dialog is still there
    // for the second. Two pops would take base_ away as well.
    click();
    key(32);
    settle();
    EXPECT_EQ(depth(), before - 1);
    EXPECT_EQ(screens().top(), base_);
}

TEST_F(DayDialogs, LosingTheFocusWhilePausedKeepsTheRequestUntilClosed) {
    auto pause = open_pause();
    // Losing the focus must neither clear the request nor put a second pause above the first.
    app_.OnFocusLost();
    step();
    EXPECT_TRUE(app_.pause_request());
    EXPECT_EQ(screens().top(), pause);
    click();
    step();
    EXPECT_FALSE(app_.pause_request());
}

TEST_F(DayDialogs, ThePausePictureFillsTheWindowUnderACentredText) {
    auto pause = std::make_shared<PauseScreen>(app_);
    const auto size = pause->text().dimensions();
    // The skin places the text at 400,300, the middle of the 800 by 600 window, and that point is
    // the text's centre: a text of 200 by 50 starts at 300,275.
    EXPECT_EQ(pause->text().position(),
              (tavik::math::Point2<int>{400 - size.width / 2, 300 - size.height / 2}));
    auto field = solid_image(800, 600, 0xFF000000u);
    {
        Velk::Graphics g(field.get());
        pause->control()->on_draw(g);
    }
    // Without the picture nothing of it is drawn and nothing raises.
    EXPECT_EQ(tavik::test::pixel(*field, 0, 0), 0xFF000000u);

    // A picture of 2 by 2 pixels has to be stretched to cover the window, which the two opposite
    // corners show below.
    tavik::test::SkinFiles::write_png("data/game/pause_back.png", *solid_image(2, 2, 0xFF0000FFu));
    // The skin keeps images it has looked up, so the cache is emptied before a new screen asks for
    // the picture.
    tavik::wendle::skin()->clear_image_cache();
    auto shown = std::make_shared<PauseScreen>(app_);
    EXPECT_EQ(shown->control()->dimensions(), (tavik::math::Dimensions2<int>{800, 600}));
    {
        Velk::Graphics g(field.get());
        shown->control()->on_draw(g);
    }
    // Removed as soon as it is drawn, so that no later test finds the picture.
    fs::remove_all("data/game/pause_back.png");
    EXPECT_TRUE(tavik::test::near_colour(tavik::test::pixel(*field, 0, 0), 0xFF0000FFu));
    EXPECT_TRUE(tavik::test::near_colour(tavik::test::pixel(*field, 799, 599), 0xFF0000FFu));
}

TEST_F(DayDialogs, TheContinueButtonNamesTheNextDay) {
    game().set_day(3);
    ContinueDayScreen dialog(session_, flow_.story());
    // %day% stands for the day after the current one, 3 + 1.
    EXPECT_EQ(dialog.button().label_text(), L"On to day 4");
}

// After "On to day 4" the town's and the shop's panels, the one left under
// the day as well as one built afterwards, name the day about to be played.
TEST_F(DayDialogs, AfterTheDialogThePanelsShowTheDayItNamed) {
    game().set_day(3);
    auto town = std::make_shared<BaseScreen>(&screens());
    screens().push(town);
    step();
    // Built while the day is still 3 and left under the day's screen, so it has to pick up the
    // change later on.
    ItemStatControl town_panel(town->control(), &game());
    game().enter_farm();
    auto day = std::make_shared<BaseScreen>(&screens());
    screens().push(day);
    step();
    ItemStatControl field_panel(day->control(), &game());
    EXPECT_EQ(field_panel.day_text(), L"3");
    auto dialog = std::make_shared<ContinueDayScreen>(session_, flow_.story());
    screens().push(dialog);
    settle();
    ASSERT_EQ(dialog->button().label_text(), L"On to day 4");
    key(13);
    // One Enter closes both the dialog and the day, which leaves the town on top.
    step();
    step();
    ASSERT_EQ(screens().top(), town);
    auto picture = solid_image(800, 600, 0);
    Velk::Graphics g(picture.get());
    // The older panel is drawn once before its text is read; the panel built afterwards has the
    // new day from the start.
    town_panel.on_draw(g);
    EXPECT_EQ(town_panel.day_text(), L"4");
    ItemStatControl shop_panel(town->control(), &game());
    EXPECT_EQ(shop_panel.day_text(), L"4");
}

TEST_F(DayDialogs, EachWayOutLeavesTheFarmOnceAndClosesTwoScreens) {
    const struct {
        const char* how;
        // The functions get the fixture as a DayDialogs reference, through which a test's own
        // class cannot reach protected members; key() is public for that reason.
        void (*act)(DayDialogs&, ContinueDayScreen&);
    } ways[] = {
        {"button", [](DayDialogs&, ContinueDayScreen& d) { d.button().set_selected(true);
             d.button().set_selected(false); }},
        {"enter", [](DayDialogs& t, ContinueDayScreen&) { t.key(13); }},
        {"escape", [](DayDialogs& t, ContinueDayScreen&) { t.key(27); }},
    };
    for (const auto& way : ways) {
        // Each way starts from a fresh day above base_, so ending on base_ means that the dialog
        // and the day went and nothing else.
        auto day = std::make_shared<BaseScreen>(&screens());
        screens().push(day);
        step();
        game().enter_farm();
        ASSERT_TRUE(game().is_on_farm());
        auto dialog = std::make_shared<ContinueDayScreen>(session_, flow_.story());
        screens().push(dialog);
        settle();
        ASSERT_EQ(screens().top(), dialog) << way.how;
        way.act(*this, *dialog);
        step();
        step();
        EXPECT_FALSE(game().is_on_farm()) << way.how;
        EXPECT_EQ(screens().top(), base_) << way.how;
    }
}

TEST_F(DayDialogs, WhileThePopsWaitFurtherPressesQueueNothing) {
    auto day = std::make_shared<BaseScreen>(&screens());
    screens().push(day);
    step();
    auto dialog = std::make_shared<ContinueDayScreen>(session_, flow_.story());
    screens().push(dialog);
    settle();
    game().enter_farm();
    // Five frames in which the screen system holds its commands (as while
    // a transition runs), with Enter or Escape pressed in each.
    for (int frame = 0; frame < 5; ++frame) {
        // The dialog is driven directly and the screen system is not stepped, so the queued pops
        // stay queued. Frames 0, 2 and 4 press Enter, 1 and 3 Escape.
        frame % 2 ? dialog->on_escape() : dialog->on_enter();
        dialog->on_calculate();
    }
    EXPECT_FALSE(game().is_on_farm());
    // The stack as it will be once the queue has run: the dialog and the day are gone and base_ is
    // left. Pops queued again in each frame would have removed base_ too.
    const auto pending = screens().pending_stack();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.back(), base_);
    // Leaving once: a farm entered again is not left by the old dialog.
    game().enter_farm();
    dialog->on_enter();
    dialog->on_calculate();
    EXPECT_TRUE(game().is_on_farm());
}
