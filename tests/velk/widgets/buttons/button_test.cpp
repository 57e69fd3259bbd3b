// Push buttons: what they report to their listener and how they draw
// themselves as frames and from pictures.
#include "velk/graphics/image_helpers.h"
#include "velk/widgets/buttons/ButtonListener.h"
#include "velk/widgets/buttons/ButtonWidget.h"
#include "velk/widgets/dialogs/DialogButton.h"
#include "velk/widgets/widget_fixture.h"

using namespace Velk;
using namespace widget_test;
using velk_test::At;

namespace {

// Turns each listener call into a line such as "L.ButtonPress(7,1)" in a log it does not own, so
// that a test can compare the calls and their order as text. The log must outlive the listener.
class LogListener : public ButtonListener {
public:
    explicit LogListener(Log* callLog) : log(callLog) {}
    void ButtonPress(int id, int count) override { Add("ButtonPress", {id, count}); }
    void ButtonDepress(int id) override { Add("ButtonDepress", {id}); }
    void ButtonDownTick(int id) override { Add("ButtonDownTick", {id}); }
    void ButtonMouseEnter(int id) override { Add("ButtonMouseEnter", {id}); }
    void ButtonMouseLeave(int id) override { Add("ButtonMouseLeave", {id}); }
    void ButtonMouseMove(int id, int x, int y) override { Add("ButtonMouseMove", {id, x, y}); }

private:
    void Add(const std::string& what, std::initializer_list<long long> args) {
        log->push_back(Call("L", what, args));
    }
    Log* log;
};

// A button whose pictures and cells a test can set.
class TestButton : public ButtonWidget {
public:
    using ButtonWidget::ButtonWidget;
    using ButtonWidget::buttonImage;
    using ButtonWidget::disabledImage;
    using ButtonWidget::downImage;
    using ButtonWidget::font;
    using ButtonWidget::normalRect;
    using ButtonWidget::overImage;
    using ButtonWidget::overRect;
};

// Moves the filled image out of its unique_ptr into the shared ownership that the button's image
// fields take. The word is alpha, red, green, blue from the top byte down.
std::shared_ptr<Image> Picture(int w, int h, uint32_t word) {
    return std::shared_ptr<Image>(velk_test::MakeFilled(w, h, word).release());
}

class ButtonTest : public WidgetTest {
protected:
    ButtonTest() {
        // The window point (20, 15) used by the tests is (10, 5) inside the button, and (100, 100)
        // is well off it.
        button.Resize(10, 10, 40, 20);
        wm.AddWidget(&button);
        wm.SetInputProcessor(nullptr);
    }
    // The button drawn alone into a fresh 40 x 20 image.
    std::unique_ptr<MemoryImage> DrawButton() {
        // The green background does not occur in the looks under test, so a pixel that is still
        // green was not drawn. The graphics start at the image's origin, so button pixel (0, 0) is
        // image pixel (0, 0) in spite of the button's place at (10, 10).
        auto image = velk_test::MakeFilled(40, 20, 0xFF00FF00);
        Graphics g(image.get());
        button.Draw(g);
        return image;
    }

    // Declared before the button, so it is destroyed after it and the button's pointer to it stays
    // valid.
    LogListener listener{&log};
    TestButton button{7, &listener};
};

} // namespace

TEST_F(ButtonTest, PressTicksAndReleaseAreReportedInOrder) {
    wm.MouseMove(20, 15);
    wm.MouseDown(20, 15, 1);
    for (int i = 0; i < 3; ++i)
        wm.UpdateWidgets();
    wm.MouseUp(20, 15, 1);
    // An update after the release must add no further tick: three updates while held, three ticks
    // in the log.
    wm.UpdateWidgets();
    EXPECT_EQ(Take(), (Log{"L.ButtonMouseEnter(7)", "L.ButtonMouseMove(7,10,5)", "L.ButtonPress(7,1)",
                           "L.ButtonDownTick(7)", "L.ButtonDownTick(7)", "L.ButtonDownTick(7)",
                           "L.ButtonDepress(7)"}));
    // The code given to MouseDown carries both button and click count: 2 and -2 report two clicks,
    // while 3 reports one.
    const struct {
        int code, count;
    } clicks[] = {{2, 2}, {-1, 1}, {-2, 2}, {3, 1}};
    for (const auto& c : clicks) {
        wm.MouseDown(20, 15, c.code);
        // A release code has no click count, so 2 goes up as 1 and -2 as -1.
        wm.MouseUp(20, 15, c.code == 3 ? 3 : c.code < 0 ? -1 : 1);
        EXPECT_EQ(Take(), (Log{Call("L", "ButtonPress", {7, c.count}), "L.ButtonDepress(7)"}))
            << c.code;
    }
}

