// Property holders, text conversions, value updaters and property views.
#include <gtest/gtest.h>

#include "property_fixture.h"
#include "velk/text/Font.h"
#include "wendle/properties/PropertyHolder.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"

using namespace tavik::properties;
using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::math::Vector2;
using tavik::wendle::WendlePropertyHolder;

namespace {

class HolderTest : public PropertyTest {
protected:
    // make_selecter() comes before the two managers are fetched. The fixture keeps plain pointers
    // and fetches them again for each test.
    void SetUp() override {
        PropertyTest::SetUp();
        make_selecter();
        lang_ = tavik::wendle::language_property_manager();
        common_ = tavik::wendle::common_property_manager();
    }

    // Creates the node or the property where it is missing. It looks at own properties only, so a
    // value inherited from a base is hidden by a new one and not overwritten in the base.
    void set(PropertyManager* m, const std::string& path, const std::string& name,
             const std::string& value) {
        PropertiesPtr node = m->find_properties(path);
        if (!node)
            node = m->create_properties(path);
        if (PropertyPtr p = node->own_property(name))
            p->set_value(value);
        else
            node->add_property(std::make_shared<Property>(name, value));
    }

    PropertyManager* lang_ = nullptr;
    PropertyManager* common_ = nullptr;
};

TEST(TextValues, NumberListsFollowTheStreamRules) {
    // After each number one non-blank character is swallowed as the separator, whatever it is. In
    // "10 20" that is the 2, which leaves 0 as the second number; in "10.5; 20" it is the point,
    // so 5 becomes a number of its own.
    const struct {
        const char* text;
        std::vector<int> numbers;
    } cases[] = {
        {"10; 20", {10, 20}},
        {"10;20", {10, 20}},
        {"10,20", {10, 20}},
        {"10 20", {10, 0}},
        {"10.5; 20", {10, 5, 20}},
        {"  -3 ;+4;", {-3, 4}},
        {"5", {5}},
        {"", {}},
        {"abc", {}},
        {"1; x; 3", {1}},
        {"1; 99999999999; 3", {1}},
    };
    // A part that is no number, or one too large for an int, ends the list and keeps what came
    // before: "1; 99999999999; 3" gives just the 1. A trailing separator adds nothing.
    for (const auto& c : cases)
        EXPECT_EQ(read_number_list(c.text), c.numbers) << c.text;
}

TEST(TextValues, IntegersAndFloatsReadLikeTheCLibrary) {
    EXPECT_EQ(text_to_int("12abc"), 12);
    EXPECT_EQ(text_to_int("  -7"), -7);
    EXPECT_EQ(text_to_int("abc"), 0);
    // A single integer out of range is held at the nearest limit, unlike in a number list, where
    // it ends the reading.
    EXPECT_EQ(text_to_int("99999999999"), INT32_MAX);
    EXPECT_EQ(text_to_int("-99999999999"), INT32_MIN);
    EXPECT_FLOAT_EQ(text_to_float("1.5x"), 1.5f);
    // The comma is no decimal point here, so reading stops after the 2.
    EXPECT_FLOAT_EQ(text_to_float(" 2,5"), 2.0f);
    EXPECT_EQ(text_to_float("none"), 0.0f);
    EXPECT_EQ(float_to_text(1.3f), "1.3");
    EXPECT_EQ(float_to_text(0.032f), "0.032");
    // Six significant digits are written, so a larger float loses its last digits and does not
    // read back as the same number.
    EXPECT_EQ(float_to_text(1234567.0f), "1.23457e+06");
}

TEST_F(HolderTest, AMissingPropertyIsCreatedWithTheDefault) {
    WendlePropertyHolder holder("root/waves/wave.00001", false);
    // Saving first clears the modified flag, so the check below can only be met by the getter
    // creating the property.
    lang_->save();
    EXPECT_EQ(holder.get_int("groups_count", 10), 10);
    EXPECT_EQ(holder.properties()->own_property("groups_count")->effective_value(), "10");
    EXPECT_TRUE(holder.properties()->own_property("groups_count")->has_default());
    EXPECT_TRUE(lang_->is_modified());
    // The default counts only while the property is missing; the stored 10 now wins over the 20.
    EXPECT_EQ(holder.get_int("groups_count", 20), 10);
    EXPECT_FLOAT_EQ(holder.get_float("speed", 1.3f), 1.3f);
    EXPECT_EQ(holder.properties()->own_property("speed")->effective_value(), "1.3");
    EXPECT_TRUE(holder.get_bool("on", true));
    EXPECT_EQ(holder.properties()->own_property("on")->effective_value(), "true");
}

TEST_F(HolderTest, TypedGettersReadTheirTexts) {
    WendlePropertyHolder holder("root/n", false);
    set(lang_, "root/n", "b1", "True");
    set(lang_, "root/n", "b2", "1");
    set(lang_, "root/n", "p1", "5");
    set(lang_, "root/n", "p2", "5; 6; 7");
    set(lang_, "root/n", "c1", "300; 0; 0; 128");
    set(lang_, "root/n", "c2", "255; 0; 0");
    set(lang_, "root/n", "c3", "1; 2");
    set(lang_, "root/n", "d", "40;30");
    // Neither "True" nor "1" reads as true, and the default of true does not step in, because the
    // property exists.
    EXPECT_FALSE(holder.get_bool("b1", true));
    EXPECT_FALSE(holder.get_bool("b2", true));
    // A text with too few numbers gives zeros and not the default (1, 1). With too many, the first
    // two are used.
    EXPECT_EQ(holder.get_position("p1", {1, 1}), Point2<int>(0, 0));
    EXPECT_EQ(holder.get_position("p2", {1, 1}), Point2<int>(5, 6));
    // The getter keeps 300 as it is, while the updaters cut colour parts to eight bits. Three
    // numbers get the alpha 255.
    EXPECT_EQ(holder.get_color("c1", {}), Velk::Color(300, 0, 0, 128));
    EXPECT_EQ(holder.get_color("c2", {}), Velk::Color(255, 0, 0, 255));
    // Two numbers are too few for a colour: the result is opaque black, with neither the 1 and 2
    // nor the default taken over.
    EXPECT_EQ(holder.get_color("c3", {9, 9, 9, 9}), Velk::Color(0, 0, 0, 255));
    EXPECT_EQ(holder.get_dimensions("d", {}), Dimensions2<int>(40, 30));
    EXPECT_EQ(holder.get_offset("o", {-2, 3}), Vector2<int>(-2, 3));
    EXPECT_EQ(holder.properties()->own_property("o")->effective_value(), "-2; 3");
    holder.get_color("c4", {1, 2, 3, 4});
    EXPECT_EQ(holder.properties()->own_property("c4")->effective_value(), "1; 2; 3; 4");
}

TEST_F(HolderTest, UpdatersHearTheCurrentTextAndEveryChange) {
    WendlePropertyHolder holder("root/n", false);
    int count = 0;
    int notified = 0;
    // Registering announces the current text at once, so count is 3 before any change. With the
    // two changes below that makes three notifications; "abc" counts too, as it converts to 0.
    holder.get_int("count", 3, std::make_shared<ValueUpdater<int>>(&count, [&] { ++notified; }));
    EXPECT_EQ(count, 3);
    holder.properties()->own_property("count")->set_value("12abc");
    EXPECT_EQ(count, 12);
    holder.properties()->own_property("count")->set_value("abc");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(notified, 3);

    Point2<int> point(1, 1);
    notified = 0;
    holder.get_position("pos", {4, 5},
                        std::make_shared<ValueUpdater<Point2<int>>>(&point, [&] { ++notified; }));
    EXPECT_EQ(point, Point2<int>(4, 5));
    // The position updater refuses three numbers, leaving the point and the notification count
    // alone. The getter is laxer and reads the same text as (5, 6).
    holder.properties()->own_property("pos")->set_value("5; 6; 7");
    EXPECT_EQ(point, Point2<int>(4, 5));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(holder.get_position("pos", {}), Point2<int>(5, 6));
}

TEST(ValueUpdaters, ColoursAreCutToEightBits) {
    Velk::Color color(1, 1, 1, 1);
    ValueUpdater<Velk::Color> value(&color);
    // The low eight bits are kept: 300 - 256 = 44, and -1 becomes 255 further down.
    value.update("300; 0; 0");
    EXPECT_EQ(color, Velk::Color(44, 0, 0, 255));
    value.update("1; 2; 3; 4; 5");
    EXPECT_EQ(color, Velk::Color(44, 0, 0, 255)) << "five numbers are ignored";
    value.update("-1; 2; 3; 4");
    EXPECT_EQ(color, Velk::Color(255, 2, 3, 4));

    std::vector<Velk::Color> set;
    // Unlike the updater above, which writes to a variable, the setter form accepts five numbers
    // and passes on the first four. "1; 2" is too short and causes no call, so two colours are
    // recorded from three texts; 256 is cut to 0.
    PropertyValueUpdater<const Velk::Color&> setter(
        [&](const Velk::Color& c) { set.push_back(c); });
    setter.update("1; 2; 3; 4; 5");
    setter.update("1; 2");
    setter.update("256; 2; 3");
    EXPECT_EQ(set, (std::vector<Velk::Color>{{1, 2, 3, 4}, {0, 2, 3, 255}}));
}

TEST(ValueUpdaters, SettersTakeConvertedValues) {
    // One log for the four setters also fixes their order. The lone "3" is no size and leaves no
    // entry, and "TRUE" is heard as false.
    std::vector<std::string> heard;
    PropertyValueUpdater<const std::string&> text(
        [&](const std::string& s) { heard.push_back(s); });
    PropertyValueUpdater<float> number([&](float f) { heard.push_back(std::to_string(f)); });
    PropertyValueUpdater<const Dimensions2<int>&> size(
        [&](const Dimensions2<int>& d) { heard.push_back(std::to_string(d.width * d.height)); });
    PropertyValueUpdater<bool> flag([&](bool b) { heard.push_back(b ? "yes" : "no"); });
    text.update("a b");
    number.update("2.5");
    size.update("3; 4");
    size.update("3");
    flag.update("TRUE");
    EXPECT_EQ(heard, (std::vector<std::string>{"a b", "2.500000", "12", "no"}));

    // Without a language skin no font exists.
    std::shared_ptr<Velk::Font> font = std::make_shared<Velk::Font>();
    ValueUpdater<std::shared_ptr<Velk::Font>> fonts(&font);
    // The pointer starts out set, so a null afterwards proves that the update replaced it.
    fonts.update("font_id");
    EXPECT_EQ(font, nullptr);
}

TEST_F(HolderTest, AGetterWithAnEmptySetterRaisesAfterCreatingTheProperty) {
    WendlePropertyHolder holder("root/n", false);
    // The property is stored before its updater is called, so the error leaves a usable property
    // with the default text behind.
    try {
        holder.get_int("x", 5, std::make_shared<PropertyValueUpdater<int>>());
        FAIL() << "no error";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    ASSERT_NE(holder.properties()->own_property("x"), nullptr);
    EXPECT_EQ(holder.properties()->own_property("x")->effective_value(), "5");
    // A refused text raises nothing.
    PropertyValueUpdater<const Point2<int>&> empty;
    // The text is checked before the function is called: "1" is dropped as half a point, and only
    // "1; 2" reaches the empty function.
    EXPECT_NO_THROW(empty.update("1"));
    EXPECT_THROW(empty.update("1; 2"), tavik::BadFunctionCall);
}

TEST_F(HolderTest, HolderRegistrationsGoWithTheHolder) {
    int value = 0;
    {
        WendlePropertyHolder holder("root/n", false);
        holder.get_int("x", 1, std::make_shared<ValueUpdater<int>>(&value));
        // The same target registered twice counts as two registrations; both must go with the
        // holder, because the updaters keep a plain pointer to value.
        holder.get_int("x", 1, std::make_shared<ValueUpdater<int>>(&value));
        EXPECT_EQ(holder.properties()->listener_count("x"), 2u);
    }
    EXPECT_EQ(lang_->find_properties("root/n")->listener_count("x"), 0u);
    lang_->find_properties("root/n")->own_property("x")->set_value("9");
    EXPECT_EQ(value, 1);
}

TEST_F(HolderTest, LinkedHoldersReadTheStyleAndHearItsChanges) {
    set(lang_, "root/button_styles/shop", "normal_font", "f1");
    set(lang_, "root/buttons/ok", "button_style", "root/button_styles/shop");
    WendlePropertyHolder button("root/buttons/ok", false);
    // The link text already exists on the button, so the empty default is not used. The style's
    // node becomes a base of the button's node.
    std::shared_ptr<WendlePropertyHolder> style = make_linked_holder(button, "button_style", "");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->path(), "root/button_styles/shop");
    std::string font;
    EXPECT_EQ(style->get_string("normal_font", "none",
                                std::make_shared<ValueUpdater<std::string>>(&font)),
              "f1");
    EXPECT_EQ(font, "f1");
    // The updater was handed to the style's holder but sits on the button's node, where it hears
    // changes of the style through the base.
    EXPECT_EQ(button.properties()->listener_count("normal_font"), 1u)
        << "registered on the parent's node";
    EXPECT_TRUE(button.properties()->own_property("button_style")->is_link());

    // A value the style lacks goes into the style, which the button inherits.
    EXPECT_EQ(style->get_string("sound_path", "s"), "s");
    EXPECT_EQ(button.properties()->own_property("sound_path"), nullptr);
    EXPECT_NE(button.properties()->property("sound_path"), nullptr);

    lang_->find_properties("root/button_styles/shop")->own_property("normal_font")->set_value("f2");
    EXPECT_EQ(font, "f2");

    // Pointing the link at a missing node takes the old base away. The updater hears nothing and
    // font keeps a value the button can no longer look up.
    button.properties()->own_property("button_style")->set_value("root/button_styles/none");
    EXPECT_EQ(font, "f2") << "nothing re-announced";
    EXPECT_EQ(button.properties()->property("normal_font"), nullptr);
}

TEST_F(HolderTest, ALinkToAMissingNodeCreatesIt) {
    WendlePropertyHolder button("root/buttons/b", false);
    // The button has no button_style yet, so the default is used: it becomes the property's text,
    // and the node it names is created.
    std::shared_ptr<WendlePropertyHolder> style =
        make_linked_holder(button, "button_style", "root/styles/new");
    ASSERT_NE(style, nullptr);
    EXPECT_NE(lang_->find_properties("root/styles/new"), nullptr);
    EXPECT_EQ(button.properties()->own_property("button_style")->effective_value(),
              "root/styles/new");
}

TEST_F(HolderTest, SelfAndMutualLinksAreRefused) {
    set(lang_, "root/self", "button_style", "root/self");
    WendlePropertyHolder self("root/self", false);
    EXPECT_EQ(make_linked_holder(self, "button_style", ""), nullptr);
    EXPECT_EQ(self.get_string("font", "s"), "s");
    // Switching the link away and back at run time must neither loop on the self link nor create
    // root/self2.
    self.properties()->own_property("button_style")->set_value("root/self2");
    self.properties()->own_property("button_style")->set_value("root/self");
    EXPECT_EQ(lang_->find_properties("root/self2"), nullptr);

    set(lang_, "root/a", "button_style", "root/b");
    set(lang_, "root/a", "font", "x");
    set(lang_, "root/b", "button_style", "root/a");
    WendlePropertyHolder a("root/a", false);
    WendlePropertyHolder b("root/b", false);
    // The order decides which link is refused: a takes b as its base first, so the link from b
    // back to a would close the ring.
    ASSERT_NE(make_linked_holder(a, "button_style", ""), nullptr);
    EXPECT_EQ(make_linked_holder(b, "button_style", ""), nullptr) << "a already derives from b";
    // The result is "y" and not the "x" of a, which shows that b inherits nothing from a.
    EXPECT_EQ(b.get_string("font", "y"), "y");
    b.properties()->own_property("button_style")->set_value("root/c");
    b.properties()->own_property("button_style")->set_value("root/a");
    EXPECT_EQ(a.get_string("font", "z"), "x");
    EXPECT_EQ(lang_->find_properties("root/c"), nullptr) << "a refused link creates no node";
}

TEST_F(HolderTest, ReadingThroughTheOtherGlobalManagerMovesTheProperty) {
    set(lang_, "root/a", "x", "7");
    set(lang_, "root/b", "x", "1");
    set(lang_, "root/b", "y", "2");
    // Both managers are saved first, so the flags checked below can only come from the move.
    common_->save();
    lang_->save();
    WendlePropertyHolder holder("root/a", true);
    // The property is missing in the common manager but present in the language manager, so it is
    // moved over with its value and the default "0" is not used.
    EXPECT_EQ(holder.get_string("x", "0"), "7");
    EXPECT_EQ(lang_->find_properties("root/a"), nullptr) << "its last property left";
    EXPECT_EQ(common_->find_properties("root/a")->own_property("x")->effective_value(), "7");
    EXPECT_TRUE(common_->is_modified());
    EXPECT_TRUE(lang_->is_modified());

    WendlePropertyHolder other("root/b", true);
    EXPECT_EQ(other.get_int("x", 0), 1);
    // Only x moves. The node stays in the language manager because y still lives there.
    ASSERT_NE(lang_->find_properties("root/b"), nullptr);
    EXPECT_EQ(lang_->find_properties("root/b")->own_property("x"), nullptr);
    EXPECT_NE(lang_->find_properties("root/b")->own_property("y"), nullptr);
}

TEST_F(HolderTest, ViewsRecordTheLastTypeRead) {
    WendlePropertyHolder holder("root/n", false);
    holder.get_int("x", 1);
    EXPECT_EQ(property_view("root/n", "x"), nullptr) << "no view holder";
    make_property_view_holder();
    // The property already exists as "1", so no value changes here; reading it is enough to set
    // the recorded type, and the later integer read replaces it.
    holder.get_string("x", "1");
    EXPECT_EQ(property_view("root/n", "x")->type_name(), "string");
    holder.get_int("x", 1);
    EXPECT_EQ(property_view("root/n", "x")->type_name(), "integer");
    holder.get_position("p", {});
    holder.get_color("c", {});
    holder.get_offset("o", {});
    EXPECT_EQ(property_view("root/n", "p")->type_name(), "position");
    EXPECT_EQ(property_view("root/n", "c")->type_name(), "color");
    EXPECT_EQ(property_view("root/n", "o")->type_name(), "string") << "offsets record no type";

    // With an unknown id the holder is bound to no node: it hands back the default, has an empty
    // path and records no view.
    WendlePropertyHolder unbound("unknown_id", "root/n");
    EXPECT_EQ(unbound.get_float("f", 2.5f), 2.5f);
    EXPECT_EQ(unbound.path(), "");
    EXPECT_EQ(property_view("root/n", "f"), nullptr);
}

} // namespace
