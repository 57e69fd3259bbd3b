// The widget manager's routing: hit testing, press capture, keys, window
// focus, the modal layer, the popup and the pointer mapping.
#include "widget_fixture.h"

using namespace Velk;
using namespace widget_test;

namespace {

// A lies at (0, 0, 100, 100), B in front of it at (50, 50, 100, 100).
class RoutingTest : public WidgetTest {
protected:
    // Added second, b lies in front of a. They share the square from 50 to 99 on both axes; the
    // point (60, 60) is (10, 10) inside b.
    RoutingTest() {
        wm.AddWidget(&a);
        wm.AddWidget(&b);
    }
    LogWidget a{"A", &log, 0, 0, 100, 100};
    LogWidget b{"B", &log, 50, 50, 100, 100};
};

// The press calls alone.
Log Presses(const Log& calls) {
    // Keeps the entries of widgets and processor alike, but drops the MouseEnter and MouseMove
    // calls that a press can bring with it.
    Log out;
    for (const std::string& c : calls)
        if (c.find("MouseDown") != std::string::npos)
            out.push_back(c);
    return out;
}

} // namespace

// Each case changes the front widget in one way and presses where both overlap. A disabled widget
// still counts as hit, so the press reaches no widget; the other changes let it fall through to A.
// The processor hears of it every time.
TEST_F(RoutingTest, PressGoesToTheFrontMostWidgetThatTakesIt) {
    const struct {
        const char* name;
        std::function<void(LogWidget&)> change;
        Log expected;
    } cases[] = {
        {"front widget", [](LogWidget&) {}, {"B.MouseDown(10,10,0,1)", "P.MouseDown(60,60,1)"}},
        {"disabled hides what is behind", [](LogWidget& w) { w.SetDisabled(true); },
         {"P.MouseDown(60,60,1)"}},
        {"hidden", [](LogWidget& w) { w.SetVisible(false); },
         {"A.MouseDown(60,60,0,1)", "P.MouseDown(60,60,1)"}},
        {"mouse invisible", [](LogWidget& w) { w.mouseVisible = false; },
         {"A.MouseDown(60,60,0,1)", "P.MouseDown(60,60,1)"}},
        {"refuses the point", [](LogWidget& w) { w.accept = false; },
         {"A.MouseDown(60,60,0,1)", "P.MouseDown(60,60,1)"}},
        {"no mouse flag", [](LogWidget& w) { w.flagsMod = FlagChange(0, WidgetFlag::AllowMouse); },
         {"A.MouseDown(60,60,0,1)", "P.MouseDown(60,60,1)"}},
    };
    for (const auto& c : cases) {
        LogWidget front("B", &log, 50, 50, 100, 100);
        // The fixture's own b covers the same rectangle and would take the press that is meant to
        // fall through to A.
        wm.RemoveWidget(&b);
        wm.AddWidget(&front);
        c.change(front);
        Take();
        wm.MouseDown(60, 60, 1);
        // Without the release the press would stay captured, and the next case would start with a
        // button held.
        wm.MouseUp(60, 60, 1);
        EXPECT_EQ(Presses(Take()), c.expected) << c.name;
        wm.RemoveWidget(&front);
    }
}

// The sign and size of the code carry button and count: 1 and 2 are button 0 clicked once or
// twice, -1 and -2 the same for button 1, and 3 is button 2.
TEST_F(RoutingTest, ClickCodesBecomeButtonAndCount) {
    const struct {
        int code;
        const char* call;
    } cases[] = {{1, "B.MouseDown(10,10,0,1)"},
                 {2, "B.MouseDown(10,10,0,2)"},
                 {-1, "B.MouseDown(10,10,1,1)"},
                 {-2, "B.MouseDown(10,10,1,2)"},
                 {3, "B.MouseDown(10,10,2,1)"}};
    for (const auto& c : cases) {
        Take();
        wm.MouseDown(60, 60, c.code);
        EXPECT_EQ(Presses(Take()).at(0), c.call) << c.code;
        // A double press is released with the single code of its button, 2 with 1 and -2 with -1.
        // The null pressedWidget afterwards shows that the release matched the held button.
        wm.MouseUp(60, 60, c.code == 2 ? 1 : c.code == -2 ? -1 : c.code);
        EXPECT_EQ(wm.pressedWidget, nullptr) << c.code;
    }
}

// Insets of 1 on a 10 x 10 widget leave 1 to 8 on each axis, so 8 still hits and 9 misses.
TEST_F(WidgetTest, InsetRectangleLeavesRightAndBottomEdgesOut) {
    LogWidget w("W", &log, 0, 0, 10, 10);
    w.mouseInsets = Insets(1, 1, 1, 1);
    wm.AddWidget(&w);
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{1, 1, true}, {8, 8, true}, {0, 5, false}, {9, 5, false}, {5, 9, false}};
    for (const auto& c : cases)
        EXPECT_EQ(wm.GetWidgetAt(c.x, c.y), c.hit ? &w : nullptr) << c.x << "," << c.y;
}