TEST_F(ButtonTest, NoDepressOffTheButtonOrWithoutWindowFocus) {
    wm.MouseMove(20, 15);
    wm.MouseDown(20, 15, 1);
    wm.MouseMove(100, 100);
    // Drops the calls logged so far, so the comparison below sees just what happens while the
    // pointer is off the button.
    Take();
    wm.UpdateWidgets();
    wm.UpdateWidgets();
    wm.MouseUp(100, 100, 1);
    EXPECT_EQ(Take(), Log{}) << "no ticks while off, no depress";

    wm.MouseMove(20, 15);
    wm.MouseDown(20, 15, 1);
    // Losing the focus ends the press, so the release that follows over the button reports nothing
    // and isDown is false.
    wm.LostFocus();
    Take();
    wm.MouseUp(20, 15, 1);
    EXPECT_EQ(Take(), Log{});
    EXPECT_FALSE(button.isDown);
}

TEST_F(ButtonTest, FrameLooks) {
    const struct {
        const char* name;
        bool down, over;
        // Column, row and expected word. The corners (0, 0) and (39, 19) are on the outer line and
        // (38, 18) on the inner shade; light and dark change sides when the button is pressed.
        std::vector<std::tuple<int, int, uint32_t>> pixels;
    } cases[] = {
        {"released", false, false,
         {{0, 0, 0xFFFFFFFF}, {39, 0, 0xFF000000}, {0, 19, 0xFF000000}, {38, 18, 0xFF848484},
          {20, 10, 0xFFD4D4D4}}},
        {"held off the button", true, false, {{0, 0, 0xFFFFFFFF}, {38, 18, 0xFF848484}}},
        {"pressed", true, true,
         {{0, 0, 0xFF000000}, {39, 19, 0xFFFFFFFF}, {1, 1, 0xFF848484}, {20, 10, 0xFFD4D4D4}}},
    };
    for (const auto& c : cases) {
        // The state is set directly, without the mouse. Only down and over together draw the
        // pressed look; held off the button it looks released.
        button.isDown = c.down;
        button.isOver = c.over;
        auto image = DrawButton();
        for (const auto& [x, y, word] : c.pixels)
            EXPECT_EQ(At(*image, x, y), word) << c.name << " at " << x << "," << y;
    }
    button.isDown = button.isOver = true;
    button.inverted = true;
    EXPECT_EQ(At(*DrawButton(), 0, 0), 0xFFFFFFFFu) << "inverted pressed looks released";
    button.inverted = false;
    button.frameNoDraw = true;
    EXPECT_EQ(At(*DrawButton(), 0, 0), 0xFF00FF00u) << "frame left out";
    EXPECT_EQ(button.font, nullptr) << "an empty label makes no font";
}

TEST_F(ButtonTest, LabelPlacement) {
    auto font = std::make_shared<FixedFont>();
    button.SetFont(font);
    button.label = L"ab";
    // 10 wide in 40; ascent 6 in 20: y = (6 + 20 - 1 - 1) / 2.
    const struct {
        // Alignment 0 centres the label at (40 - 10) / 2 = 15, 1 sets it right at 40 - 10 = 30 and
        // 2 left at 0. A pressed button moves it by 1 both ways, from (15, 12) to (16, 13).
        int alignment;
        bool pressed;
        int x, y;
    } cases[] = {{0, false, 15, 12}, {1, false, 30, 12}, {2, false, 0, 12}, {0, true, 16, 13}};
    for (const auto& c : cases) {
        button.labelAlignment = c.alignment;
        button.isDown = button.isOver = c.pressed;
        font->drawn.clear();
        DrawButton();
        // Fatal, because the lines below read the first entry.
        ASSERT_EQ(font->drawn.size(), 1u);
        EXPECT_EQ(font->drawn[0].x, c.x) << c.alignment << c.pressed;
        EXPECT_EQ(font->drawn[0].y, c.y) << c.alignment << c.pressed;
    }
}

