// The farm's day cycle between a town, its farm shop and the day: what the
// town sees each time it is shown again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shell/GameFlow.h"

namespace {

using tavik::quorvanel::DayCycle;

class DayCycleTest : public ::testing::Test {
protected:
    using Log = std::vector<std::string>;

    // The town is shown again; the returned log tells what followed.
    Log shown(bool on_farm = false) {
        log_.clear();
        cycle_.on_town_shown(
            on_farm, [this] { return news_; }, [this] { log_.push_back("shop"); });
        return log_;
    }

    Log log_;
    bool news_ = false;
    DayCycle cycle_{[this] { log_.push_back("day starts"); },
                    [this] { log_.push_back("day finished"); }};
};

TEST_F(DayCycleTest, ADayAskedForStartsWhenTheTownIsShownAndTheShopFollowsIt) {
    EXPECT_EQ(shown(), Log{}); // nothing asked for
    cycle_.request_day_start();
    cycle_.on_shop_closed(false);
    EXPECT_EQ(shown(), Log{"day starts"});
    // The day's screen closed: the town is shown again.
    EXPECT_EQ(shown(), (Log{"day finished", "shop"}));
    EXPECT_EQ(shown(), Log{}); // back from the shop: nothing follows
}

TEST_F(DayCycleTest, NewsOrALeftShopKeepTheShopClosedAfterTheDay) {
    cycle_.request_day_start();
    EXPECT_EQ(shown(), Log{"day starts"});
    news_ = true;
    EXPECT_EQ(shown(), Log{"day finished"});

    news_ = false;
    cycle_.request_day_start();
    EXPECT_EQ(shown(), Log{"day starts"});
    cycle_.on_shop_closed(true); // the player went back to the town
    EXPECT_EQ(shown(), Log{"day finished"});
}

TEST_F(DayCycleTest, AGameContinuedOnItsFarmEndsItsDayAtTheNextShowing) {
    EXPECT_EQ(shown(true), Log{});
    EXPECT_EQ(shown(false), Log{"day finished"});
    EXPECT_EQ(shown(false), Log{});
}

TEST_F(DayCycleTest, EmptyActionsAreSkipped) {
    DayCycle bare{{}, {}};
    int shops = 0;
    bare.request_day_start();
    bare.on_town_shown(
        false, [] { return false; }, [&shops] { ++shops; });
    bare.on_town_shown(
        false, [] { return false; }, [&shops] { ++shops; });
    EXPECT_EQ(shops, 1);
}

} // namespace
