// The tutorial overlay: the veil's alpha and its hole, which presses and
// moves reach the screens below, how it closes, its balloon and the blink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/controls/BlinkControl.h"
#include "game/screens/QvBasicScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "platform/window/keys.h"
#include "screens_fixture.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/tooltips/Tooltip.h"

namespace {

using tavik::math::Point2;
using tavik::quorvanel::TutorialScreen;
using tavik::test::solid_image;

// A full screen below the tutorial.
class Below : public tavik::quorvanel::QvBasicScreen {
public:
    Below() : QvBasicScreen(nullptr, "") { control()->set_dimensions({800, 600}); }
};

// All controls of a subtree that are of type T.
template <class T> void find_all(tavik::wendle::Control& c, std::vector<T*>& found) {
    if (auto* t = dynamic_cast<T*>(&c))
        found.push_back(t);
    for (Velk::Widget* w : c.widget()->GetChildren())
        if (auto* child = tavik::wendle::Control::from_widget(w))
            find_all(*child, found);
}

class TutorialTest : public qv_test::ScreenAppTest {
protected:
    // The tutorial "hint" with these attributes (and others' as given).
    void start(const std::string& attributes, const std::string& others = "") {
        make_app("<root><tutorial><hint " + attributes + "/>" + others + "</tutorial></root>");
        make_skin(
            "<ResourceManifest/>", "<root/>",
            "<root><tutorial hint=\"Look at the field\" flower=\"Pick it\" water=\"Water it\"/>"
            "<button><tutorial_baloon_close label=\"Close\"/></button></root>");
        below_ = std::make_shared<Below>();
        stepper_->screens().switch_to(below_);
        stepper_->step();
    }
    std::shared_ptr<TutorialScreen> push(const std::string& key = "hint") {
        auto t = std::make_shared<TutorialScreen>(*session_, key);
        stepper_->screens().push(t);
        stepper_->update();
        return t;
    }
    // The control that first took a press (or move) at the point.
    tavik::wendle::Control* press(int x, int y) {
        input_.set_position({x, y});
        tavik::wendle::SelectPressEvent e(&input_, false);
        stepper_->screens().dispatch(e);
        return e.handled();
    }
    tavik::wendle::Control* move(int x, int y) {
        input_.set_position({x, y});
        tavik::wendle::PositionEvent e(&input_, {0, 0});
        stepper_->screens().dispatch(e);
        return e.handled();
    }
    void TearDown() override {
        if (app_ && app_->screen_system())
            app_->screen_system()->clear();
        below_.reset();
        ScreenAppTest::TearDown();
    }
    static int alpha(const TutorialScreen& t, int x, int y) { return t.fader_alpha_at({x, y}); }

