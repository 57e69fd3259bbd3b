// Rectangle property holders over real property files and controls, the
// overlay's tracking of them, and the developer registries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "property_fixture.h"
#include "support/test_app.h"
#include "wendle/App.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/Settings.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/spots/BasicSpot.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/properties/ControlPropertyHolder.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"

using tavik::math::Dimensions2;
using tavik::math::Point2;
using namespace tavik::wendle;
using tavik::properties::PropertyManager;

namespace {

// Checks how holders tie a rectangle stored as text in a property manager to a control, a spot or
// nothing at all. Constructing a holder fills in missing properties; later writes go to the
// properties and from there to the control. The tests therefore compare the stored text, read by
// text(), with the position the object ends up with. Further tests cover visibility on stacked
// screens, the overlay's list of holders and listeners, and the developer registries, which exist
// just while cheats are enabled.
class RectangleHolderTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        make_selecter();
        lang_ = language_property_manager();
        common_ = common_property_manager();
    }
    void TearDown() override {
        set_visual_holders_manager(nullptr);
        PropertyTest::TearDown();
    }

    // Reads the manager directly, not through the holder, so a holder that merely remembers a
    // value would be caught.
    std::string text(PropertyManager* m, const std::string& path, const std::string& name) {
        auto node = m->find_properties(path);
        auto p = node ? node->property(name) : nullptr;
        return p ? p->effective_value() : "<none>";
    }

    PropertyManager* lang_ = nullptr;
    PropertyManager* common_ = nullptr;
};

// Counts the move notifications, which shows whether a write touched the control, and lets a test
// switch its editability.
class CountingControl : public Control {
public:
    using Control::Control;
    void on_moved() override { ++moves; }
    bool is_property_editable() override { return editable; }
    int moves = 0;
    bool editable = true;
};

TEST_F(RectangleHolderTest, HoldersFillMissingRectanglesWithTheirDefaults) {
    RectanglePropertyHolder plain("root/plain", false);
    EXPECT_EQ(text(lang_, "root/plain", "position"), "0; 0");
    EXPECT_EQ(text(lang_, "root/plain", "dimensions"), "50; 50");

    // A zero size is replaced by the default for that side alone: (0, 30) is stored as 50; 30. The
    // explicit id selects the common manager.
    RectanglePropertyHolder narrow("root/narrow", {3, 4}, {0, 30}, kCommonPropertyManagerId);
    EXPECT_EQ(text(common_, "root/narrow", "position"), "3; 4");
    EXPECT_EQ(text(common_, "root/narrow", "dimensions"), "50; 30");
    EXPECT_EQ(narrow.get_dimensions(), (Dimensions2<int>{50, 30}));
    EXPECT_EQ(narrow.current_position(), (Point2<int>{3, 4}));
    EXPECT_TRUE(narrow.is_shown());

    CountingControl kept;
    kept.set_position({10, 20});
    kept.set_dimensions({30, 40});
    kept.moves = 0;
    // This type takes a missing rectangle from the control, which stays where it is.
    PropertyControlHolder keeps(&kept, "root/kept", false);
    EXPECT_EQ(text(lang_, "root/kept", "position"), "10; 20");
    EXPECT_EQ(text(lang_, "root/kept", "dimensions"), "30; 40");
    EXPECT_EQ(kept.position(), (Point2<int>{10, 20}));

    CountingControl moved;
    moved.set_position({10, 20});
    moved.set_dimensions({30, 40});
    // This type does the opposite: the defaults are stored and the control is moved and resized to
    // them.
    ControlPropertyHolder moves(&moved, "root/moved");
    EXPECT_EQ(text(lang_, "root/moved", "position"), "0; 0");
    EXPECT_EQ(text(lang_, "root/moved", "dimensions"), "50; 50");
    EXPECT_EQ(moved.position(), (Point2<int>{0, 0}));
    EXPECT_EQ(moved.dimensions(), (Dimensions2<int>{50, 50}));

    CountingControl owner;
    BasicSpot spot, fixed_size;
    spot.set_rect(5, 5, 15, 15);
    fixed_size.set_rect(5, 5, 15, 15);
    PropertySpotHolder whole(&spot, &owner, "root/spot", false, false);
    // The first flag limits the holder to the position. The spot moves to (0, 0) but keeps its
    // size of 15 - 5 = 10 each way, where the other spot grows to 50.
    PropertySpotHolder position_only(&fixed_size, &owner, "root/only", true, false);
    EXPECT_EQ(spot.position(), (Point2<int>{0, 0}));
    EXPECT_EQ(spot.dimensions(), (Dimensions2<int>{50, 50}));
    EXPECT_EQ(fixed_size.position(), (Point2<int>{0, 0}));
    EXPECT_EQ(fixed_size.dimensions(), (Dimensions2<int>{10, 10}));
}

