// The experience levels: the table of the skills document and its continuation.
#include <gtest/gtest.h>

#include <vector>

#include "game/items/ExperienceLevels.h"

using tavik::quorvanel::ExperienceLevels;

TEST(ExperienceLevels, TableFromTheSkillsDocumentAndItsContinuation) {
    ExperienceLevels levels;
    levels.load();
    EXPECT_EQ(levels.thresholds(), (std::vector<int32_t>{100, 250, 450}));
    // Past the table the last step is repeated: 450 - 250 = 200, so level 4 starts at 650. For
    // 2147483647 the result is 3 + (2147483647 - 450) / 200 = 10737418.
    const std::pair<int32_t, int32_t> level_for[] = {
        {-5, 0}, {99, 0}, {100, 1}, {449, 2}, {450, 3}, {649, 3}, {650, 4}, {2147483647, 10737418}};
    for (const auto& [e, l] : level_for)
        EXPECT_EQ(levels.level_for(e), l) << e;
    // Levels below 1 need nothing, and a threshold too large for 32 bits stops at 2147483647
    // instead of wrapping.
    const std::pair<int32_t, int32_t> threshold_for[] = {
        {-1, 0}, {0, 0}, {1, 100}, {3, 450}, {4, 650}, {2147483647, 2147483647}};
    for (const auto& [l, t] : threshold_for)
        EXPECT_EQ(levels.threshold_for(l), t) << l;
    // The two stay inverse beyond the table.
    for (int32_t e : {450, 700, 1049, 5000}) {
        const int32_t l = levels.level_for(e);
        EXPECT_LE(levels.threshold_for(l), e);
        EXPECT_GT(levels.threshold_for(l + 1), e);
    }

    // The last step is 0 here, so there is no continuation: the level stays 2 and the threshold
    // stays 100.
    levels.set_thresholds({100, 100});
    EXPECT_EQ(levels.level_for(5000), 2);
    EXPECT_EQ(levels.threshold_for(9), 100);
    levels.set_thresholds({});
    EXPECT_EQ(levels.level_for(5000), 0);
    EXPECT_EQ(levels.threshold_for(3), 0);
    // A single entry is its own step: levels start at 50, 100 and 150, so 175 is level 3.
    levels.set_thresholds({50});
    EXPECT_EQ(levels.level_for(175), 3);
    EXPECT_EQ(levels.threshold_for(3), 150);
}
