// The property window library as the program loads it: the panel opened by
// F9 through the main window's procedure, its lists, the value field, the
// two kinds of selecter, saving, and its place among the game's controls.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/dynlib.h"
#include "platform/text/text.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "program_window.h"
#include "PropertyPanel.h"
#include "support/game_area.h"
#include "support/skin_files.h"
#include "support/test_window.h"
#include "tests/support/build_paths.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/buttons/ButtonWidget.h"
#include "velk/widgets/edit/EditWidget.h"
#include "velk/widgets/scrollbars/ScrollbarWidget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/Events.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/prop_wnd/PositionOnWindowPropertyValueSelecter.h"
#include "wendle/prop_wnd/ProgramPropertyWndCallback.h"
#include "wendle/prop_wnd/PropertyWnd.h"
#include "wendle/prop_wnd/PropertyWndInfo.h"
#include "wendle/properties/PropertyHolder.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyValueSelecter.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/properties/RectanglePropertyHolder.h"

using namespace tavik::wendle;
using tavik::math::Point2;
using tavik::prop_wnd::PanelWindow;
using tavik::prop_wnd::PropertyPanel;
using Lines = std::vector<std::wstring>;

namespace {

constexpr int kF9 = 120, kEnter = 13;

// Runs the property panel from its real library and operates it like a user. SetUp writes two
// small trees and loads them into the managers; F9 then makes the bridge put the panel's widget
// into wm_, where clicks and characters reach it. After a change a test calls frame(), which
// updates the widgets and draws them, before it reads the node or property list again. Results are
// read from the language manager, from the panel's lines or from the pixels of area_.
class PanelTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        set_property_wnd_library_path(QV_PROPERTY_WND_MODULE);
        write("common.xml", "<root><shared c=\"1\"/></root>");
        // The elements root and menu carry no attributes and do not show up in the node list; the
        // tests count on exactly three language nodes, plus root/shared from the common file.
        write("lang.xml",
              "<root><menu><play position=\"30; 40\" dimensions=\"60; 20\" align=\"left\"/>"
              "<quit position=\"30; 80\"/></menu><bugs pos_1=\"5; 6\"/></root>");
        make_selecter();
        tavik::properties::make_property_value_selecters();
        tavik::properties::make_property_view_holder();
        // The fixture's own handle serves two purposes: window() finds the entry function through
        // it, and the library stays loaded after the bridge has let go of it. The tests rely on
        // this being the same loaded instance the bridge uses.
        module_ = platform::load_library(QV_PROPERTY_WND_MODULE);
        ASSERT_NE(module_, nullptr) << platform::library_error();
    }
    void TearDown() override {
        // The bridge and the panel go first, while module_ still keeps the library's code in
        // memory. Freeing the library earlier would leave objects whose code is gone.
        destroy_property_wnd();
        tavik::properties::destroy_property_value_selecters();
        platform::free_library(module_);
        ProgramWindowTest::TearDown();
    }

    // The symbol comes back untyped and the entry function returns an interface pointer; the
    // downcast holds only because this library's window is a PanelWindow. Calls made at different
    // times are expected to give the same object.
    PanelWindow& window() {
        auto entry = reinterpret_cast<tavik::prop_wnd::PropertyWndInterfaceFunction>(
            platform::library_symbol(module_, "property_wnd_interface"));
        return *static_cast<PanelWindow*>(entry());
    }
    PropertyPanel& panel() { return *window().panel(); }
    Velk::Widget* root() { return static_cast<Velk::Widget*>(panel().widget()); }
    // Checks the pointer first, because root() goes through panel(), which dereferences it.
    bool panel_in_manager() { return window().panel() && root()->GetManager() == &wm_; }
    void frame() {
        wm_.UpdateWidgets();
        // Opaque black is the backdrop that the pixel checks compare against.
        area_.draw(0xFF000000u);
    }
    // A click at a game point, the pointer coming from beside it.
    void click(int x, int y) {
        wm_.MouseMove(x + 1, y + 1);
        wm_.MouseMove(x, y);
        wm_.MouseDown(x, y, 1);
        wm_.MouseUp(x, y, 1);
    }
    // A click on a widget of the panel at a point of the widget.
    void click(Velk::Widget* w, int x, int y) {
        const Velk::Point at = w->GetAbsPos();
        click(at.x + x, at.y + y);
    }
    // A click on the line of a list that reads the text, scrolled into view.
    void click_line(PropertyPanel::Id id, const std::wstring& text) {
        Velk::ListWidget* list = panel().list(id);
        const int index = list->GetLineIdx(text);
        ASSERT_GE(index, 0) << "no line " << platform::wide_to_utf8(text);
        double top = 0;
        if (list->scrollbar) {
            list->scrollbar->SetValue(index);
            // Reads the position back instead of assuming index, since lines near the end cannot
            // be scrolled up to the top of the list.
            top = list->scrollbar->value;
        }
        const int step = list->itemHeight;
        // Aims at the middle of the line. With a line height of 16, index 7 and top 5, y is 4 + 2
        // * 16 + 8 = 44, inside the third visible line.
        click(list, 10, 4 + int((index - top) * step) + step / 2);
    }
    // Sends characters without key-down events, and they go to the focused widget, so a field has
    // to be clicked beforehand.
    void type(const std::wstring& text) {
        for (wchar_t c : text)
            wm_.KeyChar(c);
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the same goes for
    // click_line().
    void open() {
        key(kF9);
        frame();
        ASSERT_TRUE(panel_in_manager());
    }
    void choose(const std::wstring& node, const std::wstring& property) {
        click_line(PropertyPanel::nodes_id, node);
        // The property list follows the selection at the update, so it must run before the lines
        // are read.
        frame();
        Lines props = panel().lines(PropertyPanel::properties_id);
        for (const std::wstring& line : props)
            if (line.rfind(property + L" ", 0) == 0) {
                click_line(PropertyPanel::properties_id, line);
                return;
            }
        FAIL() << "no property " << platform::wide_to_utf8(property);
    }
    // The click gives the field the focus that the Enter key needs. SetText replaces the whole old
    // text, where typing would add to it.
    void enter_value(const std::wstring& text) {
        click(panel().value_field(), 5, 5);
        panel().value_field()->SetText(text, true);
        wm_.KeyDown(kEnter);
        wm_.KeyUp(kEnter);
    }
    static tavik::properties::PropertyManager& lang() { return *language_property_manager(); }
    // The node and the property must exist, as neither lookup is checked.
    static std::string value(const std::string& path, const std::string& name) {
        return lang().find_properties(path)->property(name)->effective_value();
    }

    platform::LibraryHandle module_ = nullptr;
};

