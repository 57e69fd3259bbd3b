/*
 * Checks on real temporary files that holding a file keeps writers out until the handle is closed,
 * that a missing file or a folder cannot be held, and that a read-only file can be made writable
 * for its owner.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files/file.h"

namespace fs = std::filesystem;

namespace {

TEST(PlatformFileHold, AHeldFileIsSeenHeldUntilItIsClosed) {
    const std::string dir = ::testing::TempDir() + "qv_platform_hold_" + std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir + "/folder");
    const std::string file = dir + "/held.xml";
    std::ofstream(file) << "<root/>";

    EXPECT_EQ(platform::file_hold(dir + "/missing.xml"), platform::kInvalidFile);
    EXPECT_EQ(platform::file_hold(dir + "/folder"), platform::kInvalidFile);
    const platform::FileHandle held = platform::file_hold(file);
    ASSERT_NE(held, platform::kInvalidFile);
    EXPECT_TRUE(platform::file_is_held(file));
    EXPECT_EQ(platform::file_open(file, false, true, false), platform::kInvalidFile)
        << "no writer while held";
    platform::file_close(held);
    EXPECT_FALSE(platform::file_is_held(file));

    ::chmod(file.c_str(), 0444);
    // Only the owner's write bit is added: 0444 with 0200 becomes 0644, and the other bits stay.
    EXPECT_TRUE(platform::file_make_owner_writable(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // A missing path is reported as failure.
    EXPECT_FALSE(platform::file_make_owner_writable(dir + "/missing.xml"));
    fs::remove_all(dir);
}

} // namespace
