// The first town's story as it stood when its festival ended the game, laid
// over the built pack. Tests of that ending (the win, the scores and the
// closing words after Bramblewick) keep playing it while the pack's own
// story goes on up the valley. The overlay is tests/content/frozen_pack/,
// packed by the pack's tool into QV_FROZEN_PACK; a later pak's entries
// replace an earlier one's of the same name.
#pragma once
#include <gtest/gtest.h>

#include "paklib/PakInterface.h"
#include "tests/support/build_paths.h"

namespace pack_test {

class FrozenFirstTown {
public:
    FrozenFirstTown() {
        EXPECT_TRUE(paklib::get_pak_interface()->AddPakFile(QV_FROZEN_PACK)) << QV_FROZEN_PACK;
    }
    // The pack's own files again, for the tests after this one.
    ~FrozenFirstTown() { paklib::get_pak_interface()->AddPakFile("xml.pak"); }
    FrozenFirstTown(const FrozenFirstTown&) = delete;
    FrozenFirstTown& operator=(const FrozenFirstTown&) = delete;
};

} // namespace pack_test