TEST_F(PanelTest, F9ShowsThePanelAtTheRightEdgeListingTheNodes) {
    RectanglePropertyHolder bound("root/menu/play", {0, 0}, {1, 1}, false);
    open();
    // With the panel's width of 320, a left edge at 480 puts its right edge at 800.
    EXPECT_EQ(panel().position(), (Point2<int>{480, 0}));
    EXPECT_EQ(wm_.GetChildren().back(), root()) << "the topmost top-level widget";
    // Common nodes first, then the language ones, each by path; "*" marks
    // the node with holders.
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id),
              (Lines{L"root/shared", L"root/bugs", L"*root/menu/play", L"root/menu/quit"}));
    frame();
    EXPECT_NE(area_.at(500, 100), 0xFF000000u) << "the panel is drawn";
    // A screen that comes later goes behind it at the next frame.
    qv_test::Below later;
    wm_.AddWidget(static_cast<Velk::Widget*>(later.widget()));
    frame();
    EXPECT_EQ(wm_.GetChildren().back(), root());
    // The manager holds a plain pointer to the widget, so it is taken out before later goes out of
    // scope.
    wm_.RemoveWidget(static_cast<Velk::Widget*>(later.widget()));

    // The filter leaves the paths that contain its text.
    click(panel().filter(), 5, 5);
    type(L"menu");
    frame();
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id),
              (Lines{L"*root/menu/play", L"root/menu/quit"}));
    // The characters are added to those already typed, which makes the filter "menu/q".
    type(L"/q");
    frame();
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id), (Lines{L"root/menu/quit"}));

    // A second F9 hides it; the library was looked for once.
    key(kF9);
    EXPECT_FALSE(panel_in_manager());
    EXPECT_TRUE(property_wnd().is_available());
}

