/*
 * Checks files and folders on a real disk: opening with fallbacks, open modes, reading and
 * writing, path handling, copying, moving and deleting, and text conversion. The fixture gives
 * each test a folder, makes the parent of that folder the working folder and undoes the
 * process-wide settings afterwards. Many tests compare the log as well as the result, because a
 * failed open must leave exact lines there. One test starts a copy of this program to see what a
 * second run does to the log of the first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log_fixture.h"
#include "platform/files/file.h"
#include "platform/files/folders.h"
#include "support/named_pipe.h"
#include "t/DirectoryIterator.h"
#include "t/File.h"
#include "t/Log.h"

namespace fs = std::filesystem;
using tavik::File;

namespace {

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads a whole file for the test that has no fixture and so cannot use its read_file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Log lines of the test's log file.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class FileTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        d_ = dir_ + "/d";
        fs::create_directories(d_);
        // The last fallback of an open is the working folder: the test's
        // own, so that no file lands beside whatever started the run.
        working_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The working folder, the folders made to fail and the environment belong to the whole
        // process, so they are reset here or later tests would inherit them. The working folder is
        // left before the base class tears down, so that nothing there runs from inside the test's
        // folder.
        fs::current_path(working_);
        platform::set_failing_open_folders({});
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("TMPDIR");
        LogTest::TearDown();
    }
    std::string d_;
    fs::path working_;
};

} // namespace

TEST_F(FileTest, FallbackOpenKeepsTheReplacedFileAsPrev) {
    // Both the file and an older backup exist. The open moves the file to the .prev name,
    // replacing that backup, and starts an empty file under the old name.
    write_bytes(d_ + "/scores.dat", "new run's old bytes");
    write_bytes(d_ + "/scores.prev.dat", "older backup");
    File file;
    // The mode 18 is write (2) and truncate (16).
    ASSERT_TRUE(tavik::open_with_fallbacks(file, d_ + "/scores.dat", 18));
    EXPECT_EQ(file.path(), d_ + "/scores.dat");
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(read_file(d_ + "/scores.prev.dat"), "new run's old bytes");
    EXPECT_EQ(file.write("fresh", 5), 5u);
    EXPECT_TRUE(file.close_file());
    EXPECT_EQ(read_file(d_ + "/scores.dat"), "fresh");
    // An open file refuses another fallback open.
    File open;
    ASSERT_TRUE(open.open_file(d_ + "/other.dat", 18));
    // The refusal comes from the object already holding a file, not from the path asked for.
    EXPECT_FALSE(tavik::open_with_fallbacks(open, d_ + "/scores.dat", 18));
}

// A pipe in the place of a log (or a device, as for a log named /dev/null)
// is neither moved aside nor written: the writer takes a unique name beside
// it. Run as root, moving it would take the system's own device away.
TEST_F(FileTest, FallbackOpenLeavesAPipeInTheFilesPlace) {
    qv_test::NamedPipe pipe(d_ + "/run.log");
    ASSERT_TRUE(pipe.made());
    File file;
    ASSERT_TRUE(tavik::open_with_fallbacks(file, d_ + "/run.log", 18));
    EXPECT_EQ(file.path(), d_ + "/run_1.log");
    EXPECT_TRUE(pipe.still_there());
    EXPECT_FALSE(fs::exists(d_ + "/run.prev.log"));
}

TEST_F(FileTest, SecondWriterTakesAUniqueNameAndNeverMovesTheHeldFile) {
    File first;
    // While this object holds the file for writing, another writer must not rename it, or the
    // running log would continue under the .prev name. The second writer goes to x_1.log instead.
    ASSERT_TRUE(first.open_file(d_ + "/x.log", 18));
    first.write("live", 4);
    File second;
    ASSERT_TRUE(tavik::open_with_fallbacks(second, d_ + "/x.log", 18));
    EXPECT_EQ(second.path(), d_ + "/x_1.log");
    EXPECT_FALSE(fs::exists(d_ + "/x.prev.log"));
    EXPECT_EQ(read_file(d_ + "/x.log"), "live");
    // Readers are not shut out by the writer, and they see the 4 bytes although the file is still
    // open for writing.
    File reader;
    ASSERT_TRUE(reader.open_file(d_ + "/x.log", tavik::kOpenRead | tavik::kOpenBinary));
    char buffer[8] = {};
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 4u);
    // A plain second write open of the held file fails as busy.
    File third;
    EXPECT_FALSE(third.open_file(d_ + "/x.log", 2));
    EXPECT_EQ(third.last_error().code(), static_cast<uint32_t>(EBUSY));
}

TEST_F(FileTest, FallbackOrderThroughEveryFolder) {
    const std::string data = dir_ + "/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    const std::string exe = platform::executable_folder();
    // Opens in these two folders fail with "Permission denied", which sends the search through all
    // their names before it reaches the data folder.
    platform::set_failing_open_folders({d_, exe});
    File file;
    ASSERT_TRUE(tavik::open_with_fallbacks(file, d_ + "/scores.dat", 18));
    EXPECT_EQ(file.path(), data + "/scores/scores.dat");
    platform::set_failing_open_folders({});

    std::vector<std::string> expected;
    // The expected log is built as the search runs: per folder the plain name, then 101 numbered
    // names, with a notice before each numbered try but the first. That makes 1 + 101 + 100 = 202
    // lines a folder.
    for (const std::string& folder : {d_, exe}) {
        const std::string failed = "' open failed: Permission denied";
        expected.push_back("[tavik.io] error: '" + folder + "/scores.dat" + failed);
        for (int k = 1; k <= 101; ++k) {
            if (k > 1)
                expected.push_back("[] can't create unique file, trying again");
            std::string counter;
            // Writes the counter in base 36, lowest digit first, putting each new digit in front.
            // 10 becomes "a", and 101 = 2 * 36 + 29 becomes "2t".
            for (int n = k; n; n /= 36)
                counter.insert(counter.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
            expected.push_back("[tavik.io] error: '" + folder + "/scores_" + counter + ".dat" +
                               failed);
        }
    }
    expected.push_back("[tavik.io] '" + data + "/scores/scores.dat' file opened.");
    EXPECT_EQ(lines_of(log_text()), expected);
    // The tenth unique name is scores_a.dat, the last scores_2t.dat.
    EXPECT_EQ(expected[1 + 9 * 2],
              "[tavik.io] error: '" + d_ + "/scores_a.dat' open failed: " + "Permission denied");
    EXPECT_EQ(expected[201],
              "[tavik.io] error: '" + d_ + "/scores_2t.dat' open failed: " + "Permission denied");
}

TEST_F(FileTest, TheLastFallbackIsTheWorkingFolder) {
    const std::string data = dir_ + "/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
    // The named folders fail and TMPDIR leads to a folder that does not exist. What is left is the
    // working folder, which the fixture has set to the test's own.
    platform::set_failing_open_folders({d_, platform::executable_folder(), data + "/scores"});
    File file;
    ASSERT_TRUE(tavik::open_with_fallbacks(file, d_ + "/scores.dat", 18));
    EXPECT_TRUE(file.close_file());
    EXPECT_TRUE(fs::exists(dir_ + "/scores.dat"));
}

TEST_F(FileTest, ReadingABareNameLooksOnlyBesideTheExecutable) {
    const std::string name = "qv_bare_" + std::to_string(::getpid()) + ".dat";
    const std::string old_folder = platform::current_folder();
    // The file is placed in the current folder to show that a bare name is not looked up there
    // when reading. The single log line proves that one place was tried and no numbered names
    // followed.
    ASSERT_TRUE(platform::set_current_folder(d_));
    write_bytes(d_ + "/" + name, "in the current folder");
    File file;
    const bool opened = tavik::open_with_fallbacks(file, name, tavik::kOpenRead);
    // The old folder is set again before the checks, so a failing check cannot leave the process
    // in the wrong one.
    platform::set_current_folder(old_folder);
    EXPECT_FALSE(opened);
    EXPECT_EQ(lines_of(log_text()),
              std::vector<std::string>{"[tavik.io] warning: '" + platform::executable_folder() +
                                       "/" + name + "' open failed: No such file or directory"});
}

TEST_F(FileTest, OpenModesAndTheirLogLines) {
    File file;
    EXPECT_FALSE(file.open_file(d_ + "/a.txt", tavik::kOpenAtEnd)); // mode 4 alone
    // Appending and truncating contradict each other, so the mode is refused before anything is
    // created.
    EXPECT_FALSE(file.open_file(d_ + "/a.txt", 26));                // write, append, truncate
    EXPECT_FALSE(fs::exists(d_ + "/a.txt"));
    ASSERT_TRUE(file.open_file(d_ + "/a.txt", 18));
    EXPECT_FALSE(file.open_file(d_ + "/a.txt", 18)); // already open
    EXPECT_TRUE(file.close_file());
    EXPECT_FALSE(file.close_file());
    EXPECT_FALSE(file.open_file(d_ + "/missing.txt", 1));
    EXPECT_EQ(file.last_error().code(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(file.open_file(d_ + "/no/such/x.txt", 2));
    // Only three of the calls leave a line: refused modes, a second open and a second close are
    // silent. A missing file is a warning when reading but an error when writing.
    EXPECT_EQ(
        lines_of(log_text()),
        (std::vector<std::string>{"[tavik.io] '" + d_ + "/a.txt' file opened.",
                                  "[tavik.io] warning: '" + d_ +
                                      "/missing.txt' open failed: No such file or directory",
                                  "[tavik.io] error: '" + d_ +
                                      "/no/such/x.txt' open failed: No such file or directory"}));

    // The file warning has level 1 and the opened line level 5.
    tavik::find_or_create_log_filter("tavik.io")->lower(tavik::kLogAllKinds, 1);
    // The log is compared with itself from before the call: with the filter lowered, the same
    // failure must add nothing.
    const std::string before = log_text();
    EXPECT_FALSE(file.open_file(d_ + "/missing.txt", 1));
    EXPECT_EQ(log_text(), before);
}

TEST_F(FileTest, WritingAppendAtEndAndSeek) {
    const std::string path = d_ + "/w.bin";
    File file;
    ASSERT_TRUE(file.open_file(path, 18 | tavik::kOpenBinary));
    EXPECT_EQ(file.write("hello", 5), 5u);
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(file.size(), 5u);
    // The second argument is the origin: 0 the start, 1 the current position, 2 the end. A target
    // before the start, such as 6 back from the end of 5 bytes, or an unknown origin gives -1 and
    // leaves the position at 5.
    EXPECT_EQ(file.seek(-1, 0), -1);
    EXPECT_EQ(file.seek(0, 1), 5);
    EXPECT_EQ(file.seek(-6, 2), -1);
    EXPECT_EQ(file.seek(0, 7), -1);
    EXPECT_EQ(file.seek(0, 1), 5);
    EXPECT_EQ(file.seek(-5, 2), 0);
    file.close_file();

    ASSERT_TRUE(file.open_file(path, tavik::kOpenWrite | tavik::kOpenAppend));
    // The seek to the start has no effect on the write that follows: the "!" still lands behind
    // "hello".
    file.seek(0, 0);
    file.write("!", 1); // append moves to the end first
    file.close_file();
    // At-end only sets the starting position, here 6, in a file opened for reading and writing
    // (3).
    ASSERT_TRUE(file.open_file(path, 3 | tavik::kOpenAtEnd));
    EXPECT_EQ(file.seek(0, 1), 6);
    file.write("?", 1);
    file.close_file();
    EXPECT_EQ(read_file(path), "hello!?");
    // 19 is read, write and truncate (1 + 2 + 16), so the seven bytes are gone on opening.
    ASSERT_TRUE(file.open_file(path, 19));
    EXPECT_EQ(file.size(), 0u);
}

TEST_F(FileTest, TextModeReading) {
    const std::string path = d_ + "/t.txt";
    write_bytes(path, "a\r\nb\rc");
    // Small chunks split the "\r\n" between two reads. The pair must still come out as one "\n",
    // while the lone "\r" stays, and no read may answer 0 before the end, since the loop takes
    // that as the end.
    for (std::size_t chunk : {1u, 2u, 3u, 64u}) {
        SCOPED_TRACE(chunk);
        File file;
        ASSERT_TRUE(file.open_file(path, tavik::kOpenRead));
        std::string text;
        char buffer[64];
        for (std::size_t n; (n = file.read(buffer, chunk)) > 0;)
            text.append(buffer, n);
        EXPECT_EQ(text, "a\nb\rc");
    }
    File binary;
    ASSERT_TRUE(binary.open_file(path, tavik::kOpenRead | tavik::kOpenBinary));
    char raw[16];
    EXPECT_EQ(binary.read(raw, sizeof raw), 6u);
    const char delivered[] = "x\ny\n";
    // external_length tells how many file bytes some delivered characters stand for. In binary
    // mode that is 4; in text mode each of the two line ends counts double, which gives 6.
    EXPECT_EQ(binary.external_length(delivered, delivered + 4), 4u);
    File text;
    ASSERT_TRUE(text.open_file(path, tavik::kOpenRead));
    EXPECT_EQ(text.external_length(delivered, delivered + 4), 6u);

    // A Ctrl-Z ends the text: later reads deliver nothing until a seek.
    write_bytes(path, std::string("ab\x1a") + "cd");
    File z;
    ASSERT_TRUE(z.open_file(path, tavik::kOpenRead));
    char buf[16];
    EXPECT_EQ(z.read(buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(z.read(buf, sizeof buf), 0u);
    EXPECT_EQ(z.seek(0, 1), 2); // left on the Ctrl-Z
    // The seek goes past the Ctrl-Z at offset 2 and also lifts the end-of-text state, so the bytes
    // behind it can be read.
    EXPECT_EQ(z.seek(3, 0), 3);
    EXPECT_EQ(z.read(buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(buf, 2), "cd");
}

TEST_F(FileTest, SplitPathAndFindLastOfAny) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    };
    // Either slash ends the folder, and the last one counts. The extension starts at the last dot
    // of what follows and keeps that dot, so "b.c.d" splits into "b.c" and ".d", a dot in a
    // folder's name is ignored, and ".ini" is all extension.
    const Case cases[] = {
        {"a\\b.c.d", "a", "b.c", ".d"},    {"file", "", "file", ""},
        {"\\file", "", "file", ""},        {".ini", "", "", ".ini"},
        {"x/y/z.txt", "x/y", "z", ".txt"}, {"dir.d/name", "dir.d", "name", ""},
        {"a/b.", "a", "b", "."},           {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const tavik::PathParts p = tavik::split_path(c.path);
        EXPECT_EQ(p.folder, c.folder);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.extension, c.extension);
    }
    // The result is the index behind the last match: the backslash is at 3, so 4 comes back. That
    // leaves 0 free to mean that nothing was found.
    EXPECT_EQ(tavik::find_last_of_any("a/b\\c", "/\\"), 4u);
    EXPECT_EQ(tavik::find_last_of_any("abc", "/"), 0u);
}

TEST_F(FileTest, CreateParentDirectories) {
    const std::string old_folder = platform::current_folder();
    ASSERT_TRUE(platform::set_current_folder(d_));
    const bool relative = tavik::create_parent_directories("x/y/z.txt");
    // Both kinds of slash separate folders, and ".." is followed step by step: p is created, then
    // left again, and q/r is made beside it.
    const bool dotted = tavik::create_parent_directories("p/../q\\r/s.txt");
    platform::set_current_folder(old_folder);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(fs::is_directory(d_ + "/x/y"));
    // The last part of the path is taken as a file name and is not created.
    EXPECT_FALSE(fs::exists(d_ + "/x/y/z.txt"));
    EXPECT_TRUE(dotted);
    EXPECT_TRUE(fs::is_directory(d_ + "/p"));
    EXPECT_TRUE(fs::is_directory(d_ + "/q/r"));

    // An absolute path from the root, whatever the current folder.
    EXPECT_TRUE(tavik::create_parent_directories(d_ + "/abs/deep/f"));
    EXPECT_TRUE(fs::is_directory(d_ + "/abs/deep"));
    EXPECT_TRUE(tavik::create_parent_directories("/" + d_ + "/abs2/f")); // "//x" is "/x"
    EXPECT_TRUE(fs::is_directory(d_ + "/abs2"));

    // A file in the way, and a path too long for a path buffer.
    write_bytes(d_ + "/plain", "");
    // A plain file cannot hold a folder, so the call fails instead of replacing it.
    EXPECT_FALSE(tavik::create_parent_directories(d_ + "/plain/sub/f"));
    EXPECT_FALSE(tavik::create_parent_directories(d_ + "/" + std::string(5000, 'n') + "/f"));
}

TEST_F(FileTest, DeleteDirectoryTreeNeverFollowsLinks) {
    const std::string outside = dir_ + "/outside";
    fs::create_directories(outside + "/keep");
    write_bytes(outside + "/keep/precious.txt", "keep me");
    const std::string tree = d_ + "/tree";
    fs::create_directories(tree + "/sub/deeper");
    write_bytes(tree + "/a.txt", "a");
    write_bytes(tree + "/sub/deeper/b.txt", "b");
    // The tree holds a link to a folder and one to a file, both leading outside. Deleting must
    // remove the links themselves; following them would destroy the file that is read back below.
    fs::create_directory_symlink(outside, tree + "/sub/link");
    fs::create_symlink(outside + "/keep/precious.txt", tree + "/file_link");
    EXPECT_TRUE(tavik::delete_directory_tree(tree + "/"));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(read_file(outside + "/keep/precious.txt"), "keep me");
    // A tree that is already gone and an empty path are both failures, not silent successes.
    EXPECT_FALSE(tavik::delete_directory_tree(tree));
    EXPECT_FALSE(tavik::delete_directory_tree(""));
}

TEST_F(FileTest, ExistenceTimesCopyAndMove) {
    const std::string a = d_ + "/a.txt";
    const std::string b = d_ + "/b.txt";
    write_bytes(a, "12345");
    write_bytes(b, "xy");
    // The time is set back by an hour so that the comparison does not depend on how finely the
    // file system stores times.
    fs::last_write_time(a, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_TRUE(tavik::file_exists(a));
    EXPECT_TRUE(tavik::file_exists(d_));
    EXPECT_FALSE(tavik::file_exists(d_ + "/none"));
    EXPECT_GT(tavik::file_write_time(a), 116444736000000000u); // after 1970
    EXPECT_EQ(tavik::file_write_time(d_ + "/none"), 0u);
    EXPECT_TRUE(tavik::is_older_than(a, b));
    EXPECT_FALSE(tavik::is_older_than(b, a));
    // A missing file counts as older than any existing one, which fits its write time of 0.
    EXPECT_FALSE(tavik::is_older_than(a, d_ + "/none"));
    EXPECT_TRUE(tavik::is_older_than(d_ + "/none", b));
    EXPECT_EQ(tavik::file_size_at(a), 5u);
    EXPECT_EQ(tavik::file_size_at(d_ + "/none"), 0u);

    // The last argument allows overwriting. Without it an existing target is left as it was.
    EXPECT_FALSE(tavik::copy_file_creating_dirs(a, b, false));
    EXPECT_EQ(read_file(b), "xy");
    EXPECT_TRUE(tavik::copy_file_creating_dirs(a, b, true));
    EXPECT_EQ(read_file(b), "12345");
    EXPECT_TRUE(tavik::copy_file_creating_dirs(a, d_ + "/new/dir/c.txt", false));
    EXPECT_EQ(read_file(d_ + "/new/dir/c.txt"), "12345");

    // Moving has no such switch: an existing target makes it fail, and the source stays in place.
    EXPECT_FALSE(tavik::move_file_creating_dirs(a, b)); // the target exists
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(tavik::move_file_creating_dirs(a, d_ + "/moved/here/a.txt"));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(read_file(d_ + "/moved/here/a.txt"), "12345");
    EXPECT_TRUE(tavik::delete_file_at(b));
    EXPECT_FALSE(tavik::delete_file_at(b));
}

TEST_F(FileTest, FoldersAndPathBuffers) {
    tavik::PathBuffer buffer;
    EXPECT_EQ(tavik::get_module_path(buffer), platform::executable_path().size());
    EXPECT_EQ(buffer.str(), platform::executable_path());

    const std::string data = dir_ + "/xdg";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(tavik::app_data_folder(buffer), data.size());
    EXPECT_EQ(buffer.str(), data);
    EXPECT_FALSE(fs::exists(data)); // not created
    // A folder number that is not served returns 0 and empties the buffer, so the earlier path
    // cannot be mistaken for an answer.
    EXPECT_EQ(tavik::special_folder(buffer, 5), 0u);
    EXPECT_STREQ(buffer.c_str(), "");
    ::setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    // The 5 extra characters are "/tmp/": the temporary folder ends in a slash, unlike the data
    // folder above.
    EXPECT_EQ(tavik::temp_folder(buffer), dir_.size() + 5);
    EXPECT_EQ(buffer.str(), dir_ + "/tmp/");

    // A result that does not fit is refused, never written beyond the buffer.
    EXPECT_FALSE(buffer.assign(std::string(tavik::PathBuffer::kCapacity, 'p')));
    EXPECT_EQ(buffer.str(), dir_ + "/tmp/");
    // One place is kept for the terminator, so kCapacity - 1 characters are the longest text, and
    // then not even one more fits.
    EXPECT_TRUE(buffer.assign(std::string(tavik::PathBuffer::kCapacity - 1, 'p')));
    EXPECT_FALSE(buffer.append("q"));
    EXPECT_EQ(tavik::short_path(buffer, std::wstring(5000, L'w')), 0u);
    ::setenv("XDG_DATA_HOME", (dir_ + "/" + std::string(5000, 'l')).c_str(), 1);
    EXPECT_EQ(tavik::app_data_folder(buffer), 0u);
    EXPECT_EQ(tavik::memory_page_size() % 4096, 0u);
}

TEST_F(FileTest, TextConversions) {
    std::string text = "unchanged";
    // A code page that is not supported gives -1 and leaves the output text alone.
    EXPECT_EQ(tavik::wide_to_multibyte(L"x", 1, text, 1252), -1);
    EXPECT_EQ(text, "unchanged");
    // 0xD800 is half of a surrogate pair and no character by itself, so it becomes U+FFFD. In
    // UTF-8 the result takes 1 + 3 + 1 + 4 = 9 bytes.
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0x1F600, 0};
    EXPECT_EQ(tavik::wide_cstr_to_multibyte(bad, text), 9);
    EXPECT_EQ(text, "a\xEF\xBF\xBD"
                    "b\xF0\x9F\x98\x80");
    EXPECT_EQ(tavik::wide_to_multibyte(L"\u00e9t\u00e9", 3, text, tavik::kCodePageUtf8), 5);
    std::wstring wide;
    // The sequence begun by 0xC3 is cut off by the end of the text and becomes one replacement
    // character.
    EXPECT_EQ(tavik::multibyte_to_wide("a\xC3", 2, wide), 2);
    EXPECT_EQ(wide, L"a\uFFFD");
    EXPECT_EQ(tavik::ansi_to_wstring("\xC3\xA9t\xC3\xA9"), L"\u00e9t\u00e9");
    EXPECT_EQ(tavik::wstring_to_ansi(L"gr\u00fcn"), "gr\xC3\xBCn");
}

// Run by LogFile.ProgramRunTwiceKeepsThePreviousLog in a copy of this program.
TEST(ChildProgram, LogsOneLine) {
    // In an ordinary run the variable is not set and the test skips itself; only the parent test
    // below sets it.
    const char* text = std::getenv("QV_LOG_CHILD");
    if (!text)
        GTEST_SKIP();
    tavik::log_text_entry(tavik::info_log, text) << std::endl;
}

TEST(LogFile, ProgramRunTwiceKeepsThePreviousLog) {
    const fs::path dir =
        fs::path(platform::temp_folder()) / ("qv_log_child_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path program = dir / "logger_prog";
    std::error_code ec;
    // The log is named after the program file, so the program is run under another name in an
    // empty folder. A hard link is enough, and a copy serves where linking fails, as between two
    // file systems.
    fs::create_hard_link(platform::executable_path(), program, ec);
    if (ec)
        fs::copy_file(platform::executable_path(), program);
    // Runs the child with only the logging test selected and its output discarded. The variable is
    // set for that one command, and 0 means that the child passed.
    auto run = [&](const char* text) {
        const std::string command = "QV_LOG_CHILD=" + std::string(text) + " '" + program.string() +
                                    "' --gtest_filter=ChildProgram.LogsOneLine >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    EXPECT_EQ(run("first"), 0);
    EXPECT_EQ(run("second"), 0);
    // The second run has moved the first run's log to the .prev name and begun a new one, so each
    // file holds one line.
    EXPECT_EQ(slurp((dir / "logger_prog.prev.log").string()), "[] first\n");
    EXPECT_EQ(slurp((dir / "logger_prog.log").string()), "[] second\n");
    fs::remove_all(dir);
}

namespace {

TEST_F(FileTest, DirectoryIteratorKeepsFilesOrFoldersByFlag) {
    fs::create_directories(d_ + "/Sounds.old");
    std::ofstream(d_ + "/Bell.OGG") << "x";
    std::ofstream(d_ + "/bell.txt") << "x";
    const auto names = [&](const std::string& pattern, int flags) {
        std::vector<std::string> found;
        // A default-constructed iterator marks the end. The names are sorted because a folder
        // lists its entries in no fixed order.
        for (tavik::DirectoryIterator it(pattern, flags); !(it == tavik::DirectoryIterator()); ++it)
            found.push_back(it.name());
        std::sort(found.begin(), found.end());
        return found;
    };
    using V = std::vector<std::string>;
    // Patterns ignore case: "bell.*" also finds "Bell.OGG". The flag selects the kind of entry, so
    // "Sounds.old" is found only when folders are asked for.
    EXPECT_EQ(names(d_ + "/bell.*", tavik::DirectoryIterator::files), (V{"Bell.OGG", "bell.txt"}));
    EXPECT_EQ(names(d_ + "/b?ll.ogg", tavik::DirectoryIterator::files), (V{"Bell.OGG"}));
    EXPECT_EQ(names(d_ + "/sounds*", tavik::DirectoryIterator::files), V{});
    EXPECT_EQ(names(d_ + "/sounds*", tavik::DirectoryIterator::folders), (V{"Sounds.old"}));
    // A folder that does not exist gives an empty listing and no error.
    EXPECT_EQ(names(d_ + "/none/*", tavik::DirectoryIterator::files), V{});
}

} // namespace