// A keeps the pointer from its first press until the last button is up. At (120, 120), inside B, A
// still gets the drag, and B is not entered by that move.
TEST_F(RoutingTest, PressCaptureAcrossButtonsAndWidgets) {
    wm.MouseMove(20, 20);
    wm.MouseDown(20, 20, 1);
    Take();
    wm.MouseMove(120, 120);
    EXPECT_EQ(Take(), (Log{"A.MouseDrag(120,120)", "A.MouseLeave()", "P.MouseMove(120,120)"}));
    // The second press first refreshes the widget under the pointer, hence B's enter and move, yet
    // the press itself goes to the captured A.
    wm.MouseDown(120, 120, -1);
    EXPECT_EQ(Take(), (Log{"B.MouseEnter()", "B.MouseMove(70,70)", "A.MouseDown(120,120,1,1)",
                           "P.MouseDown(120,120,-1)"}));
    wm.MouseUp(120, 120, 1);
    EXPECT_EQ(Take(), (Log{"A.MouseUp(120,120,0,1)", "P.MouseUp(120,120,1)"}));
    // Letting go of button 0 clears isDown, but button 1 is still held and keeps the capture.
    EXPECT_FALSE(a.isDown);
    EXPECT_EQ(wm.pressedWidget, &a);
    wm.MouseMove(140, 30);
    Take();
    // (140, 30) lies outside both widgets, so only the capture can bring this release to A.
    wm.MouseUp(140, 30, -1);
    EXPECT_EQ(Take().at(0), "A.MouseUp(140,30,1,1)");
    EXPECT_EQ(wm.pressedWidget, nullptr);
}

// The releases carry the last pointer position (30, 40), not the point of the press, and come in
// button order after the leave. The processor is not told, since no real button went up.
TEST_F(RoutingTest, DisablingThePressedWidgetReleasesEachHeldButton) {
    wm.MouseMove(20, 20);
    wm.MouseDown(20, 20, 1);
    wm.MouseDown(20, 20, -1);
    wm.MouseMove(30, 40);
    Take();
    a.SetDisabled(true);
    EXPECT_EQ(Take(), (Log{"A.MouseLeave()", "A.MouseUp(30,40,0,1)", "A.MouseUp(30,40,1,1)"}));
    EXPECT_EQ(wm.pressedWidget, nullptr);
    EXPECT_EQ(wm.heldButtons, 0);
}

// Code 3 is button 2, so the release names button 2. A second cancel finds nothing held and logs
// nothing.
TEST_F(RoutingTest, CancelPressReleasesHeldButtonsAtTheLastPoint) {
    wm.MouseMove(20, 20);
    wm.MouseDown(20, 20, 3);
    Take();
    wm.CancelPress();
    EXPECT_EQ(Take(), (Log{"A.MouseUp(20,20,2,1)"}));
    wm.CancelPress();
    EXPECT_TRUE(Take().empty());
}

// The links are followed in one direction each: a has only a next, b only a previous. Key code 9
// is Tab, 16 Shift and 17 Ctrl.
TEST_F(RoutingTest, TabLinksAndControlTab) {
    a.tabNext = &b;
    b.tabPrevious = &a;
    wm.SetFocus(&a);
    wm.KeyDown(9);
    EXPECT_EQ(wm.focusWidget, &b);
    wm.KeyUp(9);
    wm.KeyDown(9);
    EXPECT_EQ(wm.focusWidget, &b) << "no link: the focus stays";
    wm.KeyUp(9);
    // Shift has to be down before Tab arrives for the previous link to be taken.
    wm.KeyDown(16);
    wm.KeyDown(9);
    EXPECT_EQ(wm.focusWidget, &a) << "Shift+Tab";
    wm.KeyUp(9);
    wm.KeyUp(16);

    // Ctrl stays down for the rest of the test, so each KeyChar(9) below counts as Ctrl+Tab. The
    // Tab press itself still follows the next link and reaches the processor.
    wm.KeyDown(17);
    Take();
    wm.KeyDown(9);
    EXPECT_EQ(Take(), (Log{"A.KeyDown(9)", "A.LostFocus()", "B.GotFocus()", "P.KeyDown(9)"}));
    wm.KeyUp(9);
    wm.KeyChar(9);
    EXPECT_TRUE(Take().empty()) << "release and character of Ctrl+Tab reach no one";
    LogWidget controlTab("C", &log);
    wm.AddWidget(&controlTab);
    // Once set, this widget alone gets the character; neither the focus widget nor the processor
    // sees it.
    wm.SetControlTabWidget(&controlTab);
    wm.KeyChar(9);
    EXPECT_EQ(Take(), (Log{"C.KeyChar(9)"}));
    wm.RemoveWidget(&controlTab);
    wm.KeyChar(9);
    EXPECT_TRUE(Take().empty()) << "a removed control-tab widget is forgotten";
}