TEST_F(PanelTest, SelectingListsThePropertiesAndEnterSetsTheValue) {
    Control play("root/menu/play");
    wm_.AddWidget(static_cast<Velk::Widget*>(play.widget()));
    open();
    click_line(PropertyPanel::nodes_id, L"*root/menu/play");
    frame();
    ASSERT_EQ(window().selection()->size(), 1u);
    EXPECT_EQ(panel().lines(PropertyPanel::properties_id),
              (Lines{L"position [position] = 30; 40", L"dimensions [dimensions] = 60; 20",
                     L"align = left"}))
        << "the bound control's holder records the types it reads";
    // Ctrl+click adds a node and removes it again.
    wm_.KeyDown(17);
    // With Ctrl down a click toggles the node in the selection instead of replacing it: the count
    // goes from 1 to 2 and back to 1.
    click_line(PropertyPanel::nodes_id, L"root/menu/quit");
    EXPECT_EQ(window().selection()->size(), 2u);
    click_line(PropertyPanel::nodes_id, L"root/menu/quit");
    EXPECT_EQ(window().selection()->size(), 1u);
    wm_.KeyUp(17);

    click_line(PropertyPanel::properties_id, L"position [position] = 30; 40");
    EXPECT_EQ(panel().value_field()->GetText(), L"30; 40");
    enter_value(L"10; 20");
    frame();
    // The value goes from the field into the node and on to the control bound to it, which moves
    // without being told by the test.
    EXPECT_EQ(play.position(), (Point2<int>{10, 20}));
    EXPECT_EQ(panel().lines(PropertyPanel::properties_id).front(), L"position [position] = 10; 20");
    wm_.RemoveWidget(static_cast<Velk::Widget*>(play.widget()));
}

TEST_F(PanelTest, AStaticTextIsDrawnAgainInTheFontAndColourEnteredForIt) {
    tavik::test::SkinFiles skin(path("skin"));
    skin.add_sys_font("small", "Sans", 10);
    skin.add_sys_font("large", "Sans", 24);
    set_static_text_property_binding(true);
    {
        // At 30, 40 and 60 x 20, the node's place and size.
        StaticText text("root/menu/play");
        text.set_text(L"Hi");
        wm_.AddWidget(static_cast<Velk::Widget*>(text.widget()));
        // Columns of the text's box that hold a pixel the test wants.
        auto columns = [this](auto wanted) {
            int n = 0;
            for (int x = 30; x < 90; ++x)
                for (int y = 40; y < 60; ++y)
                    if (wanted(area_.at(x, y))) {
                        // A column counts once however many of its pixels match, so the result
                        // lies between 0 and 60 and follows the width of the drawn text, not its
                        // height.
                        ++n;
                        break;
                    }
            return n;
        };
        // Any share of red without blue passes, because smoothed glyph edges are mixed with the
        // black backdrop: 0xFF800000 counts, 0xFF000000 does not. This works only while the
        // backdrop has no colour of its own.
        auto reddish = [](uint32_t p) { return (p >> 16 & 0xFF) > 0 && (p & 0xFF) == 0; };
        auto bluish = [](uint32_t p) { return (p & 0xFF) > 0 && (p >> 16 & 0xFF) == 0; };
        frame();
        EXPECT_EQ(columns([](uint32_t p) { return p != 0xFF000000u; }), 0) << "no font yet";

        open();
        choose(L"*root/menu/play", L"font");
        enter_value(L"small");
        choose(L"*root/menu/play", L"color");
        enter_value(L"255; 0; 0");
        frame();
        const int small = columns(reddish);
        // Also guards the comparison further down, which a count of zero would make almost
        // meaningless.
        EXPECT_GT(small, 4);

        choose(L"*root/menu/play", L"font");
        enter_value(L"large");
        frame();
        const int large = columns(reddish);
        // Going from size 10 to 24 has to widen the text by more than half: with 10 columns
        // before, at least 16 are needed now.
        EXPECT_GT(large, small * 3 / 2) << "the larger font is drawn";

        choose(L"*root/menu/play", L"color");
        enter_value(L"0; 0; 255");
        frame();
        EXPECT_EQ(columns(reddish), 0);
        // Only the colour changed, so the same glyphs must cover exactly as many columns as
        // before.
        EXPECT_EQ(columns(bluish), large);
        wm_.RemoveWidget(static_cast<Velk::Widget*>(text.widget()));
    }
    // The block above has already destroyed the text, so the global switch is turned off when no
    // static text of this test depends on it.
    set_static_text_property_binding(false);
}

