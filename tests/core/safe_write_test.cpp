// The safe writer: temporary file flushed before the rename, folder flushed
// after it, the old file kept on every failure; damaged files set aside.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log_fixture.h"
#include "platform/files/file.h"
#include "t/SafeWrite.h"

using tavik::SafeWriteStep;

namespace {

class SafeWriteTest : public LogTest {
protected:
    void TearDown() override {
        tavik::set_safe_write_hook(nullptr);
        LogTest::TearDown();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }
    static std::string read(const std::string& p) { return read_file(p); }
    // The entries of the test's folder apart from the log.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename() != "test.log")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(SafeWriteTest, TheTemporaryFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    const std::string target = write("save.dat", "old");
    std::vector<std::pair<SafeWriteStep, std::string>> steps;
    tavik::set_safe_write_hook([&](SafeWriteStep step, const std::string& path) {
        steps.emplace_back(step, path);
        return false;
    });
    ASSERT_TRUE(tavik::write_file_safely(target, "new bytes"));
    EXPECT_EQ(steps, (std::vector<std::pair<SafeWriteStep, std::string>>{
                         {SafeWriteStep::write_temporary, target},
                         {SafeWriteStep::sync_temporary, target},
                         {SafeWriteStep::rename, target},
                         {SafeWriteStep::sync_folder, target}}));
    EXPECT_EQ(read(target), "new bytes");
    EXPECT_EQ(listing(), std::vector<std::string>{"save.dat"});
}

// Each failing step stands for what the system does to a writer: a full disk
// or an input/output error while the temporary file is written or flushed,
// a refused rename, a folder that cannot be flushed.
TEST_F(SafeWriteTest, AFailedStepKeepsTheOldFile) {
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
        SCOPED_TRACE(static_cast<int>(c.failing));
        const std::string target = write("save.dat", "old");
        tavik::set_safe_write_hook(
            [&](SafeWriteStep step, const std::string&) { return step == c.failing; });
        EXPECT_EQ(tavik::write_file_safely(target, "new"), c.written);
        EXPECT_EQ(read(target), c.written ? "new" : "old");
        EXPECT_EQ(listing(), std::vector<std::string>{"save.dat"});
    }
    EXPECT_NE(log_text().find("Folder not flushed to the disk: " + dir_), std::string::npos);
}

TEST_F(SafeWriteTest, AFolderThatCannotHoldTheFileFailsAndCreatesNothing) {
    write("plain", "a file, not a folder");
    for (const std::string& target :
         {path("plain/save.dat"), path("missing/save.dat"), std::string()}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(tavik::write_file_safely(target, "new"));
        EXPECT_EQ(listing(), std::vector<std::string>{"plain"});
    }
    EXPECT_EQ(read(path("plain")), "a file, not a folder");
}

TEST_F(SafeWriteTest, AWriterKilledBeforeTheRenameLeavesTheOldFileWhole) {
    const std::string target = write("save.dat", "old bytes");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The power goes (or the program is killed) once the temporary file
        // is on the disk.
        tavik::set_safe_write_hook([](SafeWriteStep step, const std::string&) {
            if (step == SafeWriteStep::rename)
                ::_exit(0);
            return false;
        });
        tavik::write_file_safely(target, "new bytes");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child never reached the rename";
    EXPECT_EQ(read(target), "old bytes");
    EXPECT_EQ(read(target + ".tmp"), "new bytes");

    // The dead writer's temporary file holds no lock: the next write goes over it.
    ASSERT_TRUE(tavik::write_file_safely(target, "later"));
    EXPECT_EQ(read(target), "later");
    EXPECT_EQ(listing(), std::vector<std::string>{"save.dat"});
}

TEST_F(SafeWriteTest, ATemporaryFileThatAnotherWriterHoldsIsLeftAlone) {
    const std::string target = write("save.dat", "old");
    const int other = platform::file_open(target + ".tmp", false, true, true);
    ASSERT_NE(other, platform::kInvalidFile);
    ASSERT_EQ(platform::file_write(other, "theirs", 6, false), 6u);
    EXPECT_FALSE(tavik::write_file_safely(target, "mine"));
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(read(target + ".tmp"), "theirs");
    platform::file_close(other);
}