TEST_F(RectangleHolderTest, WritesMoveTheControlOnlyWhenTheTextChanges) {
    CountingControl c;
    PropertyControlHolder holder(&c, "root/c", {7, 8}, {20, 20}, false);
    // Construction may already have moved the control, so counting starts after it.
    c.moves = 0;
    // Writing the stored value again leaves the text as it is, so no move is reported.
    holder.set_position({7, 8});
    EXPECT_EQ(c.moves, 0);
    holder.set_position({9, -1});
    EXPECT_EQ(c.position(), (Point2<int>{9, -1}));
    EXPECT_EQ(text(lang_, "root/c", "position"), "9; -1");
    holder.set_dimensions({60, 10});
    EXPECT_EQ(c.dimensions(), (Dimensions2<int>{60, 10}));

    // A rectangle text with fewer than two numbers reads as (0, 0).
    lang_->find_properties("root/c")->property("dimensions")->set_value("12");
    EXPECT_EQ(holder.get_dimensions(), (Dimensions2<int>{0, 0}));
}

TEST_F(RectangleHolderTest, AHolderWhoseNodeIsGoneAnswersDefaultsAndWritesNothing) {
    RectanglePropertyHolder holder("root/gone", {5, 6}, {70, 80}, false);
    // The holder outlives its node here, so it has to notice the loss at each read and write.
    lang_->remove_properties("root/gone");
    EXPECT_EQ(holder.get_position(), (Point2<int>{0, 0}));
    EXPECT_EQ(holder.get_dimensions(), (Dimensions2<int>{50, 50}));
    // Writes must not bring the node back, which the last check confirms.
    holder.set_position({1, 1});
    holder.set_dimensions({2, 2});
    EXPECT_EQ(lang_->find_properties("root/gone"), nullptr);
}

TEST_F(RectangleHolderTest, ASpotHolderIsAtTheControlPlusTheSpotOffset) {
    Control parent;
    parent.set_position({100, 50});
    Control child(&parent, "");
    child.set_position({10, 10});
    BasicSpot spot;
    PropertySpotHolder holder(&spot, &child, "root/s", true, {3, 4}, {10, 10},
                              kLangPropertyManagerId);
    // Parent, child and spot offset add up: 100 + 10 + 3 = 113 and 50 + 10 + 4 = 64.
    EXPECT_EQ(holder.current_position(), (Point2<int>{113, 64}));
    PropertyControlHolder control_holder(&child, "root/child", false);
    EXPECT_EQ(control_holder.current_position(), (Point2<int>{110, 60}));
}

TEST_F(RectangleHolderTest, ControlHoldersAreShownOnlyOnTheTopScreen) {
    qv_test::LayerApp app;
    ScreenSystem& screens = *app.screen_system();
    auto below = std::make_shared<BasicScreen>();
    auto above = std::make_shared<BasicScreen>();
    screens.switch_to(below);
    // The screen system is advanced after each change to the stack, so the checks see the change
    // in effect.
    screens.calculate();
    CountingControl c(below->control(), "");
    PropertyControlHolder holder(&c, "root/c", false);
    ControlPropertyHolder editable(&c, "root/e");
    // The holder does not own its spot, so the unique_ptr on the next line takes over the
    // deletion.
    PropertySpotHolder spot_holder(new BasicSpot, &c, "root/s", true, false);
    std::unique_ptr<BasicSpot> spot(spot_holder.spot());
    EXPECT_TRUE(holder.is_shown());
    EXPECT_TRUE(editable.is_shown());
    EXPECT_TRUE(spot_holder.is_shown());
    // Being on the top screen is not enough for this type: the control must also allow editing.
    c.editable = false;
    EXPECT_FALSE(editable.is_shown());
    c.editable = true;

    screens.push(above);
    screens.calculate();
    EXPECT_FALSE(holder.is_shown());
    EXPECT_FALSE(editable.is_shown());
    EXPECT_FALSE(spot_holder.is_shown());
    screens.pop(above.get());
    screens.calculate();
    EXPECT_TRUE(holder.is_shown());
    // A hidden control hides its holder even on the top screen.
    c.hide();
    EXPECT_FALSE(holder.is_shown());
    screens.clear();
}

// Needs no handlers of its own, as the test looks just at its lifetime and the Control state it
// reports.
class Listener : public WendleVisualHoldersEventListener {};