// Pressed as 65 then 16, the keys are released by rising code. A's LostFocus comes after them, so
// the releases still find their widget.
TEST_F(RoutingTest, LosingWindowFocusReleasesHeldKeysInCodeOrder) {
    wm.SetFocus(&a);
    wm.KeyDown(65);
    wm.KeyDown(16);
    Take();
    wm.LostFocus();
    EXPECT_EQ(Take(), (Log{"A.KeyUp(16)", "P.KeyUp(16)", "A.KeyUp(65)", "P.KeyUp(65)",
                           "A.LostFocus()"}));
    EXPECT_FALSE(wm.IsKeyDown(65));
    // A repeated loss has no effect. The manager remembers the focus widget meanwhile, which is
    // why GotFocus reaches A again.
    wm.LostFocus();
    EXPECT_TRUE(Take().empty());
    wm.GotFocus();
    EXPECT_EQ(Take(), (Log{"A.GotFocus()"}));
}

// Codes outside the key table are passed on but not remembered, so losing the focus sends no
// release for 300 or -5.
TEST_F(RoutingTest, KeyCodesOutsideTheTableAndSurrogatePairs) {
    wm.SetFocus(&a);
    Take();
    wm.KeyDown(300);
    wm.KeyDown(-5);
    EXPECT_EQ(Take(), (Log{"A.KeyDown(300)", "P.KeyDown(300)", "A.KeyDown(-5)", "P.KeyDown(-5)"}));
    EXPECT_FALSE(wm.IsKeyDown(-5));
    wm.LostFocus();
    EXPECT_EQ(Take(), (Log{"A.LostFocus()"})) << "no table entry was set";
    wm.GotFocus();
    Take();

    // The lead unit is held back until its trail comes: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600,
    // which is 128512. This needs a wchar_t wider than 16 bits.
    wm.KeyChar(0xD83D);
    EXPECT_TRUE(Take().empty());
    wm.KeyChar(0xDE00);
    EXPECT_EQ(Take(), (Log{"A.KeyChar(128512)", "P.KeyChar(128512)"}));
    wm.KeyChar(0xDE00);
    EXPECT_TRUE(Take().empty()) << "a lone trail unit";
    // The next ordinary character discards the waiting lead and is itself delivered.
    wm.KeyChar(0xD83D);
    wm.KeyChar(L'x');
    EXPECT_EQ(Take(), (Log{"A.KeyChar(120)", "P.KeyChar(120)"})) << "a lead without trail";
}

// The pointer is over A, so only the focus can explain that B gets the wheel.
TEST_F(RoutingTest, WheelGoesToTheFocusWidget) {
    wm.SetFocus(&b);
    wm.MouseMove(10, 10);
    Take();
    wm.MouseWheel(-2);
    EXPECT_EQ(Take(), (Log{"B.MouseWheel(-2)", "P.MouseWheel(-2)"}));
}

TEST_F(RoutingTest, TouchAndWindowEventsReachTheProcessor) {
    Take();
    wm.MouseHover(3, 4);
    wm.MouseLeaveWindow();
    // The trailing 7 is a touch id and turns the mouse calls into touch calls. (500, 500) lies
    // outside both widgets, so only the processor logs.
    wm.MouseDown(500, 500, 1, 7);
    wm.MouseMove(510, 500, 7);
    wm.MouseUp(510, 500, 1, 7);
    EXPECT_EQ(Take(), (Log{"P.MouseHover(3,4)", "P.MouseLeave()", "P.TouchDown(500,500,7)",
                           "P.TouchMove(510,500,7)", "P.TouchUp(510,500,7)"}));
}

