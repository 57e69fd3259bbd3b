// The safe writer: temporary file flushed before the rename, folder flushed
// after it, the old file kept on every failure; damaged files set aside.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
    // Writes `bytes` to `target` in a child process that dies (the power
    // goes, the program is killed) once the temporary file is on the disk;
    // false when the child never reached the rename.
    static bool killed_before_rename(const std::string& target, const std::string& bytes) {
        const pid_t child = ::fork();
        if (child == 0) {
            tavik::set_safe_write_hook([](SafeWriteStep step, const std::string&) {
                if (step == SafeWriteStep::rename)
                    ::_exit(0);
                return false;
            });
            tavik::write_file_safely(target, bytes);
            ::_exit(1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }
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
    ASSERT_TRUE(killed_before_rename(target, "new bytes")) << "the child never reached the rename";
    EXPECT_EQ(read(target), "old bytes");
    EXPECT_EQ(read(target + ".tmp"), "new bytes");

    // The dead writer's temporary file holds no lock: the next write goes over it.
    ASSERT_TRUE(tavik::write_file_safely(target, "later"));
    EXPECT_EQ(read(target), "later");
    EXPECT_EQ(listing(), std::vector<std::string>{"save.dat"});
}

// Nothing that stands at the temporary name stops the save: not a folder, not
// a pipe (which would hold an open for writing until someone reads it), not
// a file a living writer holds. Each is left as it is, and the save is made
// through a temporary file of its own, gone once the file stands.
TEST_F(SafeWriteTest, WhatStandsAtTheTemporaryNameIsLeftAloneAndTheSaveMade) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> plant;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {"a folder",
         [](const std::string& p) {
             std::filesystem::create_directories(p + "/inside");
             std::ofstream(p + "/inside/theirs.txt") << "theirs";
         },
         [](const std::string& p) { EXPECT_EQ(read_file(p + "/inside/theirs.txt"), "theirs"); }},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         [](const std::string& p) {
             EXPECT_EQ(std::filesystem::status(p).type(), std::filesystem::file_type::fifo);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = write("save.dat", "old");
        c.plant(target + ".tmp");
        ASSERT_TRUE(tavik::write_file_safely(target, "new bytes"));
        EXPECT_EQ(read(target), "new bytes");
        ASSERT_TRUE(tavik::write_file_safely(target, "again"));
        EXPECT_EQ(read(target), "again");
        c.check(target + ".tmp");
        EXPECT_EQ(listing(), (std::vector<std::string>{"save.dat", "save.dat.tmp"}));
        std::filesystem::remove_all(target + ".tmp");
    }

    const std::string target = write("save.dat", "old");
    const int other = platform::file_open(target + ".tmp", false, true, true);
    ASSERT_NE(other, platform::kInvalidFile);
    ASSERT_EQ(platform::file_write(other, "theirs", 6, false), 6u);
    EXPECT_TRUE(tavik::write_file_safely(target, "mine"));
    EXPECT_EQ(read(target), "mine");
    EXPECT_EQ(read(target + ".tmp"), "theirs");
    EXPECT_EQ(listing(), (std::vector<std::string>{"save.dat", "save.dat.tmp"}));
    platform::file_close(other);

    // The file kept as the previous one has a temporary name too.
    std::filesystem::remove(target + ".tmp");
    std::filesystem::create_directories(path("prev_save.dat.tmp"));
    ASSERT_TRUE(tavik::write_file_safely(target, "newest", path("prev_save.dat")));
    EXPECT_EQ(read(target), "newest");
    EXPECT_EQ(read(path("prev_save.dat")), "mine");
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"prev_save.dat", "prev_save.dat.tmp", "save.dat"}));
}

// A failure of the folder itself is no squatter: the save fails with its
// reason, and nothing is made.
TEST_F(SafeWriteTest, AFolderThatRefusesNewFilesFailsTheSaveWithItsReason) {
    const std::string target = write("save.dat", "old");
    std::filesystem::create_directories(target + ".tmp");
    platform::set_failing_open_folders({dir_});
    errno = 0;
    EXPECT_FALSE(tavik::write_file_safely(target, "new"));
    EXPECT_EQ(errno, EACCES);
    platform::set_failing_open_folders({});
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(listing(), (std::vector<std::string>{"save.dat", "save.dat.tmp"}));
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

// What a write cut short leaves goes at the next start, and nothing else: not
// a file of a name the program does not write (a player's own "notes.txt.tmp"),
// not a temporary name that is no file, not a file a living writer holds,
// nothing reached through a link.
TEST_F(SafeWriteTest, TemporariesOfWritesCutShortAreRemoved) {
    const std::vector<std::string> written = {"users.id", "*.hs", "*/user.dat", "*/*.game"};
    write("player/users.id", "kept");
    write("player/users.id.tmp", "cut short");
    write("player/users.id.a8Zk3P.tmp", "cut short under a name of its own");
    write("player/adventure.hs.tmp", "cut short");
    write("player/1/user.dat.tmp", "cut short");
    write("player/1/adventure.game.tmp", "cut short");
    write("player/notes.txt.tmp", "kept");
    write("player/1/notes.tmp", "kept");
    write("player/users.id.a8Zk.tmp", "kept");
    write("player/1/2/user.dat.tmp", "kept: deeper than any written file");
    write("player/notes.tmp.txt", "kept");
    write("player/.tmp", "kept");
    write("player/.hs.tmp", "kept");
    write("player/victim.dat", "kept");
    write("elsewhere/user.dat.tmp", "kept");
    std::filesystem::create_symlink(path("player/victim.dat"), path("player/link.hs.tmp"));
    std::filesystem::create_symlink(path("elsewhere"), path("player/linked"));
    std::filesystem::create_directories(path("player/folder.hs.tmp"));
    const int other = platform::file_open(path("player/held.hs.tmp"), false, true, true);
    ASSERT_NE(other, platform::kInvalidFile);
    const auto left = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(path("player")))
            names.push_back(e.path().lexically_relative(path("player")).string());
        std::sort(names.begin(), names.end());
        return names;
    };

    tavik::remove_stale_temporaries(path("player"), written);
    EXPECT_EQ(left(), (std::vector<std::string>{
                          ".hs.tmp", ".tmp", "1", "1/2", "1/2/user.dat.tmp", "1/notes.tmp",
                          "folder.hs.tmp", "held.hs.tmp", "link.hs.tmp", "linked",
                          "notes.tmp.txt", "notes.txt.tmp", "users.id", "users.id.a8Zk.tmp",
                          "victim.dat"}));
    EXPECT_EQ(read(path("player/notes.txt.tmp")), "kept");
    EXPECT_EQ(read(path("player/victim.dat")), "kept");
    EXPECT_EQ(read(path("elsewhere/user.dat.tmp")), "kept");
    EXPECT_NE(log_text().find(path("player/1/user.dat.tmp")), std::string::npos) << log_text();
    platform::file_close(other);

    // A write killed after it took a name of its own leaves what the next
    // start removes.
    std::filesystem::create_directories(path("player/2/user.dat.tmp"));
    ASSERT_TRUE(killed_before_rename(path("player/2/user.dat"), "new bytes"));
    const auto in_two = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path("player/2")))
            names.push_back(e.path().filename().string());
        return names;
    };
    ASSERT_EQ(in_two().size(), 2u);
    tavik::remove_stale_temporaries(path("player"), written);
    EXPECT_EQ(in_two(), std::vector<std::string>{"user.dat.tmp"});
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