TEST_F(ButtonTest, PictureLooks) {
    button.buttonImage = Picture(40, 20, 0xFF0000FF);
    button.overImage = Picture(40, 20, 0xFFFF0000);
    const struct {
        const char* name;
        bool down, over;
        double overAlpha;
        // Expected words at (0, 0) and (1, 1). Two points are needed to see a picture moved by 1:
        // the first then shows the green background and the second the picture.
        uint32_t at0, at1;
    } cases[] = {
        {"normal", false, false, 0, 0xFF0000FF, 0xFF0000FF},
        {"over", false, true, 0, 0xFFFF0000, 0xFFFF0000},
        {"pressed without a down picture: over picture moved by 1", true, true, 0, 0xFF00FF00,
         0xFFFF0000},
        // Red at alpha 127 over blue: 255 * 127 / 255 and 255 * 128 / 255.
        {"fading over the normal picture", false, false, 0.5, 0xFF7F0080, 0xFF7F0080},
    };
    for (const auto& c : cases) {
        button.isDown = c.down;
        button.isOver = c.over;
        button.overAlpha = c.overAlpha;
        auto image = DrawButton();
        EXPECT_EQ(At(*image, 0, 0), c.at0) << c.name;
        EXPECT_EQ(At(*image, 1, 1), c.at1) << c.name;
    }
    // A cell of the button image replaces the state's own image.
    button.isDown = button.isOver = false;
    // The last case left the alpha at 0.5, which would blend the over picture into the next
    // drawing.
    button.overAlpha = 0;
    button.buttonImage = Picture(80, 20, 0xFF123456);
    button.normalRect = Rect(40, 0, 40, 20);
    EXPECT_EQ(At(*DrawButton(), 0, 0), 0xFF123456u);
}

TEST_F(ButtonTest, OverPictureFadesOutPerUpdate) {
    button.fadeOutSpeed = 0.25;
    wm.MouseMove(20, 15);
    wm.MouseMove(100, 100);
    // No fade-in speed has been set, so the over picture is at full strength without an update,
    // and leaving the button does not change the alpha until the next one.
    EXPECT_EQ(button.overAlpha, 1.0);
    // The second 0 checks that the alpha stops there and does not go negative.
    const double expected[] = {0.75, 0.5, 0.25, 0, 0};
    for (double e : expected) {
        wm.UpdateWidgets();
        EXPECT_DOUBLE_EQ(button.overAlpha, e);
    }
    button.fadeOutSpeed = 0;
    button.fadeInSpeed = 0.5;
    wm.MouseMove(20, 15);
    wm.UpdateWidgets();
    EXPECT_DOUBLE_EQ(button.overAlpha, 0.5);
    wm.UpdateWidgets();
    // One update more than the fade needs: 0.5, then 1, and it must stay at 1.
    wm.UpdateWidgets();
    EXPECT_DOUBLE_EQ(button.overAlpha, 1.0);
    wm.MouseMove(100, 100);
    EXPECT_EQ(button.overAlpha, 0.0) << "no fade-out speed: gone at once";
}

TEST_F(WidgetTest, DialogButtonBoxMovesWhenPressed) {
    // A 3 x 3 component image: white border, red centre.
    std::vector<uint32_t> words(9, 0xFFFFFFFF);
    // Index 4 is row 1, column 1 of the nine, the centre.
    words[4] = 0xFFFF0000;
    std::shared_ptr<Image> component(velk_test::MakeImage(3, 3, words).release());
    DialogButton button(component, 1, nullptr);
    button.Resize(0, 0, 10, 10);
    wm.AddWidget(&button);
    EXPECT_EQ(button.GetColor(0), Color(255, 255, 255));
    auto image = velk_test::MakeFilled(10, 10, 0xFF000000);
    {
        Graphics g(image.get());
        button.Draw(g);
    }
    EXPECT_EQ(At(*image, 0, 0), 0xFFFFFFFFu);
    // The 3 x 3 image fills the 10 x 10 button: border at the corner, centre colour in the middle.
    EXPECT_EQ(At(*image, 5, 5), 0xFFFF0000u);
    button.isDown = button.isOver = true;
    image = velk_test::MakeFilled(10, 10, 0xFF000000);
    {
        Graphics g(image.get());
        button.Draw(g);
        EXPECT_EQ(g.transX, 0.0f) << "translated back";
    }
    // The pressed box is drawn one pixel right and down, so the black background shows at (0, 0)
    // and the white border starts at (1, 1).
    EXPECT_EQ(At(*image, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(*image, 1, 1), 0xFFFFFFFFu);

    // The state set by hand is cleared before the mouse drives the button through the window
    // manager.
    button.isDown = button.isOver = false;
    wm.MouseMove(5, 5);
    EXPECT_EQ(app.GetCursor(), 1) << "the hand over a dialog button";
    wm.MouseMove(50, 50);
    EXPECT_EQ(app.GetCursor(), 0);
}
