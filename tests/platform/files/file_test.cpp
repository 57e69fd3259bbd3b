/*
 * Runs the platform file calls against real files, pipes, links and folders inside a temporary
 * folder that the fixture empties before each test and removes afterwards. The tests check the
 * outcome of a call and also what it left on disk, since a refused open, move or copy must not
 * harm what was there. Reasons for failure are read from last_error or errno straight after the
 * calls concerned.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files/file.h"
#include "platform/system/syserror.h"
#include "platform/system/sysinfo.h"
#include "support/named_pipe.h"

namespace fs = std::filesystem;

namespace {

class PlatformFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "qv_platform_file_" + std::to_string(::getpid());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The folder name depends only on the process id, so later tests in the same run reuse it.
        // A list left in place would make their opens in that folder fail.
        platform::set_failing_open_folders({});
        fs::remove_all(dir_);
    }
    std::string dir_;
};

} // namespace

TEST(PageSize, IsAPowerOfTwo) {
    const std::size_t size = platform::page_size();
    EXPECT_GE(size, 4096u);
    // Subtracting one flips the lowest set bit and all below it, so the result is zero only when a
    // single bit is set: 4096 & 4095 is 0, but 6144 & 6143 is 4096.
    EXPECT_EQ(size & (size - 1), 0u);
}

TEST_F(PlatformFile, WritersLockReadersDoNot) {
    const std::string path = dir_ + "/f";
    // The three flags are read, write and truncate, in that order.
    const int writer = platform::file_open(path, false, true, true);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(platform::file_write(writer, "abc", 3, false), 3u);
    EXPECT_TRUE(platform::file_is_held(path));
    // A second writer is refused with EBUSY even though it asks to truncate, so the lock must be
    // checked before the file is cut. Plain readers take no part in the locking and may open
    // beside the writer.
    EXPECT_EQ(platform::file_open(path, true, true, true), platform::kInvalidFile);
    EXPECT_EQ(platform::last_error(), static_cast<uint32_t>(EBUSY));
    const int reader = platform::file_open(path, true, false, false);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(platform::file_size(reader), 3); // the refused writer truncated nothing
    EXPECT_TRUE(platform::file_close(reader));
    EXPECT_TRUE(platform::file_close(writer));
    EXPECT_FALSE(platform::file_is_held(path));
    EXPECT_FALSE(platform::file_is_held(dir_ + "/none"));
    EXPECT_EQ(platform::file_open(dir_, true, false, false), platform::kInvalidFile);
    EXPECT_EQ(platform::last_error(), static_cast<uint32_t>(EISDIR));

    // From here on, opens directly in this folder fail with EACCES, even for a file that opened a
    // moment ago.
    platform::set_failing_open_folders({dir_ + "/"});
    EXPECT_EQ(platform::file_open(path, true, false, false), platform::kInvalidFile);
    EXPECT_EQ(platform::last_error(), static_cast<uint32_t>(EACCES));
    fs::create_directories(dir_ + "/sub");
    const int deeper = platform::file_open(dir_ + "/sub/g", false, true, false);
    EXPECT_GE(deeper, 0); // only files directly in the folder fail
    platform::file_close(deeper);
}

// A named pipe or a device in a file's place is refused at once, in every
// mode, and left as it is: an open that waited for the pipe's other end
// would hang its reader for ever.
TEST_F(PlatformFile, OnlyRegularFilesOpen) {
    const std::string pipe = dir_ + "/pipe";
    qv_test::NamedPipe named(pipe);
    ASSERT_TRUE(named.made());
    struct Case {
        std::string path;
        bool read, write, truncate;
    };
    std::vector<Case> cases = {
        {pipe, true, false, false},
        {pipe, false, true, false},
        {pipe, true, true, false},
        {pipe, false, true, true},
    };
    // The system's devices, where they are devices (a container may have a
    // plain file at /dev/null).
    for (const char* device : {"/dev/null", "/dev/zero"})
        if (platform::is_device_or_pipe(device))
            cases.push_back({device, true, false, false});
    // The pipe supplies four cases, so this demands that at least one device was found as well.
    ASSERT_GT(cases.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.read ? " read" : "") + (c.write ? " write" : "") +
                     (c.truncate ? " truncate" : ""));
        const int fd = platform::file_open(c.path, c.read, c.write, c.truncate);
        EXPECT_EQ(fd, platform::kInvalidFile);
        platform::file_close(fd);
        // Read after the close, so the check also needs closing an invalid handle to leave the
        // reason for the refusal in place. ENXIO is what a non-blocking open for writing gives on
        // a pipe without a reader.
        const uint32_t error = platform::last_error();
        EXPECT_TRUE(error == EINVAL || error == ENXIO) << error;
    }
    EXPECT_TRUE(named.still_there());
    EXPECT_TRUE(platform::is_device_or_pipe(pipe));
    EXPECT_FALSE(platform::is_device_or_pipe(dir_));
    // A regular file still opens, and reads as it did.
    std::ofstream(dir_ + "/f") << "abc";
    const int fd = platform::file_open(dir_ + "/f", true, false, false);
    ASSERT_GE(fd, 0);
    char bytes[4] = {};
    // The buffer has room for 4 bytes but the file holds 3, so the read returns the shorter count.
    EXPECT_EQ(platform::file_read(fd, bytes, sizeof bytes), 3);
    EXPECT_TRUE(platform::file_close(fd));
    EXPECT_FALSE(platform::is_device_or_pipe(dir_ + "/f"));
}

TEST_F(PlatformFile, MoveNeverReplacesAndCopyKeepsTheTargetOnFailure) {
    const std::string a = dir_ + "/a", b = dir_ + "/b";
    std::ofstream(a) << "A";
    std::ofstream(b) << "B";
    EXPECT_FALSE(platform::file_move(a, b));
    EXPECT_EQ(platform::last_error(), static_cast<uint32_t>(EEXIST));
    EXPECT_TRUE(platform::file_move(a, dir_ + "/c"));
    EXPECT_FALSE(platform::path_exists(a));
    // The last argument allows replacing. Without it an existing target is refused; with it a
    // missing source still fails. In both cases b must keep its old text.
    EXPECT_FALSE(platform::file_copy(dir_ + "/c", b, false));
    EXPECT_FALSE(platform::file_copy(dir_ + "/none", b, true));
    std::ifstream in(b);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "B");
    EXPECT_TRUE(platform::file_copy(dir_ + "/c", b, true));
    // A replacing copy goes through a temporary name beside the target, which must be gone once
    // the copy succeeds.
    EXPECT_FALSE(platform::path_exists(b + ".copy-tmp"));
}

TEST_F(PlatformFile, ACopyOverATargetNeverWritesThroughALinkAtItsTemporaryName) {
    const std::string source = dir_ + "/source", target = dir_ + "/target", victim = dir_ + "/victim";
    std::ofstream(source) << "copied";
    std::ofstream(target) << "old";
    std::ofstream(victim) << "victim";
    // The link occupies the temporary name before the copy starts. Opening that name and following
    // the link would overwrite the victim, and renaming the link over the target would leave the
    // target a link.
    fs::create_symlink(victim, target + ".copy-tmp");
    EXPECT_TRUE(platform::file_copy(source, target, true));
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(victim), "victim");
    EXPECT_EQ(read(target), "copied");
    EXPECT_FALSE(fs::is_symlink(target));
    // symlink_status looks at the name itself, so a link left behind would be found whatever it
    // points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target + ".copy-tmp")));
}

TEST_F(PlatformFile, FolderEntriesAreTypedWithoutFollowingLinks) {
    fs::create_directories(dir_ + "/folder");
    std::ofstream(dir_ + "/file") << "x";
    fs::create_directory_symlink(dir_ + "/folder", dir_ + "/link");
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::folder_entries(dir_, entries));
    // A folder is listed in no particular order, so sorting makes the indices below fixed: file,
    // folder, link.
    std::sort(entries.begin(), entries.end(),
              [](const auto& x, const auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "file");
    EXPECT_EQ(entries[0].kind, platform::FolderEntry::file);
    EXPECT_EQ(entries[1].kind, platform::FolderEntry::folder);
    // The link leads to a folder but is reported as a link.
    EXPECT_EQ(entries[2].kind, platform::FolderEntry::link);
    EXPECT_FALSE(platform::folder_entries(dir_ + "/none", entries));
    // Removing a folder refuses a plain file, and creating one fails if the name is already there.
    EXPECT_FALSE(platform::folder_remove(dir_ + "/file"));
    EXPECT_TRUE(platform::folder_create(dir_ + "/new"));
    EXPECT_FALSE(platform::folder_create(dir_ + "/new"));
    EXPECT_TRUE(platform::folder_remove(dir_ + "/new"));
}

// A whole file up to its limit; a larger one (a sparse file of 3 GB among
// them) refused by its size without a byte read; a missing file or a folder
// not opened, with the reason in errno.
TEST_F(PlatformFile, ReadAtMostRefusesALargerFileUnread) {
    const std::string small = dir_ + "/small", huge = dir_ + "/huge";
    std::ofstream(small) << "12345";
    std::ofstream{huge};
    // The cast comes before the shift because 3 << 30 does not fit in a 32-bit int.
    fs::resize_file(huge, std::uintmax_t(3) << 30);
    std::string bytes = "left over";
    // The limit is inclusive: 5 bytes pass a limit of 5 and fail one of 4. The old contents of the
    // string are replaced on success and cleared when the file is too large.
    EXPECT_EQ(platform::file_read_at_most(small, 5, bytes), platform::FileRead::whole);
    EXPECT_EQ(bytes, "12345");
    EXPECT_EQ(platform::file_read_at_most(small, 4, bytes), platform::FileRead::too_large);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(platform::file_read_at_most(huge, 1 << 20, bytes), platform::FileRead::too_large);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(platform::file_read_at_most(dir_ + "/none", 5, bytes), platform::FileRead::not_opened);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::file_read_at_most(dir_, 5, bytes), platform::FileRead::not_opened);
    EXPECT_EQ(errno, EISDIR);
}