TEST_F(PanelTest, ChooseOffersAListSelectersItems) {
    // The blanks around "center" are there on purpose: the list must offer the items trimmed. The
    // selecter is registered globally and goes away in TearDown.
    tavik::properties::set_property_value_selecter(
        "root/menu/play", "align", tavik::properties::make_strings_selecter("left; center ;right"));
    open();
    choose(L"root/menu/play", L"dimensions");
    EXPECT_TRUE(panel().choose_button()->disabled) << "no selecter for dimensions";
    choose(L"root/menu/play", L"align");
    ASSERT_FALSE(panel().choose_button()->disabled);
    click(panel().choose_button(), 5, 5);
    EXPECT_EQ(panel().lines(PropertyPanel::choices_id), (Lines{L"left", L"center", L"right"}));
    click_line(PropertyPanel::choices_id, L"center");
    EXPECT_EQ(value("root/menu/play", "align"), "center");
    EXPECT_FALSE(panel().list(PropertyPanel::choices_id)->visible);
}

TEST_F(PanelTest, ChooseRunsAPositionSelecterOnTheGameArea) {
    tavik::properties::set_property_value_selecter("root/bugs", "pos_1",
                                                   make_position_selecter({0, 0}, "", true));
    open();
    choose(L"root/bugs", L"pos_1");
    // Counted with the panel shown. During a selection the panel is out and the selecter's control
    // is in.
    const std::size_t widgets = wm_.GetChildren().size();
    click(panel().choose_button(), 5, 5);
    EXPECT_FALSE(panel_in_manager()) << "every click goes to the selecter";
    // The selecter was made with the origin 0, 0, so the clicked point is stored unchanged.
    click(300, 200);
    frame();
    EXPECT_EQ(value("root/bugs", "pos_1"), "300; 200");
    EXPECT_TRUE(panel_in_manager()) << "the panel comes back";
    EXPECT_EQ(wm_.GetChildren().size(), widgets) << "the selecter's control left";

    // Escape finishes without a value.
    click(panel().choose_button(), 5, 5);
    wm_.KeyDown(27);
    frame();
    EXPECT_EQ(value("root/bugs", "pos_1"), "300; 200");
    EXPECT_TRUE(panel_in_manager());

    // F9 during a selection stops it; the next F9 shows the panel again.
    click(panel().choose_button(), 5, 5);
    key(kF9);
    // Panel and selecter's control are both out now, hence one fewer than at the count. If the
    // control had stayed behind, the number would equal widgets.
    EXPECT_EQ(wm_.GetChildren().size(), widgets - 1);
    key(kF9);
    frame();
    EXPECT_TRUE(panel_in_manager());
}

// A red square of the given size.
class Square : public PreviewDrawable {
public:
    explicit Square(int side) : side_(side) {}
    Point2<int> position() override { return {0, 0}; }
    tavik::math::Dimensions2<int> size() override { return {side_, side_}; }
    void draw(Velk::Graphics& g) override {
        g.SetColor(Velk::Color(255, 0, 0));
        g.FillRect(0, 0, side_, side_);
    }

private:
    int side_;
};