// Whoever can write in the folder may plant a link at the temporary name: the
// write makes its own file and never writes through the link, nor creates
// the file a dangling link names.
TEST_F(SafeWriteTest, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
    const struct {
        const char* what;
        bool symbolic;
        const char* pointsTo;
    } cases[] = {
        {"a symbolic link to another file", true, "victim.txt"},
        {"a symbolic link to no file", true, "made.txt"},
        {"a second name of another file", false, "victim.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = write("save.dat", "old");
        const std::string victim = write("victim.txt", "the victim's bytes");
        std::filesystem::remove(target + ".tmp");
        if (c.symbolic)
            std::filesystem::create_symlink(path(c.pointsTo), target + ".tmp");
        else
            std::filesystem::create_hard_link(path(c.pointsTo), target + ".tmp");
        ASSERT_TRUE(tavik::write_file_safely(target, "new bytes"));
        EXPECT_EQ(read(target), "new bytes");
        EXPECT_EQ(read(victim), "the victim's bytes");
        EXPECT_EQ(listing(), (std::vector<std::string>{"save.dat", "victim.txt"}));
    }
}

// What a write cut short leaves goes at the next start, and nothing else:
// not a file of another name, not a temporary name that is no file, not a
// file a living writer holds, nothing reached through a link.
TEST_F(SafeWriteTest, TemporariesOfWritesCutShortAreRemoved) {
    write("player/users.id", "kept");
    write("player/users.id.tmp", "cut short");
    write("player/1/user.dat.tmp", "cut short");
    write("player/1/saved_games/adventure.game.tmp", "cut short");
    write("player/notes.tmp.txt", "kept");
    write("player/.tmp", "kept");
    write("player/victim.dat", "kept");
    write("elsewhere/other.dat.tmp", "kept");
    std::filesystem::create_symlink(path("player/victim.dat"), path("player/link.dat.tmp"));
    std::filesystem::create_symlink(path("elsewhere"), path("player/linked"));
    std::filesystem::create_directories(path("player/folder.tmp"));
    const int other = platform::file_open(path("player/held.dat.tmp"), false, true, true);
    ASSERT_NE(other, platform::kInvalidFile);
    const auto left = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(path("player")))
            names.push_back(e.path().lexically_relative(path("player")).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> others = {".tmp",         "folder.tmp", "held.dat.tmp",
                                             "link.dat.tmp", "linked",     "notes.tmp.txt",
                                             "users.id",     "victim.dat"};
    const auto with = [&](std::vector<std::string> names) {
        names.insert(names.end(), others.begin(), others.end());
        std::sort(names.begin(), names.end());
        return names;
    };

    tavik::remove_stale_temporaries(path("player"), false);
    EXPECT_EQ(left(),
              with({"1", "1/saved_games", "1/saved_games/adventure.game.tmp", "1/user.dat.tmp"}));
    tavik::remove_stale_temporaries(path("player"), true);
    EXPECT_EQ(left(), with({"1", "1/saved_games"}));
    EXPECT_EQ(read(path("player/victim.dat")), "kept");
    EXPECT_EQ(read(path("elsewhere/other.dat.tmp")), "kept");
    EXPECT_NE(log_text().find(path("player/1/user.dat.tmp")), std::string::npos) << log_text();
    platform::file_close(other);
}

TEST_F(SafeWriteTest, AFileGivenInPiecesIsWrittenWholeOrNotAtAll) {
    const std::string target = write("data.pak", "old");
    ASSERT_TRUE(tavik::write_file_safely(target, [](const tavik::PutBytes& put) {
        return put("head", 4) && put("", 0) && put("-body", 5);
    }));
    EXPECT_EQ(read(target), "head-body");

    // A producer that gives up halfway leaves the file as it was.
    EXPECT_FALSE(tavik::write_file_safely(
        target, [](const tavik::PutBytes& put) { return put("part", 4) && false; }));
    EXPECT_EQ(read(target), "head-body");
    EXPECT_EQ(listing(), std::vector<std::string>{"data.pak"});
}

TEST_F(SafeWriteTest, TheReplacedFileCanBeKeptUnderAnotherName) {
    const std::string target = write("run.dmo", "first");
    const std::string previous = path("prev_run.dmo");
    ASSERT_TRUE(tavik::write_file_safely(target, "second", previous));
    EXPECT_EQ(read(previous), "first");
    ASSERT_TRUE(tavik::write_file_safely(target, "third", previous));
    EXPECT_EQ(read(previous), "second");
    EXPECT_EQ(read(target), "third");

    // A rename that fails changes neither name.
    tavik::set_safe_write_hook(
        [](SafeWriteStep step, const std::string&) { return step == SafeWriteStep::rename; });
    EXPECT_FALSE(tavik::write_file_safely(target, "fourth", previous));
    EXPECT_EQ(read(target), "third");
    EXPECT_EQ(read(previous), "second");
    EXPECT_EQ(listing(), (std::vector<std::string>{"prev_run.dmo", "run.dmo"}));
    tavik::set_safe_write_hook(nullptr);

    // Nothing to keep: the first write of a file.
    ASSERT_TRUE(tavik::write_file_safely(path("new.dmo"), "x", path("prev_new.dmo")));
    EXPECT_FALSE(std::filesystem::exists(path("prev_new.dmo")));
}

TEST_F(SafeWriteTest, ADamagedFileIsRenamedAsideAndNeverLost) {
    const std::string file = write("user.dat", "damaged");
    std::string kept;
    EXPECT_TRUE(tavik::set_aside_bad_file(file, &kept));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(kept, file + ".bad");
    EXPECT_EQ(read(file + ".bad"), "damaged");
    EXPECT_NE(log_text().find("Damaged file set aside as " + file + ".bad"), std::string::npos);
    EXPECT_TRUE(tavik::set_aside_bad_file(path("missing.dat"), &kept));
    EXPECT_EQ(kept, "");

    // A second damage never replaces what an earlier one kept, nor whatever
    // else holds the name.
    write("user.dat", "damaged again");
    write("user.dat.bad.1/inside", "x");
    EXPECT_TRUE(tavik::set_aside_bad_file(file, &kept));
    EXPECT_EQ(kept, file + ".bad.2");
    EXPECT_EQ(read(file + ".bad"), "damaged");
    EXPECT_EQ(read(file + ".bad.1/inside"), "x");
    EXPECT_EQ(read(file + ".bad.2"), "damaged again");
}

// On disk "/" alone separates folders: a "\" belongs to the file's name, and
// the file of that name is the one set aside (not one in a folder "a").
TEST_F(SafeWriteTest, ABackslashIsPartOfTheNameSetAside) {
    const std::string file = write("a\\b.dat", "damaged");
    write("a/b.dat", "other");
    std::string kept;
    EXPECT_TRUE(tavik::set_aside_bad_file(file, &kept));
    EXPECT_EQ(kept, file + ".bad");
    EXPECT_EQ(read(file + ".bad"), "damaged");
    EXPECT_EQ(read(path("a/b.dat")), "other");
    EXPECT_FALSE(std::filesystem::exists(path("a/b.dat.bad")));
}
