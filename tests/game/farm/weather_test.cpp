/*
 * Checks the weather factors without property managers, with managers that hold no weather data,
 * and with a language document that sets some factors. A factor that has no data is 1, so it
 * leaves a product unchanged. The factors are not a snapshot: a property set after the object was
 * built shows in the next call. Unknown list names and indexes outside 0 to 2 raise instead of
 * giving a neutral 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "field_fixture.h"
#include "game/farm/WeatherCoefficients.h"

using tavik::quorvanel::WeatherCoefficients;

namespace {

void expect_all(const WeatherCoefficients& w, float value) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.product(i), value);
        EXPECT_EQ(w.hungry(i), value);
        EXPECT_EQ(w.bug_arrive(i), value);
    }
}

// Returns the text of the raised exception, or a fixed text when nothing was raised, so one
// comparison covers both outcomes.
std::string what_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const tavik::Exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

} // namespace

TEST_F(FieldTest, WeatherWithoutDataChangesNothing) {
    WeatherCoefficients unbound; // no property managers at all
    expect_all(unbound, 1.0f);
    make_properties();
    WeatherCoefficients w;
    expect_all(w, 1.0f);
    // The defaults are created in the language tree.
    ASSERT_TRUE(tavik::wendle::property_manager("lang_property_manager_id")
                    ->find_properties("root/common/whether/rain"));
}

TEST_F(FieldTest, WeatherFactorsFollowTheirKindNodes) {
    make_properties({}, R"(<?xml version="1.0" encoding="utf-8"?>
<root><common><whether><sun hungry="2"/><rain product="0.5"/></whether></common></root>)");
    WeatherCoefficients w;
    // Index 0 is normal, 1 is sun and 2 is rain, so only hungry(1) sees the sun's 2.
    EXPECT_EQ(w.hungry(1), 2.0f);
    EXPECT_EQ(w.hungry(0), 1.0f);
    EXPECT_EQ(w.hungry(2), 1.0f);
    EXPECT_EQ(w.product(2), 0.5f);
    EXPECT_EQ(w.list("hungry")[1], 2.0f);

    set_property("lang_property_manager_id", "root/common/whether/normal", "bug_arrive", "3");
    EXPECT_EQ(w.bug_arrive(0), 3.0f);
    EXPECT_EQ(w.bug_arrive(1), 1.0f);
}

TEST_F(FieldTest, WeatherRejectsUnknownListsAndIndexes) {
    WeatherCoefficients w;
    EXPECT_EQ(what_of([&] { w.list("x"); }), "Unknown whether k type");
    EXPECT_EQ(what_of([&] { w.product(3); }), "invalid vector<T> subscript");
    EXPECT_EQ(what_of([&] { w.hungry(-1); }), "invalid vector<T> subscript");
    EXPECT_EQ(what_of([&] { w.bug_arrive(7); }), "invalid vector<T> subscript");
}
