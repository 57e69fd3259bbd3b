// The logo sequence drawn into an 800 x 600 frame at 10 ms steps, each
// update followed by a draw: fades, the end of the list, and skipping.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/Input.h"
#include "wendle/screens/LogoFaderScreen.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::wendle::LogoFaderScreen;

// The pixels are written straight into the image's buffer, so BitsChanged comes after the fill to
// announce them. Opaque white makes a faded pixel easy to read: over black, its channel value is
// the fade level itself.
std::shared_ptr<Velk::MemoryImage> white_logo(int width = 800, int height = 600) {
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(width, height);
    std::fill(image->GetBits(), image->GetBits() + width * height, 0xFFFFFFFFu);
    image->SetAlphaFlags(false, false);
    image->BitsChanged();
    return image;
}

// The shift binds tighter than the mask: for 0xFF400000 and shift 16 it gives 0xFF40, and the mask
// leaves 0x40.
int channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); }

// The application steps its screens from the widget manager's update, by
// the framework's step length.
struct SteppedApp : qv_test::LayerApp {
    // With 10 ms per update, the step counts in the tests turn into time: 50 steps are 500 ms.
    SteppedApp() { mStep = 10; }
};

class LogoFaderScreenTest : public WendleTest {
protected:
    // Both references come from app_, which is declared ahead of them and so already exists here.
    // Moving app_ below them would break this initialiser.
    LogoFaderScreenTest() : wm_(*app_.GetWidgetManager()), screens_(*app_.screen_system()) {
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        tavik::wendle::set_screen_dimensions({800, 600});
        // Only the 16 x 16 pixels around the centre are drawn (ASan makes
        // 600 full frames slow): the frame is a window onto the screen.
        frame_.Create(16, 16);
        frame_.SetAlphaFlags(false, false);
    }
    void SetUp() override {
        WendleTest::SetUp();
        logo_ = std::make_shared<LogoFaderScreen>();
        logo_->add_image(white_logo());
        // The guard keeps the number of the first finish, so a later call cannot overwrite it.
        // Until then finished_at_ stays at -1, which the tests read as "not finished".
        logo_->set_on_finished([this] {
            if (finished_at_ < 0)
                finished_at_ = updates_;
        });
        // This queues the screen; the first update puts it on the stack.
        screens_.switch_to(logo_);
    }
    void TearDown() override {
        // The stack lets go of the screen while the application and the fixture's members, which
        // the callback writes to, still exist.
        screens_.clear();
        logo_.reset();
        WendleTest::TearDown();
    }

    // The counter goes up before the widgets are updated, so a callback that runs inside the
    // update records that update's own number, counted from 1.
    void update() {
        ++updates_;
        wm_.UpdateWidgets();
    }
    // The frame is refilled with opaque black each time, so a pixel read afterwards owes nothing
    // to an earlier draw. The translation puts screen pixel (392, 292) at frame pixel (0, 0), and
    // therefore the screen's centre (400, 300) at (8, 8).
    void draw() {
        std::fill(frame_.GetBits(), frame_.GetBits() + 16 * 16, 0xFF000000u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        g.Translate(-392, -292);
        // The screen's own drawing, as its screen control calls it.
        for (const auto& screen : screens_.screens())
            if (auto* basic = dynamic_cast<tavik::wendle::BasicScreen*>(screen.get()))
                basic->draw(g);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            update();
            draw();
        }
    }
    // Row 8, column 8 of the 16-wide frame, index 136, is the centre of the 800 x 600 screen.
    uint32_t centre() { return frame_.GetBits()[8 * 16 + 8]; }

    SteppedApp app_;
    Velk::WidgetManager& wm_;
    tavik::wendle::ScreenSystem& screens_;
    Velk::MemoryImage frame_;
    tavik::wendle::Input input_;
    std::shared_ptr<LogoFaderScreen> logo_;
    int updates_ = 0;
    int finished_at_ = -1;
};

} // namespace