TEST_F(PanelTest, APropertysPreviewShowsUnderTheValueField) {
    make_property_wnd_info().add_entry("root/menu/play", "align", kLangPropertyManagerId,
                                       std::make_shared<Square>(10), 1);
    // A negative side gives a width and height below zero, the case of a picture without any area.
    make_property_wnd_info().add_entry("root/menu/play", "dimensions", kLangPropertyManagerId,
                                       std::make_shared<Square>(-5), 1);
    open();
    choose(L"root/menu/play", L"align");
    ASSERT_NE(panel().preview(), nullptr);
    EXPECT_EQ(panel().preview()->GetWidth(), 10);
    frame();
    const Velk::Point field = panel().value_field()->GetAbsPos();
    // The preview starts 4 pixels below the save button, which itself lies under the value field.
    const int top = panel().save_button()->GetAbsPos().y + panel().save_button()->height + 4;
    EXPECT_GT(top, field.y);
    EXPECT_EQ(area_.at(field.x + 5, top + 5), 0xFFFF0000u);
    // The square is 10 wide from the field's left edge, so x + 5 falls inside it and x + 15 beside
    // it.
    EXPECT_NE(area_.at(field.x + 15, top + 5), 0xFFFF0000u);

    // An empty picture shows nothing.
    choose(L"root/menu/play", L"dimensions");
    EXPECT_EQ(panel().preview(), nullptr);
    frame();
    EXPECT_NE(area_.at(field.x + 5, top + 5), 0xFFFF0000u);
    // The entries are global and keep the squares alive through shared pointers, so the test drops
    // them itself.
    destroy_property_wnd_info();
}

TEST_F(PanelTest, SaveAllWritesOnlyWritableManagers) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        // A new selecter in each round makes the managers load the file again, with their files
        // open.
        make_selecter();
        if (!writable) // the program's start-up without the overlay setting
            property_manager_selecter()->close_files();
        const std::string before = read(path("lang.xml"));
        open();
        choose(L"root/menu/play", L"align");
        enter_value(L"right");
        click(panel().save_button(), 5, 5);
        // Both checks compare with writable: in the first round the file must change and contain
        // "right", in the second it must do neither.
        EXPECT_EQ(read(path("lang.xml")) != before, writable);
        EXPECT_EQ(read(path("lang.xml")).find("right") != std::string::npos, writable);
        key(kF9);
        // Puts "left" back for the next round's load. Otherwise the second round would find
        // "right" in the file without anything having been saved.
        write("lang.xml", before);
    }
}

TEST_F(PanelTest, ClicksInsideThePanelReachNoControlBelow) {
    open();
    click(600, 550);
    click(100, 100);
    // One entry for each click: false for the point inside the panel, true for the one to the left
    // of it.
    EXPECT_EQ(below_.presses, (std::vector<bool>{false, true}));
    // Keys go to the panel while its field has the focus.
    click(panel().filter(), 5, 5);
    type(L"bugs");
    frame();
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id), (Lines{L"root/bugs"}));
}

TEST_F(PanelTest, TheTitleBarMovesItAndTheCloseBoxHidesIt) {
    open();
    wm_.MouseMove(500, 5);
    wm_.MouseDown(500, 5, 1);
    frame();
    wm_.MouseMove(300, 105);
    frame();
    wm_.MouseUp(300, 105, 1);
    // The pointer went from 500, 5 to 300, 105, that is by -200 and +100, which takes the panel
    // from 480, 0 to 280, 100.
    EXPECT_EQ(panel().position(), (Point2<int>{280, 100}));
    // A point 8 pixels in from the right edge of the moved panel, 5 pixels below its top.
    click(280 + 320 - 8, 105);
    EXPECT_FALSE(panel_in_manager());
    // The close box takes out the panel while the bridge still counts as open, so it takes two
    // presses to see the panel again.
    EXPECT_TRUE(property_wnd().is_open()) << "the program is not told";
    key(kF9); // closes the bridge
    key(kF9);
    frame();
    EXPECT_EQ(panel().position(), (Point2<int>{280, 100})) << "shown where it was";
}

TEST_F(PanelTest, APopupSelectsAndShowsThePanelWhereItWas) {
    open();
    panel().set_position({100, 30});
    // Hides the panel, so the popup has to bring it back by itself.
    key(kF9);
    tavik::properties::Properties* quit = lang().find_properties("root/menu/quit").get();
    POINT screen{250, 120};
    // popup_at() takes screen coordinates. The panel must turn them back into the window's own, so
    // 250, 120 is expected again below, wherever the window stands on the screen.
    platform::ClientToScreen(window_.handle(), &screen);
    property_wnd().popup_at(quit, screen.x, screen.y);
    EXPECT_TRUE(panel_in_manager());
    EXPECT_EQ(panel().position(), (Point2<int>{100, 30}));
    EXPECT_EQ(window().popup_point(), (Point2<int>{250, 120}));
    EXPECT_EQ(*window().selection(), tavik::prop_wnd::NodeList{quit});
    frame();
    EXPECT_EQ(panel().lines(PropertyPanel::properties_id).front(), L"position = 30; 80");
}