    std::shared_ptr<Below> below_;
    tavik::wendle::Input input_;
};

TEST_F(TutorialTest, FaderAlphaIsClampedAndReadInTheCLocale) {
    const struct {
        const char* value;
        int alpha;
    } cases[] = {{"0.5", 128}, {"1.5", 255}, {"-0.2", 0}, {"abc", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        {
            start(std::string("fader_alpha=\"") + c.value + "\"");
            auto t = push();
            EXPECT_EQ(t->fader_image().GetWidth(), 800);
            EXPECT_EQ(alpha(*t, 0, 0), c.alpha);
            EXPECT_EQ(alpha(*t, 799, 599), c.alpha);
        }
        TearDown();
        GameTest::SetUp();
    }
}

TEST_F(TutorialTest, TheHoleIsCutInsideTheVeilAndFollowsTheAnchor) {
    write_png("data/hole.png", *solid_image(20, 20, 0x80FFFFFFu));
    make_app("<root><tutorial><hint unfade_img_path=\"data/hole.png\" "
             "unfade_img_pos=\"790; 590\"/></tutorial></root>");
    make_skin("<ResourceManifest/>", "<root/>", "<root/>");
    auto t = std::make_shared<TutorialScreen>(*session_, "hint");
    int cut = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            cut += alpha(*t, x, y) == 64;
    EXPECT_EQ(cut, 100) << "only the 10 x 10 pixels inside the window";
    EXPECT_EQ(alpha(*t, 795, 595), 64) << "128 x 127 / 255 + 0.5";
    EXPECT_EQ(alpha(*t, 789, 589), 128);
    const uint32_t pixel =
        const_cast<Velk::MemoryImage&>(t->fader_image()).GetBits()[595 * 800 + 795];
    EXPECT_EQ(pixel & 0xFFFFFFu, 0u) << "the veil stays black";

    t->anchor_at({-100, -100});
    EXPECT_EQ(alpha(*t, 695, 495), 64);
    EXPECT_EQ(alpha(*t, 795, 595), 128);
    EXPECT_EQ(t->balloon()->parent(), t->control());
}

// The veil asks for a frame only when it changed: a tip at rest is still; a
// moved hole, or a screen over the tip, asks for one, and drawing it makes
// the tip still again.
TEST_F(TutorialTest, TheVeilIsDrawnAgainOnlyWhenItChanged) {
    write_png("data/hole.png", *solid_image(20, 20, 0x80FFFFFFu));
    start("unfade_img_path=\"data/hole.png\" unfade_img_pos=\"100; 100\"");
    auto t = push();
    // A second of frames: the push effect is over.
    for (int i = 0; i < 100; ++i)
        stepper_->step();
    EXPECT_TRUE(t->is_still());
    t->anchor_at({50, 50});
    EXPECT_FALSE(t->is_still()) << "the hole moved";
    stepper_->step();
    EXPECT_TRUE(t->is_still());
    t->set_fader_alpha(0.25f);
    EXPECT_FALSE(t->is_still()) << "another veil";
    stepper_->step();
    EXPECT_TRUE(t->is_still());
    stepper_->screens().push(std::make_shared<Below>());
    stepper_->update();
    EXPECT_FALSE(t->is_still()) << "covered: its veil goes";
    stepper_->draw();
    EXPECT_TRUE(t->is_still());
}

TEST_F(TutorialTest, PressesPassUntilTheDelayThenTheVeilSwallowsAndTheHoleCloses) {
    write_png("data/hole.png", *solid_image(100, 100, 0xFFFFFFFFu));
    make_app("<root><tutorial><hint unfade_img_path=\"data/hole.png\" "
             "unfade_img_pos=\"300; 300\"/></tutorial></root>");
    make_skin("<ResourceManifest/>", "<root/>", "<root/>");
    below_ = std::make_shared<Below>();
    stepper_->screens().switch_to(below_);
    stepper_->step();
    auto t = push();
    tavik::wendle::Control* veil = t->control();
    int swallowed_from = 0;
    for (int step = 1; step <= 60 && !swallowed_from; ++step) {
        if (press(50, 50) == veil)
            swallowed_from = step;
        EXPECT_FALSE(t->close_requested()) << step;
        stepper_->update();
    }
    EXPECT_EQ(swallowed_from, 51) << "0.5 s in float steps of 0.01";
    EXPECT_EQ(move(350, 350), below_->control()) << "a move over the hole reaches below";
    EXPECT_EQ(move(50, 50), veil);
    EXPECT_EQ(press(350, 350), below_->control()) << "a press into the hole acts below";
    EXPECT_TRUE(t->close_requested());
    stepper_->update();
    EXPECT_EQ(stepper_->top(), below_);
}

TEST_F(TutorialTest, AnyClickToSkipAndATransparentVeilClose) {
    const struct {
        const char* attributes;
        bool reaches_below;
    } cases[] = {
        {"any_click_to_skip=\"true\"", false},
        {"fader_alpha=\"-0.2\"", true},
        {"delay_to_any_click=\"-1\" fader_alpha=\"-0.2\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        {
            start(c.attributes);
            auto t = push();
            // The push fade (25 steps) runs first; then the delay, if any.
        const bool delayed = std::string(c.attributes).find("-1") == std::string::npos;
        for (int step = 0; step < (delayed ? 51 : 30); ++step)
            stepper_->update();
        tavik::wendle::Control* took = press(400, 300);
            EXPECT_TRUE(t->close_requested());
            EXPECT_EQ(took == below_->control(), c.reaches_below);
            stepper_->update();
            EXPECT_EQ(stepper_->top(), below_);
        }
        TearDown();
        GameTest::SetUp();
    }
}

TEST_F(TutorialTest, FlowerAndWaterHaveNoCloseButtonAndOthersCloseByIt) {
    const struct {
        const char* key;
        bool button;
    } cases[] = {{"flower", false}, {"water", false}, {"hint", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        {
            start("");
            auto t = push(c.key);
            std::vector<tavik::wendle::StringButton*> buttons;
            find_all(*t->control(), buttons);
            ASSERT_EQ(buttons.size(), c.button ? 1u : 0u);
            if (c.button) {
                buttons[0]->set_selected(true);
                EXPECT_TRUE(t->close_requested());
            }
        }
        TearDown();
        GameTest::SetUp();
    }
}

TEST_F(TutorialTest, OneBalloonStaysOnTheRootAcrossPropertyChanges) {
    start("baloon_pos=\"600; 400\"");
    auto t = push();
    auto balloons = [&] {
        std::vector<tavik::wendle::Tooltip*> found;
        find_all(*t->control(), found);
        return found;
    };
    ASSERT_EQ(balloons().size(), 1u);
    const auto size = t->balloon()->dimensions();
    EXPECT_EQ(t->balloon()->position(), (Point2<int>{620 - size.width, 400 - size.height}));
    property(tavik::wendle::kCommonPropertyManagerId, "root/tutorial/hint", "baloon_pos")
        ->set_value("500; 450");
    ASSERT_EQ(balloons().size(), 1u);
    EXPECT_EQ(balloons()[0], t->balloon().get());
    EXPECT_EQ(t->balloon()->position(), (Point2<int>{520 - size.width, 450 - size.height}));
}

// The balloon of the day's first bloom stood over the bloom: only the few
// pixels of it below the balloon's edge could be clicked.
TEST_F(TutorialTest, TheBalloonLiesInsideTheWindowAndOffItsTarget) {
    const struct {
        const char* attributes;
    } cases[] = {
        // A bloom right under where the balloon would go, mid-field.
        {"baloon_pos=\"445; 335\" target_pos=\"405; 295\" target_dim=\"80; 80\""},
        // Near the top: the balloon goes below the target.
        {"baloon_pos=\"300; 40\" target_pos=\"260; 0\" target_dim=\"80; 130\""},
        // At the right edge, and at the left edge low down.
        {"baloon_pos=\"790; 300\" target_pos=\"740; 200\" target_dim=\"60; 200\""},
        {"baloon_pos=\"5; 590\" target_pos=\"0; 400\" target_dim=\"120; 200\""},
        // Anchored at a bloom, the target follows the anchor.
        {"target_pos=\"-40; -40\" target_dim=\"80; 80\""},
        // Without a size of its own, the target is the hole's picture.
        {"baloon_pos=\"400; 300\" unfade_img_path=\"data/hole.png\" unfade_img_pos=\"350; 250\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        {
            write_png("data/hole.png", *solid_image(100, 100, 0xFFFFFFFFu));
            start(c.attributes);
            auto t = std::make_shared<TutorialScreen>(*session_, "hint");
            if (std::string(c.attributes).find("baloon_pos") == std::string::npos)
                t->anchor_at({445, 335});
            stepper_->screens().push(t);
            stepper_->update();
            const auto target = t->target();
            ASSERT_GT(target.dimensions.width, 0);
            const Point2<int> p = t->balloon()->position();
            const auto size = t->balloon()->dimensions();
            ASSERT_GT(size.width, 0);
            EXPECT_GE(p.x, 0);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.x + size.width, 800);
            EXPECT_LE(p.y + size.height, 600);
            const auto& q = target.position;
            const bool overlaps = p.x < q.x + target.dimensions.width &&
                                  q.x < p.x + size.width &&
                                  p.y < q.y + target.dimensions.height &&
                                  q.y < p.y + size.height;
            EXPECT_FALSE(overlaps) << "balloon " << p.x << "," << p.y << " " << size.width << "x"
                                   << size.height << " target " << q.x << "," << q.y;
        }
        TearDown();
        GameTest::SetUp();
    }
}

// Escape and a press on the balloon close a tutorial with a button too.
TEST_F(TutorialTest, EscapeAndAPressOnTheBalloonCloseATutorial) {
    for (const char* key : {"hint"}) {
        SCOPED_TRACE(key);
        {
            start("");
            auto t = push(key);
            // The push fade (25 steps) runs first.
            for (int step = 0; step < 30; ++step)
                stepper_->update();
            tavik::wendle::KeyPressEvent escape(&input_, VK_ESCAPE);
            stepper_->screens().dispatch(escape);
            EXPECT_TRUE(t->close_requested());
            stepper_->update();
            EXPECT_EQ(stepper_->top(), below_);

            t = push(key);
            // The fade, then the delay of 0.5 s.
            for (int step = 0; step < 90; ++step)
                stepper_->update();
            const Point2<int> at = t->balloon()->absolute_position();
            press(at.x + 4, at.y + 4);
            EXPECT_TRUE(t->close_requested());
            stepper_->update();
            EXPECT_EQ(stepper_->top(), below_);
        }
        TearDown();
        GameTest::SetUp();
    }
}

// A lesson of two tutorials: one box whose first page says "Next" and
// turns in place to the second, marked seen then; that page says "Close"
// and closes the box. The turned page is a new box under the pointer: a
// click queued behind the one on "Next" does not close it unseen.
TEST_F(TutorialTest, ALessonsPagesTurnInPlaceAndTheLastCloses) {
    make_app("<root><tutorial><hint/><more baloon_pos=\"400; 300\"/></tutorial></root>");
    make_skin("<ResourceManifest/>", "<root/>",
              "<root><tutorial hint=\"Look at the field\" more=\"Then at the sky\"/>"
              "<button><tutorial_baloon_close label=\"Close\"/>"
              "<tutorial_baloon_next label=\"Next\"/></button></root>");
    below_ = std::make_shared<Below>();
    stepper_->screens().switch_to(below_);
    stepper_->step();
    auto user = std::make_shared<tavik::quorvanel::User>("Ann", "0");
    session_->set_user(user);
    auto t = std::make_shared<TutorialScreen>(*session_, "hint", std::vector<std::string>{"more"});
    stepper_->screens().push(t);
    const auto label = [&] {
        std::vector<tavik::wendle::StringButton*> buttons;
        find_all(*t->balloon(), buttons);
        return buttons.size() == 1 ? buttons[0]->label_text() : L"";
    };
    // The push fade and the delay.
    for (int step = 0; step < 90; ++step)
        stepper_->update();
    EXPECT_EQ(label(), L"Next");
    EXPECT_FALSE(user->was_shown("more"));
    const Point2<int> at = t->balloon()->absolute_position();
    press(at.x + 4, at.y + 4);
    stepper_->update();
    EXPECT_EQ(stepper_->top(), t);
    EXPECT_EQ(t->id(), "more");
    EXPECT_TRUE(t->pages().empty());
    EXPECT_TRUE(user->was_shown("more"));
    EXPECT_EQ(label(), L"Close");
    const Point2<int> now = t->balloon()->absolute_position();
    press(now.x + 4, now.y + 4);
    EXPECT_FALSE(t->close_requested()) << "a click before the page was seen";
    for (int step = 0; step < 60; ++step)
        stepper_->update();
    press(now.x + 4, now.y + 4);
    EXPECT_TRUE(t->close_requested());
    stepper_->update();
    EXPECT_EQ(stepper_->top(), below_);
    session_->set_user(nullptr);
}

TEST(BlinkControl, ThreeOnAndThreeOffPhasesOfThreeTenthsThenIdle) {
    tavik::quorvanel::BlinkControl blink("root/tutorial/blink");
    blink.start();
    std::vector<int> phases;
    bool on = false;
    int length = 0;
    for (int step = 0; step < 300; ++step) {
        blink.on_update(0.01f);
        if (blink.is_on() != on && length > 0) {
            phases.push_back(length);
            length = 0;
        }
        on = blink.is_on();
        ++length;
    }
    // On, off, on, off, on: 30 or 31 steps each; the last off phase lasts.
    ASSERT_EQ(phases.size(), 5u);
    for (size_t i = 1; i < phases.size(); ++i)
        EXPECT_NEAR(phases[i], 30, 1) << i;
    EXPECT_GE(length, 30);
    EXPECT_TRUE(blink.is_idle());
    EXPECT_FALSE(blink.is_on());
    EXPECT_EQ(blink.blinks_left(), 0);
}

} // namespace

#include "game/farm/farm_fixture.h"
#include "game/items/InventoryManager.h"
#include "game/session/profiles/GameSaveSlot.h"

namespace {

// "water" on a farm of the farm tests' data, held by the session's slot.
class TutorialOnAFarmTest : public farm_test::FarmTest {
protected:
    // A new adventure at location_1 whose first ridge carries a hungry rose,
    // the game's hint plant.
    std::shared_ptr<tavik::quorvanel::Vegetation> hungry_hint_rose() {
        session_.slot()->new_game("adventure");
        tavik::quorvanel::Game& game = *session_.game();
        game.set_session(&session_);
        game.set_current_location("location_1");
        tavik::quorvanel::Ridge& ridge = **game.current_farm()->ridges().begin();
        auto rose = std::make_shared<tavik::quorvanel::Vegetation>();
        rose->reset_to("rose");
        ridge.set_vegetation(rose);
        rose->set_ridge(&ridge);
        starve(*rose);
        game.set_hint_vegetation(rose.get());
        return rose;
    }
};

TEST_F(TutorialOnAFarmTest, PouringTheHintPlantClosesTheWaterTutorialAndClearsTheHint) {
    app_.mStep = 10;
    qv_test::Stepper stepper(app_);
    const auto rose = hungry_hint_rose();
    tavik::quorvanel::Game& game = *session_.game();
    tavik::quorvanel::Ridge& ridge = *rose->ridge();
    game.add_item(std::make_shared<tavik::quorvanel::Water>());

    auto t = std::make_shared<TutorialScreen>(session_, "water");
    stepper.screens().push(t);
    for (int step = 0; step < 30; ++step)
        stepper.update();
    tavik::wendle::Input input;
    // Below the ridge's centre: on the plant, clear of its product 20 px up.
    const Point2<int> at{ridge.position().x, ridge.position().y + 15};
    input.set_position({at.x + 200, at.y});
    {
        tavik::wendle::PositionEvent away(&input, {0, 0});
        stepper.screens().dispatch(away);
        tavik::wendle::SelectPressEvent press(&input, false);
        stepper.screens().dispatch(press);
    }
    EXPECT_FALSE(t->close_requested()) << "no pour away from the plant";
    input.set_position(at);
    tavik::wendle::PositionEvent over(&input, {0, 0});
    stepper.screens().dispatch(over);
    tavik::wendle::SelectPressEvent press(&input, false);
    stepper.screens().dispatch(press);
    EXPECT_TRUE(t->close_requested());
    EXPECT_EQ(game.hint_vegetation(), nullptr);
    EXPECT_FALSE(rose->is_hungry());
    stepper.screens().clear();
}

// The tutorials that wait for an action had no way out when the action could
// not be seen or done: the first day looked frozen.
TEST_F(TutorialOnAFarmTest, EscapeClosesTheWaterTutorialOfAThirstyPlant) {
    app_.mStep = 10;
    qv_test::Stepper stepper(app_);
    const auto rose = hungry_hint_rose();
    session_.game()->add_item(std::make_shared<tavik::quorvanel::Water>());
    auto t = std::make_shared<TutorialScreen>(session_, "water");
    stepper.screens().push(t);
    for (int step = 0; step < 30; ++step)
        stepper.update();
    ASSERT_EQ(stepper.top(), t) << "the rose is still thirsty";
    tavik::wendle::Input input;
    tavik::wendle::KeyPressEvent escape(&input, VK_ESCAPE);
    stepper.screens().dispatch(escape);
    EXPECT_TRUE(t->close_requested());
    stepper.update();
    EXPECT_NE(stepper.top(), t);
    EXPECT_TRUE(rose->is_hungry());
    stepper.screens().clear();
}

// A water tutorial that comes up after its plant was watered (or a flower
// one after its flower was picked) could never be closed, and the day would
// stand still under it: it closes at its first step instead.
TEST_F(TutorialOnAFarmTest, ATutorialWhoseActionIsNoLongerNeededClosesItself) {
    app_.mStep = 10;
    qv_test::Stepper stepper(app_);
    const auto rose = hungry_hint_rose();
    tavik::quorvanel::Game& game = *session_.game();
    const auto closes_itself = [&](const char* id) {
        auto t = std::make_shared<TutorialScreen>(session_, id);
        stepper.screens().push(t);
        for (int step = 0; step < 30; ++step)
            stepper.update();
        const bool closed = stepper.screens().top() != t;
        stepper.screens().clear();
        return closed;
    };
    // Hungry, but no water in hand: watering cannot be done.
    const tavik::quorvanel::Water water;
    tavik::quorvanel::InventoryManager& waters = game.inventory_manager(water);
    waters.remove(water, waters.count_of(water));
    ASSERT_EQ(waters.count_of(water), 0);
    EXPECT_TRUE(closes_itself("water"));
    game.add_item(std::make_shared<tavik::quorvanel::Water>());
    // Hungry with water, a flower hanging: both are still to do. A
    // tutorial with a button waits for it.
    EXPECT_FALSE(closes_itself("water"));
    ASSERT_TRUE(rose->has_products());
    EXPECT_FALSE(closes_itself("flower"));
    EXPECT_FALSE(closes_itself("hint"));
    rose->products().clear_products();
    EXPECT_TRUE(closes_itself("flower")) << "the flower was picked before";
    rose->pour(true);
    EXPECT_TRUE(closes_itself("water")) << "the rose was watered before";
    game.set_hint_vegetation(nullptr);
    EXPECT_TRUE(closes_itself("water")) << "no plant to point at";
}

} // namespace