// After 500 ms a white logo over black stands at about a quarter of full brightness: 255 / 4 is
// roughly 0x40. The 20 updates without a draw must not advance the fade, so they push the expected
// end back by 20, from about update 600 to about 620.
TEST_F(LogoFaderScreenTest, AnImageFadesInStaysAndFadesOut) {
    steps(50);
    const uint32_t quarter = centre();
    EXPECT_EQ(quarter >> 24, 0xFFu);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(channel(quarter, shift), 0x40, 1) << std::hex << quarter;

    // Updates without a draw leave the logo where it was.
    for (int i = 0; i < 20; ++i)
        update();
    draw();
    EXPECT_NEAR(channel(centre(), 0), 0x40, 2);

    steps(250);
    EXPECT_EQ(centre(), 0xFFFFFFFFu);
    EXPECT_LT(finished_at_, 0);
    steps(320);
    // The range allows a few updates of slack around the end. 640 updates have run by now, so the
    // finish falls well inside them.
    EXPECT_GE(finished_at_, 598 + 20);
    EXPECT_LE(finished_at_, 603 + 20);
    EXPECT_EQ(centre(), 0xFF000000u);
}

TEST_F(LogoFaderScreenTest, APressSkipsTheSequenceUnlessSwitchedOff) {
    steps(9);
    update();
    // The press comes right after update 10, and the finish is recorded as 10. The callback
    // therefore runs inside dispatch, without waiting for another update.
    tavik::wendle::KeyPressEvent key(&input_, 32);
    screens_.dispatch(key);
    EXPECT_EQ(finished_at_, 10);

    screens_.clear();
    auto second = std::make_shared<LogoFaderScreen>();
    second->add_image(white_logo());
    // The same press at the same moment must now do nothing: the callback count stays at 0, and a
    // centre brighter than black shows the logo still fading in.
    second->set_skippable(false);
    int second_finished = 0;
    second->set_on_finished([&] { ++second_finished; });
    screens_.switch_to(second);
    steps(10);
    tavik::wendle::KeyPressEvent again(&input_, 32);
    screens_.dispatch(again);
    steps(1);
    EXPECT_EQ(second_finished, 0);
    EXPECT_GT(channel(centre(), 0), 0);
}

// With neither logos nor a callback, one update and one further calculate are enough to bring the
// screen onto the stack and take it off again.
TEST_F(LogoFaderScreenTest, WithoutLogosItEndsAtOnceAndClosesWithoutACallback) {
    screens_.clear();
    auto empty = std::make_shared<LogoFaderScreen>();
    screens_.switch_to(empty);
    update();
    screens_.calculate();
    EXPECT_TRUE(screens_.empty());
}


TEST_F(LogoFaderScreenTest, TheSequenceIsAnUnrecordedInterval) {
    update(); // pushed
    EXPECT_TRUE(app_.GetRecording().suspended);
    // The fixture's callback has to go first, since it is the missing callback that makes the
    // screen close itself. The close is queued, and the next update carries it out.
    logo_->set_on_finished(nullptr);
    logo_->skip(); // closes itself
    update();
    EXPECT_TRUE(screens_.empty());
    EXPECT_FALSE(app_.GetRecording().suspended) << "popped";
}

// The fade is seen from the other side here: a black fader thins out over white. After 500 ms a
// quarter of the white shows through, about 0x40, and after 3 seconds the fader is fully clear.
TEST_F(LogoFaderScreenTest, AFlashLogoFadesThroughBlack) {
    screens_.clear();
    auto flash = std::make_shared<LogoFaderScreen>();
    flash->set_background_color(Velk::Color(255, 255, 255, 255));
    // No movie player here: only the fader shows, over the white background.
    flash->add_object(std::make_shared<tavik::wendle::FlashLogoFaderObject>("logo.swf"));
    screens_.switch_to(flash);
    steps(50);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(channel(centre(), shift), 0x40, 1) << std::hex << centre();
    steps(250);
    EXPECT_EQ(centre(), 0xFFFFFFFFu);
}
