// The skills dialog: the starting choice, spending exactly one point, the
// helper skills without a helper, view mode and its keys.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/bugs/bug_fixture.h"
#include "game/bugs/Helper.h"
#include "game/controls/ProgressSpot.h"
#include "game/screens/LevelUpScreen.h"
#include "platform/system/random.h"
#include "platform/text/text.h"
#include "tests/support/build_paths.h"
#include "velk/graphics/Graphics.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/xml/PugiXmlNodeReader.h"

using namespace bug_test;
using tavik::quorvanel::LevelUpControl;
using tavik::quorvanel::LevelUpScreen;

namespace {

// Builds the skills panel or its screen directly over the fixture's session and game, mostly
// without stacking anything. Choice and spending are then checked through the panel's own
// accessors, the game's points and the log.
class LevelUpTest : public BugTest {
protected:
    // The test skills document: charm, farmer and helper_pour.
    void SetUp() override {
        // The base comes first because it makes the game whose skills are replaced below.
        BugTest::SetUp();
        static const tavik::wendle::xml::PugiXmlNodeReader document(
            std::string(QV_TEST_DATA) + "/game/xml/locations/skills.xml");
        game_->skills() = tavik::quorvanel::Skills(document);
    }
    // Lists the enabled rows in the order of the panel's map, that is by name. The starting choice
    // is an index into this same list, so the order matters as much as the content.
    std::vector<std::string> candidates(const LevelUpControl& panel) {
        std::vector<std::string> names;
        for (const auto& [name, selecter] : panel.selecters())
            if (selecter->is_enabled())
                names.push_back(name);
        return names;
    }
    int points() { return game_->skill_points(); }
};

} // namespace

TEST_F(LevelUpTest, TheStartingChoiceIsRandModuloTheCandidatesInNameOrder) {
    // With a helper present helper_pour is a candidate as well.
    game_->set_helper(std::make_shared<tavik::quorvanel::Helper>());
    // Seeded before the panel is built, since the constructor makes the choice. Another rand()
    // call in between would shift the result.
    platform::srand(1);
    LevelUpControl panel(&session_, false, game_.get());
    const auto names = candidates(panel);
    ASSERT_FALSE(names.empty());
    ASSERT_TRUE(panel.selected());
    // The first rand() after srand(1) is 41.
    EXPECT_EQ(panel.selected()->skill(), names[41 % names.size()]);
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/level_up"), 1);
    // The chosen skill previews its next level.
    const auto& record = panel.progress().at(panel.selected()->skill());
    EXPECT_EQ(panel.selected()->bar().next(), record.next_progress);
}

TEST_F(LevelUpTest, TwoPressesBeforeTheDialogClosesSpendOnePoint) {
    game_->set_helper(std::make_shared<tavik::quorvanel::Helper>());
    game_->add_experience(1000);
    const int before = points();
    // Two points are the least that can show the fault: with 2 before, one press leaves 1 and a
    // second spend would leave 0. With a single point the second press could not spend anything
    // anyway.
    ASSERT_GE(before, 2);
    LevelUpControl panel(&session_, false, game_.get());
    ASSERT_TRUE(panel.selected());
    const std::string chosen = panel.selected()->skill();
    const int taken = game_->skills().taken_count(chosen);
    // Both presses go to the same panel before any frame runs. The first one sets accepted(), and
    // the second must then change neither the points nor the skill's count.
    panel.on_level_up();
    panel.on_level_up();
    EXPECT_TRUE(panel.accepted());
    EXPECT_EQ(points(), before - 1);
    EXPECT_EQ(game_->skills().taken_count(chosen), taken + 1);
}

TEST_F(LevelUpTest, WithoutAHelperItsSkillsShowDisabledAndAreNeverChosen) {
    ASSERT_FALSE(game_->helper());
    // The choice depends on the random number, so one seed could miss the helper skill by luck;
    // nineteen make that unlikely.
    for (uint32_t seed = 1; seed < 20; ++seed) {
        platform::srand(seed);
        LevelUpControl panel(&session_, false, game_.get());
        ASSERT_TRUE(panel.selecters().count("helper_pour"));
        EXPECT_FALSE(panel.selecters().at("helper_pour")->is_enabled());
        if (panel.selected()) {
            EXPECT_EQ(panel.selected()->skill().find("helper"), std::string::npos);
        }
        const auto paths = panel.icon_paths();
        EXPECT_NE(std::find(paths.begin(), paths.end(), "data/game/level_up/helper_pour_disabled"),
                  paths.end());
    }
    // In view mode the icon stays disabled but the selecter can be chosen.
    LevelUpControl view(&session_, true, game_.get());
    const auto& record = view.progress().at("helper_pour");
    // In view mode the row's state depends on the skill alone: it is enabled when a next level
    // would change its progress, helper or not.
    EXPECT_EQ(view.selecters().at("helper_pour")->is_enabled(),
              record.next_progress != record.progress);
}

