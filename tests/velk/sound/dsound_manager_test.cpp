#include <gtest/gtest.h>

#include "velk/sound/DSoundManager.h"

namespace {

// Without a window the manager runs silently: loads succeed and store
// nothing, so every free-id load lands on the lowest id and every load by
// name on the highest; volumes are stored as usual.
TEST(DSoundManagerWithoutDeviceThreads, LoadsNothingAndStoresVolumes) {
    Velk::DSoundManager sounds;
    EXPECT_FALSE(sounds.Initialized());
    EXPECT_TRUE(sounds.LoadSound(3, "data/x"));
    EXPECT_FALSE(sounds.LoadSound(512, "data/x"));
    int id = -2;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sounds.LoadSoundInFreeId("data/s", id));
        ASSERT_EQ(id, 0);
    }
    EXPECT_EQ(sounds.GetNumSounds(), 0);
    EXPECT_EQ(sounds.LoadSound("data/t"), 511);
    EXPECT_EQ(sounds.LoadSound("data/u"), 511);

    EXPECT_TRUE(sounds.SetBaseVolume(5, 0.25));
    EXPECT_TRUE(sounds.SetBasePan(5, -300));
    EXPECT_FALSE(sounds.SetBaseVolume(512, 1.0));
    EXPECT_EQ(sounds.GetBaseVolume(5), 0.25);
    EXPECT_EQ(sounds.GetBasePan(5), -300);
    EXPECT_EQ(sounds.GetSoundInstance(5), nullptr);
    EXPECT_EQ(sounds.GetSoundMemorySize(5), 0u);
}

} // namespace
