// The start parameters of the language properties, and the value updaters
// that carry property texts into values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/common/CommonParam.h"
#include "game/common/PropertyUpdaters.h"
#include "game/session/game_fixture.h"

using namespace tavik::quorvanel;

namespace {

using StartParameters = game_test::GameTest;

} // namespace

// The parameters are one object for the whole process, so its binding to a game's properties must
// be made and released explicitly.
TEST_F(StartParameters, FollowTheLanguagePropertiesUntilReleased) {
    make_selecter();
    // Another test may have made (and released) the parameters before.
    CommonParam& param = CommonParam::instance();
    // Ties the object to the properties of this test's game; without it the changes below might
    // not reach it.
    param.rebind();
    const std::pair<const char*, const char*> defaults[] = {{"gold_at_start", "0"},
                                                            {"vegetations_at_start", ""},
                                                            {"water_at_start", "5"},
                                                            {"bouquet_price_k", "1.3"}};
    for (const auto& [name, value] : defaults) {
        const auto p = property(tavik::wendle::kLangPropertyManagerId, "root/common", name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->effective_value(), value) << name;
    }
    EXPECT_EQ(param.water_at_start(), 5);
    EXPECT_FLOAT_EQ(param.bouquet_price_k(), 1.3f);
    property(tavik::wendle::kLangPropertyManagerId, "root/common", "gold_at_start")
        ->set_value("250");
    property(tavik::wendle::kLangPropertyManagerId, "root/common", "vegetations_at_start")
        ->set_value("romashka; rose");
    EXPECT_EQ(param.gold_at_start(), 250);
    // The list is split at the semicolon, and the space after it does not become part of the
    // second name.
    EXPECT_EQ(param.vegetations_at_start(), (std::vector<std::string>{"romashka", "rose"}));
    param.release_binding();
    property(tavik::wendle::kLangPropertyManagerId, "root/common", "gold_at_start")
        ->set_value("999");
    // Releasing cuts the link but keeps the last value: 250 stays, and the later 999 is not seen.
    EXPECT_EQ(param.gold_at_start(), 250);
}

TEST(ValueUpdaters, ConvertAsTheCLibrary) {
    int value = 7;
    int changed = 0;
    const auto ints = tavik::properties::make_value_updater(&value, [&] { ++changed; });
    // Leading blanks are skipped and reading stops at the first character that is no digit, which
    // gives -12. A text without a number gives 0 and does not keep the old value. The callback
    // runs both times.
    ints->update(" -12abc");
    EXPECT_EQ(value, -12);
    ints->update("abc");
    EXPECT_EQ(value, 0);
    EXPECT_EQ(changed, 2);
    float f = 0;
    tavik::properties::make_value_updater(&f)->update("1e-2");
    EXPECT_EQ(f, 0.01f);

    // An updater around an empty function can be created. It fails only when update() tries to
    // call it.
    const auto empty =
        tavik::properties::make_property_value_updater<int>(std::function<void(int)>());
    try {
        empty->update("3");
        FAIL() << "no exception";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    int set = 0;
    tavik::properties::make_property_value_updater<int>([&](int v) { set = v; })->update("42x");
    EXPECT_EQ(set, 42);
}