TEST_F(RectangleHolderTest, TheOverlayTracksHoldersFromBindingToDestruction) {
    // Bound before an overlay is registered, so it must not turn up in the overlay's list.
    RectanglePropertyHolder before("root/before", false);
    WendleVisualHoldersManager overlay;
    set_visual_holders_manager(&overlay);
    EXPECT_TRUE(overlay.holders().empty());

    auto a = std::make_unique<RectanglePropertyHolder>("root/a", false);
    RectanglePropertyHolder b("root/b", false);
    ASSERT_EQ(overlay.holders().size(), 2u);
    EXPECT_EQ(overlay.holders()[0], a.get());

    // Set before the listener is added, to show that a late listener still reports the held key.
    overlay.set_control_down(true);
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<Listener> watch = listener;
    overlay.add_listener(a.get(), listener);
    // Adding the same listener again must not store it twice.
    overlay.add_listener(a.get(), listener);
    EXPECT_TRUE(listener->control_down());
    EXPECT_EQ(overlay.listeners(a.get())->size(), 1u);
    // The overlay shares ownership, so the listener survives the loss of the test's own pointer.
    listener.reset();
    EXPECT_FALSE(watch.expired());

    // Adding a holder already in the list moves it to the end, the top, without duplicating it.
    overlay.add_holder(a.get()); // to the top
    EXPECT_EQ(overlay.holders().back(), a.get());
    // Destroying the holder removes it from the list and releases its listeners, which ends the
    // last ownership.
    a.reset();
    EXPECT_EQ(overlay.holders(), (std::vector<RectanglePropertyHolderBase*>{&b}));
    EXPECT_TRUE(watch.expired());
}

class RegistryTest : public RectangleHolderTest {
protected:
    // The setting is written first and init_values() follows, so that the values are set up again
    // with it in place.
    void set_cheats(bool on) {
        ConfigFile& app = application_config_file();
        app.set_bool("debug/@cheats_enabled", on);
        app.init_values();
    }
    // Turning cheats off writes an entry of its own, so the file is cleared once more afterwards.
    void TearDown() override {
        tavik::properties::destroy_developer_registries();
        application_config_file().clear();
        set_cheats(false);
        application_config_file().clear();
        RectangleHolderTest::TearDown();
    }
};

// The smallest selecter that can be created; the tests compare its identity and lifetime, not its
// answers.
class Chooser : public tavik::properties::StringListPropertyValueSelecter {
public:
    bool list_option_1() override { return false; }
    bool list_option_2() override { return false; }
    bool list_option_3() override { return true; }
    bool list_flag() override { return true; }
    int count() override { return 1; }
    const char* item(int) override { return "left"; }
};

TEST_F(RegistryTest, WithoutCheatsNothingIsMadeOrRecorded) {
    using namespace tavik::properties;
    set_cheats(false);
    EXPECT_FALSE(make_developer_registries());
    // Holders and setters must keep working without the registries and simply record nothing.
    WendlePropertyHolder holder("root/n", false);
    holder.get_int("count", 3);
    set_property_value_selecter("root/n", "align", std::make_shared<Chooser>());
    EXPECT_EQ(property_view_holder(), nullptr);
    EXPECT_EQ(property_value_selecters(), nullptr);
    EXPECT_EQ(property_wnd_style_holder(), nullptr);
    EXPECT_EQ(property_view("root/n", "count"), nullptr);
    EXPECT_EQ(property_value_selecter("root/n", "align"), nullptr);
    EXPECT_EQ(window_style("x"), nullptr);
    clear_property_value_selecters(); // harmless without a registry
}

TEST_F(RegistryTest, WithCheatsViewsAndSelectersAreRecorded) {
    using namespace tavik::properties;
    set_cheats(true);
    ASSERT_TRUE(make_developer_registries());
    ASSERT_NE(property_view_holder(), nullptr);
    ASSERT_NE(property_value_selecters(), nullptr);
    ASSERT_NE(property_wnd_style_holder(), nullptr);
    EXPECT_EQ(window_style("x"), nullptr);
    EXPECT_EQ(window_style("root/n", "x"), nullptr);

    WendlePropertyHolder holder("root/n", false);
    holder.get_string("count", "3");
    holder.get_int("count", 3);
    // The latest read decides the recorded type: reading as an integer replaces the string view,
    // and reading as a string puts it back.
    EXPECT_EQ(property_view("root/n", "count")->type_name(), "integer");
    holder.get_string("count", "3");
    EXPECT_EQ(property_view("root/n", "count")->type_name(), "string");
    // A rectangle holder records views for its two properties by being constructed, with no read
    // from the test.
    RectanglePropertyHolder rect("root/r", false);
    EXPECT_EQ(property_view("root/r", "position")->type_name(), "position");
    EXPECT_EQ(property_view("root/r", "dimensions")->type_name(), "dimensions");

    auto first = std::make_shared<Chooser>();
    std::weak_ptr<Chooser> watch = first;
    set_property_value_selecter("root/n", "align", first);
    first.reset();
    auto second = std::make_shared<Chooser>();
    // A second selecter for the same path and name replaces the first, and the registry lets go of
    // the old one.
    set_property_value_selecter("root/n", "align", second);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(property_value_selecter("root/n", "align"), second);
    EXPECT_EQ(property_value_selecter("root/n", "other"), nullptr);
    // Clearing empties the registry but keeps it alive, so it can still be asked for its contents.
    clear_property_value_selecters();
    EXPECT_TRUE(property_value_selecters()->empty());
    EXPECT_EQ(property_value_selecter("root/n", "align"), nullptr);
}

} // namespace