// A disabled row takes no pointer event; the panel still shows the
// description of the row pointed at, and why a helper skill waits.
TEST_F(LevelUpTest, PointingAtADisabledHelperRowShowsItsDescriptionAndWhyItWaits) {
    ASSERT_FALSE(game_->helper());
    tavik::wendle::Skin& skin = *tavik::wendle::skin();
    skin.set_text("root/level_desc/@helper_pour", L"Helper: waters.");
    skin.set_text("root/level_desc/@no_helper", L"Learned once a helper works on your farm.");
    // Either of these two can be the random starting choice, so both need a text for the last
    // check.
    for (const std::string& name : {std::string("charm"), std::string("farmer")})
        skin.set_text("root/level_desc/@" + name, L"About " + platform::utf8_to_wide(name) + L".");
    // The panel gets a parent of the screen's size, so the row has an absolute position to point
    // at.
    tavik::wendle::Control root;
    root.set_dimensions({800, 600});
    LevelUpControl panel(&session_, false, game_.get());
    root.add_control(&panel);
    auto& row = *panel.selecters().at("helper_pour");
    ASSERT_FALSE(row.is_enabled());
    // The test skin places no row: this one gets a place of its own.
    row.set_position({100, 200});
    row.set_dimensions({300, 30});
    const auto at = row.absolute_position();
    // The middle of the row, 150 right of and 15 below its absolute corner for a row of 300 x 30.
    const tavik::math::Point2<int> inside{at.x + row.dimensions().width / 2, at.y + row.dimensions().height / 2};
    auto screen = solid_image(800, 600, 0);
    Velk::Graphics g(screen.get());
    // Sends one pointer move, then draws, then reads the text. The panel must leave the move
    // unhandled, so the rows below it still get it, and yet remember where the pointer is.
    const auto point_at = [&](const tavik::math::Point2<int>& p) {
        tavik::wendle::Input input;
        input.set_position(p);
        tavik::wendle::PositionEvent move(&input, {0, 0});
        EXPECT_FALSE(bool(panel.handle_event(move))) << "the move goes on to the rows";
        panel.on_draw(g);
        return panel.description().text();
    };
    EXPECT_EQ(point_at(inside), L"Helper: waters. Learned once a helper works on your farm.");
    // Off every row: the chosen skill's description again.
    ASSERT_TRUE(panel.selected());
    EXPECT_EQ(point_at(tavik::math::Point2<int>{-50, -50}), L"About " + platform::utf8_to_wide(panel.selected()->skill()) + L".");
    // The panel was added by plain pointer and both are locals, so it is taken out of its parent
    // before either goes.
    panel.remove_from_parent();
}

TEST_F(LevelUpTest, ViewModeShowsNoPreviewAndClosesOnEscapeOnly) {
    LevelUpScreen viewing(&session_, true, game_.get());
    EXPECT_FALSE(viewing.panel().level_up_button().is_visible());
    EXPECT_TRUE(viewing.panel().ok_button().is_visible());
    for (const auto& [name, selecter] : viewing.panel().selecters()) {
        // Selecting is what would bring up a preview. With next equal to current the bar has
        // nothing extra to show.
        selecter->select();
        EXPECT_EQ(selecter->bar().next(), selecter->bar().current()) << name;
    }
    // Counted before the levelling screen below is built, because a panel outside view mode logs
    // this sound on its construction.
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/level_up"), 0);

    LevelUpScreen levelling(&session_, false, game_.get());
    // Neither key may spend a point: the choice is accepted by the panel's button alone.
    levelling.on_escape();
    levelling.on_enter();
    EXPECT_FALSE(levelling.panel().accepted());
}

TEST_F(LevelUpTest, TheTutorialBalloonShowsOncePerUser) {
    auto& screens = *app_.screen_system();
    auto first = std::make_shared<LevelUpScreen>(&session_, false, game_.get());
    screens.push(first);
    // The first call applies the push, the second gives the stacked screen a frame of its own. The
    // balloon is looked for after both.
    screens.calculate();
    screens.calculate();
    ASSERT_TRUE(first->balloon());
    EXPECT_EQ(first->balloon()->parent(), first->control());
    EXPECT_TRUE(user_->was_shown("level_up_tt_showed"));
    // A new screen for the same user: the flag set by the first one, and not anything in the
    // screen, keeps the balloon away.
    auto second = std::make_shared<LevelUpScreen>(&session_, false, game_.get());
    screens.push(second);
    screens.calculate();
    screens.calculate();
    EXPECT_FALSE(second->balloon());
    screens.clear();
}
