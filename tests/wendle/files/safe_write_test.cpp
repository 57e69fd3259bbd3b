// The safe writer: temporary file flushed before the rename, folder flushed
// after it, the old file kept on every failure; damaged files set aside.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "wendle/files/SafeWrite.h"
#include "wendle/wendle_fixture.h"

using tavik::wendle::SafeWriteStep;

namespace {

class SafeWriteTest : public WendleTest {
protected:
    // The hook is global and captures locals of the test by reference, so it must be gone before
    // another test writes a file.
    void TearDown() override {
        tavik::wendle::set_safe_write_hook(nullptr);
        WendleTest::TearDown();
    }
};

} // namespace

TEST_F(SafeWriteTest, TheTemporaryFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    const std::string target = write("save.dat", "old");
    std::vector<std::pair<SafeWriteStep, std::string>> steps;
    // Returning false lets the step go ahead; returning true makes it fail, which the next test
    // uses. The path passed is the target's at each step, even while the temporary file is
    // handled.
    tavik::wendle::set_safe_write_hook([&](SafeWriteStep step, const std::string& path) {
        steps.emplace_back(step, path);
        return false;
    });
    ASSERT_TRUE(tavik::wendle::write_file_safely(target, "new bytes"));
    // With the data flushed first, the rename can't put a half-written file under the real name
    // after a crash. The folder flush then makes the rename itself durable.
    EXPECT_EQ(steps, (std::vector<std::pair<SafeWriteStep, std::string>>{
                         {SafeWriteStep::write_temporary, target},
                         {SafeWriteStep::sync_temporary, target},
                         {SafeWriteStep::rename, target},
                         {SafeWriteStep::sync_folder, target}}));
    EXPECT_EQ(read(target), "new bytes");
    EXPECT_EQ(file_count(), 1u);
}

TEST_F(SafeWriteTest, AFailedStepKeepsTheOldFile) {
    // The flag is both the expected return value and the choice between new and old contents.
    const struct {
        SafeWriteStep failing;
        bool written;
    } cases[] = {
        {SafeWriteStep::write_temporary, false},
        {SafeWriteStep::sync_temporary, false},
        {SafeWriteStep::rename, false},
        // The new file is complete under its name; only the flush of the
        // folder is in doubt.
        {SafeWriteStep::sync_folder, true},
    };
    for (const auto& c : cases) {
        const std::string target = write("save.dat", "old");
        tavik::wendle::set_safe_write_hook(
            [&](SafeWriteStep step, const std::string&) { return step == c.failing; });
        EXPECT_EQ(tavik::wendle::write_file_safely(target, "new"), c.written)
            << static_cast<int>(c.failing);
        EXPECT_EQ(read(target), c.written ? "new" : "old") << static_cast<int>(c.failing);
        EXPECT_FALSE(std::filesystem::exists(target + ".tmp")) << static_cast<int>(c.failing);
    }
}

TEST_F(SafeWriteTest, ADamagedFileIsRenamedAsideAndNeverLost) {
    const std::string file = write("user.dat", "damaged");
    std::string kept;
    EXPECT_TRUE(tavik::wendle::set_aside_bad_file(file, &kept));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(kept, file + ".bad");
    EXPECT_EQ(read(file + ".bad"), "damaged");
    // A missing file counts as success, and kept is emptied, not left at the earlier name.
    EXPECT_TRUE(tavik::wendle::set_aside_bad_file(path("missing.dat"), &kept));
    EXPECT_EQ(kept, "");

    // A second damage never replaces what an earlier one kept, nor whatever
    // else holds the name.
    write("user.dat", "damaged again");
    // This makes user.dat.bad.1 a folder. With .bad taken by the first damage and .bad.1 by the
    // folder, the next free name is .bad.2.
    write("user.dat.bad.1/inside", "x");
    EXPECT_TRUE(tavik::wendle::set_aside_bad_file(file, &kept));
    EXPECT_EQ(kept, file + ".bad.2");
    EXPECT_EQ(read(file + ".bad"), "damaged");
    EXPECT_EQ(read(file + ".bad.1/inside"), "x");
    EXPECT_EQ(read(file + ".bad.2"), "damaged again");
}

TEST_F(SafeWriteTest, ATemporaryFileThatAnotherWriterHoldsIsLeftAlone) {
    const std::string target = write("save.dat", "old");
    const int other = platform::file_open(target + ".tmp", false, true, true);
    ASSERT_NE(other, platform::kInvalidFile);
    ASSERT_EQ(platform::file_write(other, "theirs", 6, false), 6u);
    // The writer must give up without deleting the temporary file, unlike after its own failed
    // steps, where it removes it.
    EXPECT_FALSE(tavik::wendle::write_file_safely(target, "mine"));
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(read(target + ".tmp"), "theirs");
    // Closed only after the checks, so the other writer holds the file during the whole attempt.
    platform::file_close(other);
}