TEST_F(PanelTest, RemovedNodesAndManagersLeaveTheSelection) {
    open();
    click_line(PropertyPanel::nodes_id, L"root/menu/quit");
    frame();
    lang().remove_properties("root/menu/quit");
    // Checked before any frame, because the selection holds plain pointers to nodes and must let
    // go of a node during its removal. The lists may wait for the next update.
    EXPECT_TRUE(window().selection()->empty());
    frame();
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id),
              (Lines{L"root/shared", L"root/bugs", L"root/menu/play"}));
    EXPECT_TRUE(panel().lines(PropertyPanel::properties_id).empty());

    click_line(PropertyPanel::nodes_id, L"root/menu/play");
    // The whole language tree goes at once, which leaves only the common node to list.
    property_manager_selecter()->unregister_property_manager(kLangPropertyManagerId);
    EXPECT_TRUE(window().selection()->empty());
    frame();
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id), (Lines{L"root/shared"}));
}

TEST_F(PanelTest, NodesAndHoldersChangingOnAnotherThread) {
    open();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            lang().create_properties("root/late/n" + std::to_string(i));
            // Binds to the node and lets go at the end of each pass, so the node gains and loses
            // its mark 200 times while the main thread updates the panel.
            tavik::properties::PropertyHolder holder(&lang(), "root/menu/quit");
        }
        done = true;
    });
    while (!done)
        wm_.UpdateWidgets();
    worker.join();
    // The worker may have made its last changes after the final update in the loop, so one more is
    // needed after the join.
    wm_.UpdateWidgets();
    const Lines lines = panel().lines(PropertyPanel::nodes_id);
    // The four nodes from the files plus 200 new ones. Asserted first because fixed positions are
    // read next.
    ASSERT_EQ(lines.size(), 204u);
    // New nodes follow in the callback's order; every holder is released.
    EXPECT_EQ(lines[4], L"root/late/n0");
    EXPECT_EQ(lines.back(), L"root/late/n199");
    EXPECT_EQ(lines[3], L"root/menu/quit");
}

TEST_F(PanelTest, HugeValuesAndManyNodesAreListedCut) {
    // 1 << 20 makes a value of 1048576 characters.
    const std::string huge(1 << 20, 'x');
    lang().find_properties("root/menu/play")->property("align")->set_value(huge);
    for (int i = 0; i < 10000; ++i)
        lang().create_properties("root/many/n" + std::to_string(i));
    open();
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id).size(), 10004u);
    // These nodes existed before the panel opened, so they are sorted by path: "root/many" comes
    // before "root/menu", which leaves quit last. Nodes added while the panel is open go to the
    // end instead.
    EXPECT_EQ(panel().lines(PropertyPanel::nodes_id).back(), L"root/menu/quit");
    choose(L"root/menu/play", L"align");
    const Lines lines = panel().lines(PropertyPanel::properties_id);
    // The attribute align is the last one of its node, so its line closes the list.
    const std::wstring& line = lines.back();
    EXPECT_EQ(line.rfind(L"align = xxx", 0), 0u);
    EXPECT_LT(line.size(), 100u) << "cut at the list's width";
    EXPECT_EQ(panel().value_field()->GetText().size(), huge.size()) << "the field holds it whole";
    frame();
}

TEST_F(PanelTest, ShutdownTakesThePanelOutBeforeTheLibraryGoes) {
    open();
    // Kept only to compare addresses. The widget may no longer exist after the next call, so the
    // pointer must not be dereferenced.
    const Velk::Widget* shown = root();
    destroy_property_wnd();
    for (const Velk::Widget* w : wm_.GetChildren())
        EXPECT_NE(w, shown);
    // Asking the window is still possible here because module_ keeps the library loaded after the
    // bridge is gone.
    EXPECT_EQ(window().panel(), nullptr);
    EXPECT_EQ(window().callback(), nullptr);
}

} // namespace