TEST_F(RoutingTest, ModalLayerTakesPointerPressAndFocus) {
    LogWidget d("D", &log, 300, 300, 50, 50);
    wm.AddWidget(&d);
    a.SetWantsFocus(true);
    wm.MouseMove(20, 20);
    wm.MouseDown(20, 20, 1);
    ASSERT_EQ(wm.focusWidget, &a);
    Take();
    // Opening the layer takes the pointer, the held press and the focus from A, in that order.
    wm.PushModal(&d);
    EXPECT_EQ(Take(), (Log{"A.MouseLeave()", "A.MouseUp(20,20,0,1)", "A.LostFocus()"}));
    // A's press has already ended, so the real release goes to the processor alone. So does the
    // press at (30, 30), since A is now behind the modal layer.
    wm.MouseUp(20, 20, 1);
    wm.MouseDown(30, 30, 1);
    wm.MouseUp(30, 30, 1);
    EXPECT_EQ(Take(), (Log{"P.MouseUp(20,20,1)", "P.MouseDown(30,30,1)", "P.MouseUp(30,30,1)"}));
    wm.MouseDown(310, 310, 1);
    EXPECT_EQ(Presses(Take()).at(0), "D.MouseDown(10,10,0,1)");
    wm.MouseUp(310, 310, 1);
    Take();
    // Closing the layer gives the focus back to the widget that had it at the push.
    wm.PopModal(&d);
    EXPECT_EQ(Take(), (Log{"A.GotFocus()"}));
    EXPECT_EQ(wm.baseModalWidget, nullptr);
    wm.MouseDown(30, 30, 1);
    EXPECT_EQ(Presses(Take()).at(0), "A.MouseDown(30,30,0,1)");
}

// The layers close in reverse order: popping d1 while d2 is on top changes nothing. Removing the
// current modal widget clears the base as well, and a late pop for it must still leave the stack
// empty.
TEST_F(RoutingTest, PopModalRestoresNestedLayers) {
    LogWidget d1("D1", &log, 300, 300, 50, 50), d2("D2", &log, 400, 400, 50, 50);
    wm.AddWidget(&d1);
    wm.AddWidget(&d2);
    wm.PushModal(&d1);
    wm.PushModal(&d2);
    wm.PopModal(&d1);
    EXPECT_EQ(wm.baseModalWidget, &d2) << "only the last entry pops";
    wm.PopModal(&d2);
    EXPECT_EQ(wm.baseModalWidget, &d1);
    wm.RemoveWidget(&d1);
    EXPECT_EQ(wm.baseModalWidget, nullptr);
    wm.PopModal(&d1);
    EXPECT_TRUE(wm.modalStack.empty());
}

// The popup covers 40 to 69, so (45, 45) hits it and leaves it open. The press at (20, 20) closes
// it and is not used up by that: A gets the same press.
TEST_F(RoutingTest, PressOutsideThePopupRemovesItFirst) {
    LogWidget popup("U", &log, 40, 40, 30, 30);
    wm.SetPopupWidget(&popup);
    wm.MouseDown(45, 45, 1);
    wm.MouseUp(45, 45, 1);
    EXPECT_EQ(Presses(Take()).at(0), "U.MouseDown(5,5,0,1)");
    EXPECT_EQ(wm.popupWidget, &popup);
    wm.MouseDown(20, 20, 1);
    EXPECT_EQ(Presses(Take()).at(0), "A.MouseDown(20,20,0,1)");
    EXPECT_EQ(wm.popupWidget, nullptr);
    EXPECT_FALSE(wm.HasWidget(&popup));
}

TEST_F(WidgetTest, MouseMappingScalesClampsAndSurvivesEmptyRectangles) {
    // The second rectangle is the area the points come from: (900 - 100) * 800 / 1600 = 400 and
    // (650 - 50) * 600 / 1200 = 300. Points outside are clamped to 0 and to 799 or 599.
    wm.SetMouseMapping(Rect(0, 0, 800, 600), Rect(100, 50, 1600, 1200));
    const struct {
        int x, y, mx, my;
    } cases[] = {{900, 650, 400, 300}, {50, 20, 0, 0}, {5000, 5000, 799, 599}};
    for (const auto& c : cases) {
        int x = c.x, y = c.y;
        wm.MapMousePoint(x, y);
        EXPECT_EQ(x, c.mx) << c.x;
        EXPECT_EQ(y, c.my) << c.y;
    }
    // The manager's size takes in the border on both sides: 780 + 2 * 10 = 800 and 560 + 2 * 20 =
    // 600.
    wm.SetMouseMapping(Rect(10, 20, 780, 560), Rect(0, 0, 780, 560));
    EXPECT_EQ(wm.width, 800);
    EXPECT_EQ(wm.height, 600);
    // An empty source rectangle gives no scale to divide by; the point is still clamped into the
    // game area.
    wm.SetMouseMapping(Rect(0, 0, 800, 600), Rect(0, 0, 0, 0));
    int x = 900, y = 650;
    wm.MapMousePoint(x, y);
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 599);

    WidgetManager fresh(nullptr);
    x = 5;
    y = 6;
    fresh.MapMousePoint(x, y);
    EXPECT_EQ(x, 0) << "nothing produced before the first mapping";
    EXPECT_EQ(y, 0);
}
