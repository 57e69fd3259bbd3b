/*
 * Checks how the sound manager keeps its ids, volumes and pans while it reports itself as not
 * initialized. All steps share one manager and rely on their order: the id table is filled, one id
 * is freed and taken again, and then values are stored under an id in use.
 */
#include <gtest/gtest.h>

#include "velk/DSoundManager.h"

namespace {

TEST(DSoundManagerWithoutDevice, HandsOutEachIdOnceAndStoresVolumes) {
    Velk::DSoundManager sounds;
    EXPECT_FALSE(sounds.Initialized());
    EXPECT_TRUE(sounds.LoadSound(3, "data/x"));
    int id = -2;
    for (int expected = 0; expected < 512; ++expected) {
        // Id 3 was taken by name above, so the search for a free id has to step over it.
        if (expected == 3)
            continue;
        ASSERT_TRUE(sounds.LoadSoundInFreeId("data/s", id));
        ASSERT_EQ(id, expected);
    }
    // All 512 ids are in use now; the failed call also overwrites id with -1.
    EXPECT_FALSE(sounds.LoadSoundInFreeId("data/s", id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(sounds.GetFreeSoundId(), -1);
    sounds.ReleaseSound(7);
    EXPECT_EQ(sounds.LoadSound("data/t"), 7);

    EXPECT_TRUE(sounds.SetBaseVolume(5, 0.25));
    EXPECT_TRUE(sounds.SetBasePan(5, -300));
    // The last valid id is 511.
    EXPECT_FALSE(sounds.SetBaseVolume(512, 1.0));
    EXPECT_EQ(sounds.GetBaseVolume(5), 0.25);
    EXPECT_EQ(sounds.GetBasePan(5), -300);
    EXPECT_EQ(sounds.GetSoundInstance(5), nullptr);
    EXPECT_EQ(sounds.GetSoundMemorySize(5), 0u);
}

} // namespace
